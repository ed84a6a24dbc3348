// The platform information query: key dispatch and letter case, the game's build texts,
// times, the language table, folders, GL entry points and their log lines, and the device
// identity in a temporary home (serial, identity file, new identities and their draws).
#include "system/platform_info.h"

#include <gtest/gtest.h>

#include "testing/scratch_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/gl.h"
#include "platform/window.h"
#include "runtime/crt_rand.h"
#include "runtime/isaac_random.h"
#include "system/machine_serial_fake_testlib.h"
#include "testing/file_contents.h"
#include "testing/text_values.h"

namespace tdl {
namespace {

using testing::ScopedEnvironmentVariable;
using testing::ScratchFolder;

using testing::text;
std::string info(const char* key) {
    return text(getPlatformInfo(key));
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A temporary home with nothing in it, a temporary folder for the log, and no serial.
struct TempHome {
    ScratchFolder folder;
    std::string path = folder.path();
    ScopedEnvironmentVariable home{"HOME", path.c_str()}, dataHome{"XDG_DATA_HOME", nullptr},
        configHome{"XDG_CONFIG_HOME", nullptr}, tmpdir{"TMPDIR", path.c_str()};
    TempHome() { fake_serial::value = 0; }
    ~TempHome() { fake_serial::value = 0; }
    std::string appData() const { return path + "/.local/share/Tindrel"; }
    std::string identityFile() const { return appData() + "/tindrel.deviceid"; }
    void writeIdentity(const std::string& content) const {
        std::filesystem::create_directories(appData());
        std::ofstream(identityFile()) << content;
    }
    std::string log() const { return folder.read("ErrorLog.txt"); }
};

TEST(PlatformInfo, KeysAndLetterCase) {
    TempHome home;
    EXPECT_EQ(info(""), "WIN32");
    EXPECT_EQ(info("DEVICE"), "DESKTOP");
    EXPECT_EQ(info("device"), "DESKTOP");
    EXPECT_EQ(info(" TIME"), "NO_DATA");
    EXPECT_EQ(info("TIMEX"), "NO_DATA");
    EXPECT_EQ(info("GLEXT"), "NO_DATA");
    EXPECT_EQ(info("anything"), "NO_DATA");
    EXPECT_EQ(info("Compiled"), "Jan  2 2026-03:04:05");
    EXPECT_EQ(info("HOSTID"), "0badf00d");
    EXPECT_EQ(info("version"), "009.042");
    EXPECT_EQ(info("DPI"), "96"); // no display: the platform answers 96
    const std::string battery = info("BATTERY");
    ASSERT_FALSE(battery.empty());
    EXPECT_LE(std::stoi(battery), 100);
    EXPECT_GE(std::stoi(battery), 0);
    EXPECT_EQ(info("TEMP"), home.path + "/");
    EXPECT_EQ(info("documents"), home.path + "/Documents");

    // The caller's key is not changed.
    StringValue key("device");
    getPlatformInfo(key);
    EXPECT_EQ(text(key), "device");
}

TEST(PlatformInfo, TimeTexts) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    EXPECT_EQ(text(formatPlatformTime(t)), "2026-03-07 09:05:03");
    t.tm_year = 5 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 60;
    EXPECT_EQ(text(formatPlatformTime(t)), "5-12-31 23:59:60");

    const std::regex shape("[0-9]+-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    EXPECT_TRUE(std::regex_match(info("TIME"), shape));
    ScopedEnvironmentVariable tz("TZ", "UTC");
    tzset();
    const std::string utc = info("UTCTIME");
    EXPECT_TRUE(std::regex_match(utc, shape));
    EXPECT_EQ(info("time").substr(0, 13), utc.substr(0, 13));
}

TEST(PlatformInfo, LanguageTable) {
    const struct {
        uint16_t id;
        const char* code;
    } cases[] = {
        {0x0409, "us"}, {0x0809, "us"}, {0x3409, "us"}, {0x3809, "us"}, {0x0422, "uk"},
        {0x0408, "gr"}, {0x0404, "ch"}, {0x0804, "ch"}, {0x0C04, "zh"}, {0x1404, "zh"},
        {0x1804, "us"}, {0x0411, "jp"}, {0x0417, "us"}, {0x041A, "hr"}, {0x081A, "sr"},
        {0x0C1A, "sr"}, {0x101A, "us"}, {0x0423, "be"}, {0x0445, "be"}, {0x044B, "ka"},
        {0x044C, "ma"}, {0x044E, "ma"}, {0x4001, "ar"}, {0x4401, "us"}, {0x500A, "es"},
        {0x540A, "us"}, {0x180C, "fr"}, {0x1C0C, "us"}, {0x0465, "di"}, {0x0000, "us"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(localeCodeForLanguageId(c.id)), c.code) << std::hex << c.id;

    // 141 ids in the table; the 13 English ones answer "us" like ids outside it, and the
    // other 128 give the remaining 68 codes.
    int listed = 0;
    std::set<std::string> codes;
    for (uint32_t id = 0; id <= 0xFFFF; ++id) {
        const std::string code = text(localeCodeForLanguageId(static_cast<uint16_t>(id)));
        if (code != "us") {
            ++listed;
            codes.insert(code);
        }
    }
    EXPECT_EQ(listed, 128);
    EXPECT_EQ(codes.size(), 68u);

    ScopedEnvironmentVariable all("LC_ALL", "el_GR.UTF-8");
    EXPECT_EQ(info("LOCALE"), "gr");
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(info("locale"), "jp");
}

TEST(PlatformInfo, AppDataFolderIsMadeOnce) {
    TempHome home;
    EXPECT_FALSE(exists(home.path + "/.local"));
    EXPECT_EQ(info("APPDATA"), home.appData());
    struct stat first;
    ASSERT_EQ(stat(home.appData().c_str(), &first), 0);
    EXPECT_TRUE(S_ISDIR(first.st_mode));
    EXPECT_EQ(info("appdata"), home.appData());

    ScopedEnvironmentVariable data("XDG_DATA_HOME", (home.path + "/data").c_str());
    EXPECT_EQ(info("APPDATA"), home.path + "/data/Tindrel");
}

TEST(PlatformInfo, IdentityFromTheSerialTouchesNoFile) {
    TempHome home;
    fake_serial::value = 0x12345678;
    const uint32_t word = 0x12345678u ^ DEVICE_SERIAL_MASK;
    char expected[9];
    std::snprintf(expected, sizeof expected, "%02X%02X%02X%02X", word & 0xFF, (word >> 8) & 0xFF,
                  (word >> 16) & 0xFF, word >> 24);
    EXPECT_EQ(info("ID"), expected);
    EXPECT_FALSE(exists(home.path + "/.local"));
}

TEST(PlatformInfo, IdentityFromTheFile) {
    TempHome home;
    home.writeIdentity(" \t ABC \r\n");
    isaacSeed(77);
    crtSrand(5);
    EXPECT_EQ(info("ID"), "ABC");
    // Nothing was drawn: the generators go on where they were.
    const uint32_t isaacNow = isaacNext();
    const int32_t crtNow = crtRand();
    isaacSeed(77);
    crtSrand(5);
    EXPECT_EQ(isaacNext(), isaacNow);
    EXPECT_EQ(crtRand(), crtNow);
    EXPECT_EQ(testing::readText(home.identityFile()), " \t ABC \r\n");

    home.writeIdentity(std::string("XYZ\0tail", 8));
    EXPECT_EQ(info("ID"), "XYZ");
}

TEST(PlatformInfo, NewIdentityIsWrittenAndKept) {
    const std::string contents[] = {"   \n\t", "", "<none>"};
    for (const std::string& content : contents) {
        TempHome home;
        if (content != "<none>") home.writeIdentity(content);
        isaacSeed(1234);
        crtSrand(1);
        const std::string id = info("ID");
        ASSERT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{32}"))) << id;
        EXPECT_EQ(testing::readText(home.identityFile()), id);
        EXPECT_EQ(info("ID"), id);

        // Word 1 is rand << 16 | isaac & 0x7FFF, word 3 isaac & 0x7FFF << 16 | rand, both
        // written least significant byte first.
        isaacSeed(1234);
        crtSrand(1);
        const uint32_t r1 = static_cast<uint32_t>(crtRand());
        const uint32_t word1 = r1 << 16 | (isaacNext() & 0x7FFF);
        const uint32_t word3 = (isaacNext() & 0x7FFF) << 16 | static_cast<uint32_t>(crtRand());
        char expected1[9], expected3[9];
        std::snprintf(expected1, 9, "%02X%02X%02X%02X", word1 & 0xFF, (word1 >> 8) & 0xFF,
                      (word1 >> 16) & 0xFF, word1 >> 24);
        std::snprintf(expected3, 9, "%02X%02X%02X%02X", word3 & 0xFF, (word3 >> 8) & 0xFF,
                      (word3 >> 16) & 0xFF, word3 >> 24);
        EXPECT_EQ(id.substr(0, 8), expected1);
        EXPECT_EQ(id.substr(16, 8), expected3);
    }
}

TEST(PlatformInfo, IdentityThatCannotBeStored) {
    TempHome home;
    // A folder with something inside holds the identity file's name: it can be neither
    // read nor replaced.
    std::filesystem::create_directories(home.identityFile() + "/inside");
    EXPECT_EQ(info("ID"), "FA17ED");
    EXPECT_EQ(info("ID"), "FA17ED");
    // An empty folder of that name is replaced by the file.
    std::filesystem::remove(home.identityFile() + "/inside");
    const std::string id = info("ID");
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(testing::readText(home.identityFile()), id);
}

TEST(PlatformInfo, EntryPointsWithoutAContextAreLogged) {
    TempHome home;
    EXPECT_EQ(info("GLEXT:glBegin"), "0");
    EXPECT_EQ(info("glext:glTdlMadeUp"), "0");
    std::string expected = "ext: glBegin" + std::string(35 - 7, ' ') + "   [FAILED]" +
                           "ext: glTdlMadeUp" + std::string(35 - 11, ' ') + "   [FAILED]";
    EXPECT_EQ(home.log(), expected);

    // A long name is cut to the 256-byte line, never past it.
    const std::string longName(600, 'x');
    EXPECT_EQ(info(("GLEXT:" + longName).c_str()), "0");
    EXPECT_EQ(home.log().size(), expected.size() + 255);
}

TEST(PlatformInfo, EntryPointsOfTheOffscreenContext) {
    TempHome home;
    // Kept until exit, as the engine keeps its own: tearing a context down leaves driver
    // allocations behind.
    static WindowHandle window = createWindow("platform info", 64, 64, PixelFormatRequest{});
    if (window == nullptr) GTEST_SKIP() << "no video driver";
    static GlContextHandle context = createGlContext(window);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(makeGlContextCurrent(window, context));
    EXPECT_EQ(info("GLEXT:glBegin"), "1");
    EXPECT_EQ(info("glext:glGenFramebuffers"), "1"); // the offscreen driver gives GL 4.5
    EXPECT_EQ(info("GLEXT:glTdlMadeUpFunction"), "0");
    EXPECT_EQ(info("GLEXT:glbegin"), "0");
    EXPECT_EQ(home.log(), "ext: glTdlMadeUpFunction" + std::string(35 - 19, ' ') + "   [FAILED]" +
                              "ext: glbegin" + std::string(35 - 7, ' ') + "   [FAILED]");
    makeGlContextCurrent(window, nullptr);
    EXPECT_EQ(info("GLEXT:glBegin"), "0"); // no current context
}

} // namespace
} // namespace tdl
