// The platform information query: key dispatch, the device identity (machine serial,
// identity file, or a new identity from the engine's generators), times, the language
// table, folders and DPI, over the platform's machine facts.
#include "system/platform_info.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/files.h"
#include "platform/sysinfo.h"
#include "runtime/crt_rand.h"
#include "system/gl_entry_points.h"
#include "runtime/isaac_random.h"
#include "runtime/number_text.h"
#include "runtime/numeric_helpers.h"
#include "runtime/string_functions.h"
#include "runtime/timer.h"
#include "runtime/error_log.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"

namespace tdl {

namespace {

constexpr char NO_DATA[] = "NO_DATA";
constexpr char IDENTITY_BLANKS[] = " \t\r\n\f\v";
// An identity file larger than this is no identity of ours; a new one replaces it.
constexpr int64_t MAX_IDENTITY_FILE_SIZE = 65536;

// One row of the language table: a code for the ids primary + 0x400 * sub, sub in first..last.
struct LanguageRow {
    const char* code;
    uint16_t primary;
    uint8_t firstSub;
    uint8_t lastSub;
};

const LanguageRow LANGUAGE_TABLE[] = {
    {"AR", 0x01, 1, 16}, {"BG", 0x02, 1, 1},  {"CA", 0x03, 1, 1},  {"CH", 0x04, 1, 2},
    {"ZH", 0x04, 3, 5},  {"CS", 0x05, 1, 1},  {"DA", 0x06, 1, 1},  {"DE", 0x07, 1, 5},
    {"EL", 0x08, 1, 1},  {"EN", 0x09, 1, 13}, {"ES", 0x0A, 1, 20}, {"FI", 0x0B, 1, 1},
    {"FR", 0x0C, 1, 6},  {"HE", 0x0D, 1, 1},  {"HU", 0x0E, 1, 1},  {"IS", 0x0F, 1, 1},
    {"IT", 0x10, 1, 2},  {"JP", 0x11, 1, 1},  {"KO", 0x12, 1, 1},  {"NL", 0x13, 1, 2},
    {"NO", 0x14, 1, 2},  {"PL", 0x15, 1, 1},  {"PT", 0x16, 1, 2},  {"RO", 0x18, 1, 1},
    {"RU", 0x19, 1, 1},  {"HR", 0x1A, 1, 1},  {"SR", 0x1A, 2, 3},  {"SK", 0x1B, 1, 1},
    {"SQ", 0x1C, 1, 1},  {"SV", 0x1D, 1, 2},  {"TH", 0x1E, 1, 1},  {"TR", 0x1F, 1, 1},
    {"UR", 0x20, 1, 2},  {"IN", 0x21, 1, 1},  {"UK", 0x22, 1, 1},  {"BE", 0x23, 1, 1},
    {"SL", 0x24, 1, 1},  {"ET", 0x25, 1, 1},  {"LV", 0x26, 1, 1},  {"LT", 0x27, 1, 2},
    {"FA", 0x29, 1, 1},  {"VI", 0x2A, 1, 1},  {"HY", 0x2B, 1, 1},  {"AZ", 0x2C, 1, 2},
    {"EU", 0x2D, 1, 1},  {"MK", 0x2F, 1, 1},  {"AF", 0x36, 1, 1},  {"KA", 0x37, 1, 1},
    {"FO", 0x38, 1, 1},  {"HI", 0x39, 1, 1},  {"MS", 0x3E, 1, 2},  {"KK", 0x3F, 1, 1},
    {"KY", 0x40, 1, 1},  {"SW", 0x41, 1, 1},  {"UZ", 0x43, 1, 2},  {"TT", 0x44, 1, 1},
    {"BE", 0x45, 1, 1},  {"PA", 0x46, 1, 1},  {"GU", 0x47, 1, 1},  {"OR", 0x48, 1, 1},
    {"TA", 0x49, 1, 1},  {"TE", 0x4A, 1, 1},  {"KA", 0x4B, 1, 1},  {"MA", 0x4C, 1, 1},
    {"AS", 0x4D, 1, 1},  {"MA", 0x4E, 1, 1},  {"SA", 0x4F, 1, 1},  {"MO", 0x50, 1, 1},
    {"GL", 0x56, 1, 1},  {"KN", 0x57, 1, 1},  {"SY", 0x5A, 1, 1},  {"DI", 0x65, 1, 1},
};

// A word as 8 upper-case digits, least significant byte first.
StringValue wordDigits(uint32_t word) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                              static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    return hexEncodeBytes(bytes, 4, true);
}

// The identity stored in the file, trimmed; empty when there is none to read.
StringValue readIdentityFile(const StringValue& path) {
    StringValue text;
    FileReader reader{};
    if (!fileReaderOpen(reader, path.buf)) return text;
    const int64_t size = fileReaderSize(reader);
    if (size > 0 && size <= MAX_IDENTITY_FILE_SIZE) {
        char* buffer = stringReserveBuffer(text, static_cast<int32_t>(size));
        if (fileReaderRead(reader, buffer, size)) {
            buffer[size] = '\0';
            stringRecomputeLength(text);
        } else {
            // A failed read leaves no identity, not whatever the buffer held.
            buffer[0] = '\0';
            text.length = 0;
        }
    }
    fileReaderClose(reader);
    if (text.length == 0) return text;
    const StringValue blanks(IDENTITY_BLANKS);
    return stringTrimLeftSet(stringTrimRightSet(text, blanks), blanks);
}

// Four words from the engine's generators and clock, as 32 digits. Each draw is its own
// statement, so the order of the draws is fixed.
StringValue newIdentity() {
    const uint32_t crt1 = static_cast<uint32_t>(crtRand());
    const uint32_t isaac1 = isaacNext() & 0x7FFF;
    const uint32_t word1 = crt1 << 16 | isaac1;
    const uint32_t word2 = static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)));
    const uint32_t isaac3 = isaacNext() & 0x7FFF;
    const uint32_t crt3 = static_cast<uint32_t>(crtRand());
    const uint32_t word3 = isaac3 << 16 | crt3;
    const uint32_t elapsed = static_cast<uint32_t>(truncToInt32(getTimerMsSinceStart()));
    const uint32_t isaac4 = isaacNext() & 0x7FFF;
    const uint32_t word4 = isaac4 * 65536u + elapsed;
    StringValue identity = wordDigits(word1);
    stringAppend(identity, wordDigits(word2));
    stringAppend(identity, wordDigits(word3));
    stringAppend(identity, wordDigits(word4));
    return identity;
}

