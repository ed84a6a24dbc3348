// Machine and user facts on Linux: /etc/machine-id, /sys/class/power_supply, the locale
// variables mapped to Windows language ids, XDG folders and SDL's display DPI.
#include "platform/sysinfo.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tdl {

namespace {

// The first line of a small text file, without its line end; false when it cannot be read.
bool readFirstLine(const std::string& path, std::string& line) {
    // Trailing CR, LF and spaces are stripped, e.g. "Battery\r" becomes "Battery". An empty file
    // still returns true with an empty line, since only a hard read error counts as failure.
    std::ifstream in(path);
    if (!in) return false;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    return !in.bad();
}

// $HOME is used only when absolute; otherwise the passwd entry's folder, which must be absolute
// too. Trailing slashes are removed but a lone "/" is kept, e.g. "/home/u//" becomes "/home/u".
bool homeFolder(std::string& home) {
    const char* fromEnvironment = std::getenv("HOME");
    if (fromEnvironment != nullptr && fromEnvironment[0] == '/') {
        home = fromEnvironment;
    } else {
        struct passwd entry;
        struct passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr ||
            found->pw_dir == nullptr || found->pw_dir[0] != '/')
            return false;
        home = found->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return true;
}

// XDG_DOCUMENTS_DIR from the user-dirs file ("$HOME/..." or an absolute path), if any.
bool xdgDocumentsFromUserDirs(const std::string& home, std::string& path) {
    // The config folder is $XDG_CONFIG_HOME when it is absolute, else ~/.config.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const std::string config = (configHome != nullptr && configHome[0] == '/')
                                   ? std::string(configHome)
                                   : home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    // Only the first line starting with the key decides, and a missing file yields no lines and
    // false. For example, XDG_DOCUMENTS_DIR="$HOME/Docs" with home /home/u gives /home/u/Docs. An
    // empty or relative result returns false, so the caller falls back to ~/Documents.
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        if (value.empty() || value[0] != '/') return false;
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        path = value;
        return true;
    }
    return false;
}

struct LanguageRow {
    const char* language; // ISO 639 code, lower case
    uint16_t primary;     // Windows primary language id
    uint8_t sublanguage;  // the sublanguage when the territory names none of its own
};

// Several codes share one primary id (he and iw; nb, no and nn; hr, sr and bs), told apart only by
// sublanguage.
const LanguageRow LANGUAGES[] = {
    {"ar", 0x01, 1},  {"bg", 0x02, 1}, {"ca", 0x03, 1}, {"zh", 0x04, 2},  {"cs", 0x05, 1},
    {"da", 0x06, 1},  {"de", 0x07, 1}, {"el", 0x08, 1}, {"en", 0x09, 1},  {"es", 0x0A, 3},
    {"fi", 0x0B, 1},  {"fr", 0x0C, 1}, {"he", 0x0D, 1}, {"iw", 0x0D, 1},  {"hu", 0x0E, 1},
    {"is", 0x0F, 1},  {"it", 0x10, 1}, {"ja", 0x11, 1}, {"ko", 0x12, 1},  {"nl", 0x13, 1},
    {"nb", 0x14, 1},  {"no", 0x14, 1}, {"nn", 0x14, 2}, {"pl", 0x15, 1},  {"pt", 0x16, 2},
    {"rm", 0x17, 1},  {"ro", 0x18, 1}, {"ru", 0x19, 1}, {"hr", 0x1A, 1},  {"sr", 0x1A, 3},
    {"bs", 0x1A, 5},  {"sk", 0x1B, 1}, {"sq", 0x1C, 1}, {"sv", 0x1D, 1},  {"th", 0x1E, 1},
    {"tr", 0x1F, 1},  {"ur", 0x20, 1}, {"id", 0x21, 1}, {"uk", 0x22, 1},  {"be", 0x23, 1},
    {"sl", 0x24, 1},  {"et", 0x25, 1}, {"lv", 0x26, 1}, {"lt", 0x27, 1},  {"tg", 0x28, 1},
    {"fa", 0x29, 1},  {"vi", 0x2A, 1}, {"hy", 0x2B, 1}, {"az", 0x2C, 1},  {"eu", 0x2D, 1},
    {"hsb", 0x2E, 1}, {"mk", 0x2F, 1}, {"st", 0x30, 1}, {"ts", 0x31, 1},  {"tn", 0x32, 1},
    {"xh", 0x34, 1},  {"zu", 0x35, 1}, {"af", 0x36, 1}, {"ka", 0x37, 1},  {"fo", 0x38, 1},
    {"hi", 0x39, 1},  {"mt", 0x3A, 1}, {"se", 0x3B, 1}, {"ga", 0x3C, 2},  {"ms", 0x3E, 1},
    {"kk", 0x3F, 1},  {"ky", 0x40, 1}, {"sw", 0x41, 1}, {"tk", 0x42, 1},  {"uz", 0x43, 1},
    {"tt", 0x44, 1},  {"bn", 0x45, 1}, {"pa", 0x46, 1}, {"gu", 0x47, 1},  {"or", 0x48, 1},
    {"ta", 0x49, 1},  {"te", 0x4A, 1}, {"kn", 0x4B, 1}, {"ml", 0x4C, 1},  {"as", 0x4D, 1},
    {"mr", 0x4E, 1},  {"sa", 0x4F, 1}, {"mn", 0x50, 1}, {"bo", 0x51, 1},  {"cy", 0x52, 1},
    {"km", 0x53, 1},  {"lo", 0x54, 1}, {"gl", 0x56, 1}, {"kok", 0x57, 1}, {"syr", 0x5A, 1},
    {"si", 0x5B, 1},  {"am", 0x5E, 1}, {"ne", 0x61, 1}, {"fy", 0x62, 1},  {"ps", 0x63, 1},
    {"fil", 0x64, 1}, {"dv", 0x65, 1}, {"ha", 0x68, 1}, {"yo", 0x6A, 1},  {"kl", 0x6F, 1},
    {"ig", 0x70, 1},  {"ii", 0x78, 1}, {"br", 0x7E, 1}, {"ug", 0x80, 1},  {"mi", 0x81, 1},
    {"oc", 0x82, 1},  {"co", 0x83, 1}, {"rw", 0x87, 1}, {"wo", 0x88, 1},  {"gd", 0x91, 1},
};

