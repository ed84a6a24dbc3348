// Machine and user facts: the machine-id hash, the battery folders, locale names to Windows
// language ids, the XDG folders in a temporary home, DPI without a display, and atomic
// file replacement.
#include "platform/sysinfo.h"

#include <gtest/gtest.h>

#include "testing/scratch_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tdl {
namespace {

using testing::ScopedEnvironmentVariable;
using testing::ScratchFolder;

// Sets or clears a variable for one test and puts the old value back.
TEST(Sysinfo, MachineIdHash) {
    // Null, empty and blank-only texts all give 0, the value that tells volumeSerialNumber's
    // caller the machine has no identity.
    EXPECT_EQ(serialFromMachineId(nullptr), 0u);
    EXPECT_EQ(serialFromMachineId(""), 0u);
    EXPECT_EQ(serialFromMachineId(" \n"), 0u);
    EXPECT_EQ(serialFromMachineId("a"), 0xE40C292Cu); // FNV-1a of "a"
    // A trailing line end is trimmed before hashing, so the file's text with and without its
    // newline gives one serial.
    EXPECT_EQ(serialFromMachineId("3d1219c7c4c5404aaa1f6d2a48adfda4\n"),
              serialFromMachineId("3d1219c7c4c5404aaa1f6d2a48adfda4"));
    // Ids that differ only in their last character must still hash apart.
    EXPECT_NE(serialFromMachineId("3d1219c7c4c5404aaa1f6d2a48adfda4"),
              serialFromMachineId("3d1219c7c4c5404aaa1f6d2a48adfda5"));
    // Whatever the machine's identity is, two reads must agree.
    EXPECT_EQ(volumeSerialNumber(), volumeSerialNumber());
}

// An empty folder, a missing folder and a folder holding only a mains supply all give 255.
TEST(Sysinfo, BatteryFolders) {
    ScratchFolder none;
    EXPECT_EQ(batteryLifePercentIn(none.path().c_str()), 255);
    EXPECT_EQ(batteryLifePercentIn((none.path() + "/missing").c_str()), 255);

    ScratchFolder mains;
    mains.write("AC/type", "Mains\n");
    mains.write("AC/online", "1\n");
    EXPECT_EQ(batteryLifePercentIn(mains.path().c_str()), 255);

    // Two batteries: present being "0" skips BAT0, BAT0 is picked over BAT1 once present, a
    // capacity above 100 is clamped to 100, and an unreadable capacity skips BAT0 and falls back
    // to BAT1's 40.
    ScratchFolder batteries;
    batteries.write("AC/type", "Mains\n");
    batteries.write("BAT1/type", "Battery\n");
    batteries.write("BAT1/capacity", "40\n");
    batteries.write("BAT0/type", "Battery\n");
    batteries.write("BAT0/present", "0\n");
    batteries.write("BAT0/capacity", "90\n");
    EXPECT_EQ(batteryLifePercentIn(batteries.path().c_str()), 40); // BAT0 is not present
    batteries.write("BAT0/present", "1\n");
    EXPECT_EQ(batteryLifePercentIn(batteries.path().c_str()), 90);
    batteries.write("BAT0/capacity", "130\n");
    EXPECT_EQ(batteryLifePercentIn(batteries.path().c_str()), 100);
    batteries.write("BAT0/capacity", "garbage\n");
    EXPECT_EQ(batteryLifePercentIn(batteries.path().c_str()), 40);
}

// The territory picks the sublanguage (de_AT gives 0x0C07, primary 0x07 in the low 10 bits and
// sublanguage 3 above), an @latin or @cyrillic modifier picks the script, case is ignored,
// codesets are dropped and an unknown language falls back to 0x0409.
TEST(Sysinfo, LocaleToLanguageId) {
    const struct {
        const char* locale;
        uint16_t id;
    } cases[] = {
        {nullptr, 0x0409},       {"", 0x0409},
        {"C", 0x0409},           {"POSIX", 0x0409},
        {"C.UTF-8", 0x0409},     {"en_US.UTF-8", 0x0409},
        {"en_GB", 0x0809},       {"en_150", 0x0409},
        {"uk_UA.UTF-8", 0x0422}, {"el_GR", 0x0408},
        {"zh_TW.Big5", 0x0404},  {"zh_CN", 0x0804},
        {"zh_HK", 0x0C04},       {"zh", 0x0804},
        {"ja_JP.eucJP", 0x0411}, {"fr", 0x040C},
        {"fr_CA", 0x0C0C},       {"de_AT.UTF-8@euro", 0x0C07},
        {"es_ES", 0x0C0A},       {"es_MX", 0x080A},
        {"pt_BR", 0x0416},       {"pt_PT", 0x0816},
        {"sr_RS", 0x0C1A},       {"sr_RS@latin", 0x081A},
        {"hr_HR", 0x041A},       {"nn_NO", 0x0814},
        {"nb_NO", 0x0414},       {"uz_UZ@cyrillic", 0x0843},
        {"EN_us", 0x0409},       {"xx_YY", 0x0409},
        {"kok_IN", 0x0457},
    };
    for (const auto& c : cases)
        EXPECT_EQ(languageIdFromLocale(c.locale), c.id) << (c.locale ? c.locale : "null");
}

// LC_ALL is unset at first, so LC_MESSAGES wins over LANG; a set LC_ALL then wins over both; an
// empty LC_ALL counts as unset; with nothing left the result is English (United States).
TEST(Sysinfo, LocaleVariablesInOrder) {
    ScopedEnvironmentVariable all("LC_ALL", nullptr), messages("LC_MESSAGES", "ja_JP.UTF-8"),
        lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(userInterfaceLanguageId(), 0x0411);
    setenv("LC_ALL", "uk_UA.UTF-8", 1);
    EXPECT_EQ(userInterfaceLanguageId(), 0x0422);
    setenv("LC_ALL", "", 1);
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(userInterfaceLanguageId(), 0x0407);
    unsetenv("LANG");
    EXPECT_EQ(userInterfaceLanguageId(), 0x0409);
}

// Both XDG variables are cleared so the answers come only from the temporary HOME; the folders
// must not be made, so the home stays empty.
TEST(Sysinfo, FoldersFromHomeAndXdg) {
    ScratchFolder home;
    ScopedEnvironmentVariable h("HOME", home.path().c_str()), data("XDG_DATA_HOME", nullptr),
        config("XDG_CONFIG_HOME", nullptr);
    std::string path;
    ASSERT_TRUE(documentsFolder(path));
    EXPECT_EQ(path, home.path() + "/Documents");
    ASSERT_TRUE(localAppDataFolder(path));
    EXPECT_EQ(path, home.path() + "/.local/share");
    EXPECT_EQ(home.entries(), 0); // nothing created

    // user-dirs.dirs is found under $HOME/.config because XDG_CONFIG_HOME is unset; $HOME is
    // expanded and the closing '/' dropped.
    home.write(
        ".config/user-dirs.dirs",
        "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\n");
    ASSERT_TRUE(documentsFolder(path));
    EXPECT_EQ(path, home.path() + "/Dokumente");
    // An absolute XDG_DATA_HOME loses its closing '/'; a relative one is ignored in favour of the
    // HOME default.
    setenv("XDG_DATA_HOME", "/srv/data/", 1);
    ASSERT_TRUE(localAppDataFolder(path));
    EXPECT_EQ(path, "/srv/data");
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    ASSERT_TRUE(localAppDataFolder(path));
    EXPECT_EQ(path, home.path() + "/.local/share");
}

// Without withParents a missing parent makes it fail; an existing folder counts as success; a file
// with that name, or a file on the path, makes it fail, as does an empty path.
TEST(Sysinfo, CreateFolder) {
    ScratchFolder dir;
    const std::string deep = dir.path() + "/a/b/c";
    EXPECT_FALSE(createFolder(deep.c_str(), false));
    EXPECT_TRUE(createFolder(deep.c_str(), true));
    EXPECT_TRUE(createFolder(deep.c_str(), false)); // already there
    struct stat st;
    EXPECT_TRUE(stat(deep.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    dir.write("file", "x");
    EXPECT_FALSE(createFolder((dir.path() + "/file").c_str(), false));
    EXPECT_FALSE(createFolder((dir.path() + "/file/below").c_str(), true));
    EXPECT_FALSE(createFolder("", true));
}

// Assumes the test runs with no display, so the fallback of 96 is what comes back.
TEST(Sysinfo, DotsPerInchWithoutDisplay) {
    EXPECT_EQ(screenDotsPerInch(), 96);
}

} // namespace
} // namespace tdl