// A path answered by the platform, with '\' turned into '/'.
StringValue folderText(const std::string& path) {
    return stringReplaceAll(StringValue(path.c_str()), StringValue("\\"), StringValue("/"));
}

StringValue intAnswer(int32_t v) {
    StringValue answer;
    stringFromInt(answer, v);
    return answer;
}

StringValue timeAnswer(bool universal) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    const std::tm* broken = universal ? std::gmtime(&now) : std::localtime(&now);
    if (broken != nullptr) parts = *broken;
    return formatPlatformTime(parts);
}

StringValue documentsAnswer() {
    std::string path;
    if (!documentsFolder(path)) return StringValue(NO_DATA);
    return folderText(path);
}

StringValue temporaryFolderAnswer() {
    const std::string path = temporaryFolderPath();
    // This platform always has a temporary folder; an empty one would answer the fixed
    // folder of the Windows build without creating anything.
    if (path.empty()) return StringValue("C:/Temp");
    return folderText(path);
}

StringValue dotsPerInchAnswer() {
    const int32_t dpi = screenDotsPerInch();
    return intAnswer(dpi < 96 ? 96 : dpi);
}

} // namespace

StringValue glEntryPointAnswer(const char* name) {
    if (glEntryPointAvailable(name)) return StringValue("1");
    char line[256];
    std::snprintf(line, sizeof line, "ext: %-35s   [FAILED]", name != nullptr ? name : "");
    appendErrorLog(line);
    return StringValue("0");
}

StringValue formatPlatformTime(const std::tm& time) {
    StringValue answer;
    char* buffer = stringReserveBuffer(answer, 48);
    std::snprintf(buffer, answer.capacity, "%d-%02d-%02d %02d:%02d:%02d", time.tm_year + 1900,
                  time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    stringRecomputeLength(answer);
    return answer;
}

StringValue localeCodeForLanguageId(uint16_t languageId) {
    const uint16_t primary = languageId & 0x3FF;
    const uint16_t sub = languageId >> 10;
    const char* code = "US";
    for (const LanguageRow& row : LANGUAGE_TABLE) {
        if (row.primary == primary && sub >= row.firstSub && sub <= row.lastSub) {
            code = row.code;
            break;
        }
    }
    StringValue answer(code);
    stringLowerInPlace(answer);
    if (stringEqualsCString(answer, "en")) return StringValue("us");
    if (stringEqualsCString(answer, "el")) return StringValue("gr");
    return answer;
}

StringValue appDataFolderAnswer() {
    std::string base;
    if (!localAppDataFolder(base)) return StringValue(NO_DATA);
    StringValue path = folderText(base);
    stringAppendCString(path, "/Tindrel");
    // The data home itself may be missing on a fresh account: make it too.
    createFolder(path.buf, true);
    return path;
}

StringValue deviceIdentity() {
    const uint32_t serial = volumeSerialNumber();
    if (serial != 0) return wordDigits(serial ^ DEVICE_SERIAL_MASK);
    StringValue path = appDataFolderAnswer();
    stringAppendCString(path, DEVICE_ID_FILE_NAME);
    StringValue stored = readIdentityFile(path);
    if (stored.length > 0) return stored;
    StringValue identity = newIdentity();
    if (!isMemoryFileName(path.buf) &&
        replaceFileContents(path.buf, identity.buf, identity.length, true))
        return identity;
    return StringValue(DEVICE_ID_FAILED);
}

StringValue getPlatformInfo(StringValue key) {
    const StringValue original(key);
    stringUpperInPlace(key);
    if (key.length == 0) return StringValue("WIN32");
    if (stringEqualsCString(key, "DEVICE")) return StringValue("DESKTOP");
    if (key.length >= 6 && std::memcmp(key.buf, "GLEXT:", 6) == 0)
        return glEntryPointAnswer(original.buf + 6);
    if (stringEqualsCString(key, "ID")) return deviceIdentity();
    if (stringEqualsCString(key, "TIME")) return timeAnswer(false);
    if (stringEqualsCString(key, "UTCTIME")) return timeAnswer(true);
    if (stringEqualsCString(key, "BATTERY")) {
        const uint8_t percent = batteryLifePercent();
        return intAnswer(percent < 100 ? percent : 100);
    }
    if (stringEqualsCString(key, "COMPILED")) return getCompiledStamp();
    if (stringEqualsCString(key, "HOSTID")) return getHostIdText();
    if (stringEqualsCString(key, "VERSION")) return getVersionText();
    if (stringEqualsCString(key, "LOCALE"))
        return localeCodeForLanguageId(userInterfaceLanguageId());
    if (stringEqualsCString(key, "DOCUMENTS")) return documentsAnswer();
    if (stringEqualsCString(key, "APPDATA")) return appDataFolderAnswer();
    if (stringEqualsCString(key, "TEMP")) return temporaryFolderAnswer();
    if (stringEqualsCString(key, "DPI")) return dotsPerInchAnswer();
    return StringValue(NO_DATA);
}

} // namespace tdl