// A language and territory pair whose sublanguage overrides the language row's default.
struct TerritoryRow {
    const char* language;
    const char* territory; // ISO 3166 code, upper case
    uint8_t sublanguage;
};

const TerritoryRow TERRITORIES[] = {
    {"ar", "SA", 1},  {"ar", "IQ", 2},  {"ar", "EG", 3},  {"ar", "LY", 4},  {"ar", "DZ", 5},
    {"ar", "MA", 6},  {"ar", "TN", 7},  {"ar", "OM", 8},  {"ar", "YE", 9},  {"ar", "SY", 10},
    {"ar", "JO", 11}, {"ar", "LB", 12}, {"ar", "KW", 13}, {"ar", "AE", 14}, {"ar", "BH", 15},
    {"ar", "QA", 16}, {"zh", "TW", 1},  {"zh", "CN", 2},  {"zh", "HK", 3},  {"zh", "SG", 4},
    {"zh", "MO", 5},  {"de", "DE", 1},  {"de", "CH", 2},  {"de", "AT", 3},  {"de", "LU", 4},
    {"de", "LI", 5},  {"en", "US", 1},  {"en", "GB", 2},  {"en", "AU", 3},  {"en", "CA", 4},
    {"en", "NZ", 5},  {"en", "IE", 6},  {"en", "ZA", 7},  {"en", "JM", 8},  {"en", "BZ", 10},
    {"en", "TT", 11}, {"en", "ZW", 12}, {"en", "PH", 13}, {"en", "IN", 16}, {"en", "MY", 17},
    {"en", "SG", 18}, {"es", "ES", 3},  {"es", "MX", 2},  {"es", "GT", 4},  {"es", "CR", 5},
    {"es", "PA", 6},  {"es", "DO", 7},  {"es", "VE", 8},  {"es", "CO", 9},  {"es", "PE", 10},
    {"es", "AR", 11}, {"es", "EC", 12}, {"es", "CL", 13}, {"es", "UY", 14}, {"es", "PY", 15},
    {"es", "BO", 16}, {"es", "SV", 17}, {"es", "HN", 18}, {"es", "NI", 19}, {"es", "PR", 20},
    {"es", "US", 21}, {"fr", "FR", 1},  {"fr", "BE", 2},  {"fr", "CA", 3},  {"fr", "CH", 4},
    {"fr", "LU", 5},  {"fr", "MC", 6},  {"it", "IT", 1},  {"it", "CH", 2},  {"nl", "NL", 1},
    {"nl", "BE", 2},  {"pt", "BR", 1},  {"pt", "PT", 2},  {"sv", "SE", 1},  {"sv", "FI", 2},
    {"ur", "PK", 1},  {"ur", "IN", 2},  {"ms", "MY", 1},  {"ms", "BN", 2},  {"bn", "IN", 1},
    {"bn", "BD", 2},  {"ko", "KR", 1},
};

} // namespace

// Returns 255 when the folder cannot be opened or holds no usable battery. Names are sorted
// because readdir order is not fixed, so the alphabetically first battery wins. An entry is
// skipped unless its type is Battery. A present value of "0" also skips it, but a missing present
// file does not.
uint8_t batteryLifePercentIn(const char* folder) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) return 255;
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string base = std::string(folder) + "/" + name + "/";
        std::string type, present, capacity;
        if (!readFirstLine(base + "type", type) || type != "Battery") continue;
        if (readFirstLine(base + "present", present) && present == "0") continue;
        if (!readFirstLine(base + "capacity", capacity) || capacity.empty()) continue;
        char* end = nullptr;
        // The whole capacity text must be a non-negative decimal. Values above 100 are clamped,
        // e.g. "87" gives 87 and "105" gives 100.
        const long value = std::strtol(capacity.c_str(), &end, 10);
        if (*end != '\0' || value < 0) continue;
        return static_cast<uint8_t>(value > 100 ? 100 : value);
    }
    return 255;
}

uint8_t batteryLifePercent() {
    return batteryLifePercentIn("/sys/class/power_supply");
}

// The language is the text before the first '_', '.' or '@', lower-cased. The territory follows
// '_' up to '.' or '@', upper-cased, and the modifier is everything after '@'. For example,
// "de_CH.UTF-8" gives de and CH: primary 0x07 with sublanguage 2. An unknown language, such as "C"
// lower-cased to c, gives 0x0409.
uint16_t languageIdFromLocale(const char* locale) {
    const uint16_t ENGLISH_US = 0x0409;
    if (locale == nullptr) return ENGLISH_US;
    const std::string name(locale);
    const size_t languageEnd = name.find_first_of("_.@");
    std::string language = name.substr(0, languageEnd);
    for (char& c : language)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    std::string territory;
    if (languageEnd != std::string::npos && name[languageEnd] == '_') {
        const size_t end = name.find_first_of(".@", languageEnd + 1);
        territory = name.substr(languageEnd + 1, end == std::string::npos ? std::string::npos
                                                                          : end - languageEnd - 1);
        for (char& c : territory)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    const size_t at = name.find('@');
    const std::string modifier = at == std::string::npos ? std::string() : name.substr(at + 1);

    const LanguageRow* row = nullptr;
    for (const LanguageRow& candidate : LANGUAGES)
        if (language == candidate.language) row = &candidate;
    if (row == nullptr) return ENGLISH_US;
    uint16_t sublanguage = row->sublanguage;
    // A matching territory row replaces the default sublanguage; a territory with no row keeps it.
    for (const TerritoryRow& candidate : TERRITORIES)
        if (language == candidate.language && territory == candidate.territory)
            sublanguage = candidate.sublanguage;
    // Scripts named by the modifier: Serbian is Cyrillic unless @latin; Azeri and Uzbek are
    // Latin unless @cyrillic.
    if (language == "sr" && modifier == "latin") sublanguage = 2;
    if ((language == "az" || language == "uz") && modifier == "cyrillic") sublanguage = 2;
    // The sublanguage goes above the low ten bits. For example, "de_CH" gives 0x07 | 2 << 10 =
    // 0x0807. "sr_RS@latin" has no RS row, and latin sets 2, giving 0x1A | 0x800 = 0x081A.
    return static_cast<uint16_t>(row->primary | sublanguage << 10);
}

// The first non-empty variable in the order LC_ALL, LC_MESSAGES, LANG decides, even when its
// language is unknown. With none set, the result is 0x0409.
uint16_t userInterfaceLanguageId() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return languageIdFromLocale(value);
    }
    return languageIdFromLocale(nullptr);
}

// Fails only when no home folder is found. Without a user-dirs entry the result is ~/Documents,
// whether or not it exists.
bool documentsFolder(std::string& path) {
    std::string home;
    if (!homeFolder(home)) return false;
    if (!xdgDocumentsFromUserDirs(home, path)) path = home + "/Documents";
    return true;
}

// $XDG_DATA_HOME when absolute, without trailing slashes, else ~/.local/share.
bool localAppDataFolder(std::string& path) {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        path = dataHome;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return true;
    }
    std::string home;
    if (!homeFolder(home)) return false;
    path = home + "/.local/share";
    return true;
}

// With parents, mkdir runs on each prefix ending before a '/', searching from index 1 so the root
// "/" is skipped: "/a/b/c" makes /a, /a/b, then /a/b/c. An existing prefix is accepted, and any
// other error stops. If the final path already exists, the call succeeds only when it is a folder.
bool createFolder(const char* path, bool withParents) {
    if (path == nullptr || path[0] == '\0') return false;
    std::string full(path);
    if (withParents) {
        for (size_t slash = full.find('/', 1); slash != std::string::npos;
             slash = full.find('/', slash + 1)) {
            const std::string parent = full.substr(0, slash);
            if (mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    if (mkdir(full.c_str(), 0755) == 0) return true;
    struct stat st;
    return errno == EEXIST && stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Returns 96 when SDL video is not initialised, the query fails, or the horizontal DPI lies
// outside 1 to 100000. NaN is included, since every comparison with it is false. Otherwise the
// value is truncated, e.g. 143.9 gives 143.
int32_t screenDotsPerInch() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return 96;
    float horizontal = 0.0f;
    if (SDL_GetDisplayDPI(0, nullptr, &horizontal, nullptr) != 0) return 96;
    if (!(horizontal >= 1.0f && horizontal < 100000.0f)) return 96;
    return static_cast<int32_t>(horizontal);
}

} // namespace tdl
