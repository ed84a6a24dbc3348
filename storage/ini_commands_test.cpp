// Tests of the INI commands over sharedIni: opening with write-back of the previous file,
// getting and putting, archive entries, the error codes of failed write-backs, and the
// exit handler.
#include "storage/ini_commands.h"

#include "runtime/runtime_errors.h"
#include "storage/packed_archive.h"
#include "testing/archive_writer.h"
#include "testing/file_size_limit.h"
#include "testing/held_file.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tdl {
namespace {

using testing::ScratchFolder;

class IniCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.root.empty());
        discardShared();
    }
    void TearDown() override { discardShared(); }
    // Ends the shared document without writing it back.
    static void discardShared() {
        if (sharedIni != nullptr) sharedIni->dirty = 0;
        flushIniAtExit();
        clearLastError();
    }
    void open(const std::string& relative) { iniOpen(StringValue(scratch.at(relative).c_str())); }
    static std::string get(const char* section, const char* key) {
        return iniGet(section, key, StringValue("-")).buf;
    }
    ScratchFolder scratch{ScratchFolder::SharedWithChildren{}}; // a death test's child's too
};

TEST_F(IniCommandsTest, OpenWritesTheChangedFileBackBeforeLoadingTheNext) {
    EXPECT_EQ(get("a", "b"), "-"); // built on first use, empty
    ASSERT_NE(sharedIni, nullptr);
    EXPECT_EQ(sharedIni->sections.growthStep, INI_SHARED_SECTIONS_STEP);
    EXPECT_EQ(sharedIni->sections.minimumCapacity, INI_SHARED_SECTIONS_MINIMUM);

    scratch.write("one.ini", "; first\n[Game]\nLevel = 3\n");
    scratch.write("two.ini", "[Game]\nLevel=7\n");
    open("one.ini");
    EXPECT_EQ(get("GAME", "level"), "3");
    iniPut("Game", StringValue("level"), StringValue("4"));
    EXPECT_EQ(get("Game", "Level"), "4");
    open("two.ini");
    EXPECT_EQ(scratch.read("one.ini"), "[Game]\r\nLevel=4\r\n");
    EXPECT_EQ(get("Game", "Level"), "7");
    EXPECT_EQ(sharedIni->dirty, 0);

    open("one.ini"); // two.ini was not changed: left as it was
    EXPECT_EQ(scratch.read("two.ini"), "[Game]\nLevel=7\n");

    iniPut("Game", StringValue("extra"), StringValue("1"));
    iniOpen(StringValue()); // writes back, then empties
    EXPECT_EQ(scratch.read("one.ini"), "[Game]\r\nLevel=4\r\nextra=1\r\n");
    EXPECT_EQ(get("Game", "Level"), "-");
    EXPECT_STREQ(sharedIni->fileName.buf, "");
    iniPut("Game", StringValue("lost"), StringValue("1")); // no file to write to
    iniOpen(StringValue());
    EXPECT_EQ(lastErrorCode, ERR_NONE);
}

// No INI command records an error code: a game may test the last error after one. A
// write-back that fails is a line of the diagnostic log.
TEST_F(IniCommandsTest, FailedWriteBacksRecordNoErrorAndAreLogged) {
    scratch.useAsTemporaryFolder();
    lastErrorCode = 42;           // left as it was by every INI command
    open("missing/settings.ini"); // cannot be read: empty
    iniPut("a", StringValue("b"), StringValue("c"));
    scratch.write("next.ini", "[n]\nk=v\n");
    ::testing::internal::CaptureStdout();
    open("next.ini");
    EXPECT_EQ(get("n", "k"), "v"); // the open still went on
    open("missing/other.ini");
    iniPut("a", StringValue("b"), StringValue("c"));
    flushIniAtExit();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(lastErrorCode, 42);
    EXPECT_EQ(sharedIni, nullptr);
    EXPECT_EQ(scratch.read("ErrorLog.txt"),
              "ini: cannot save " + scratch.at("missing/settings.ini") + "\nini: cannot save " +
                  scratch.at("missing/other.ini") + "\n");
}

// A save onto a full disk keeps the old file whole: the new text goes to a file beside it,
// which replaces it only once written.
TEST_F(IniCommandsTest, ASaveOntoAFullDiskKeepsTheOldFile) {
    std::string old = "[Game]\r\n";
    for (int i = 0; old.size() < 3000; ++i)
        old += "key" + std::to_string(i) + "=old\r\n";
    scratch.write("settings.ini", old);
    scratch.useAsTemporaryFolder();
    const std::string path = scratch.at("settings.ini");
    const bool keptAndLogged = testing::runUnderFileSizeLimit(4096, [&] {
        iniOpen(StringValue(path.c_str()));
        iniPut("Game", StringValue("long"), StringValue(std::string(5000, 'n').c_str()));
        iniOpen(StringValue());
        return lastErrorCode == 0;
    });
    EXPECT_TRUE(keptAndLogged);
    EXPECT_EQ(scratch.read("settings.ini"), old);
    EXPECT_EQ(scratch.read("ErrorLog.txt"), "ini: cannot save " + path + "\n");
    size_t names = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.root)) {
        (void)entry;
        ++names;
    }
    EXPECT_EQ(names, 2u) << "the settings and the log, no temporary file";
}

// A failed write-back at the end of the process prints nothing after the run's last line.
TEST_F(IniCommandsTest, AFailedWriteBackAtExitPrintsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (std::getenv("TDL_INI_EXIT_PATH") == nullptr)
        setenv("TDL_INI_EXIT_PATH", scratch.at("missing/at_exit.ini").c_str(), 1);
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            iniOpen(StringValue(std::getenv("TDL_INI_EXIT_PATH")));
            iniPut("Player", StringValue("name"), StringValue("Ada"));
            std::fputs("exit\n", stdout);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^exit\n$");
    unsetenv("TDL_INI_EXIT_PATH");
}

// Settings another process holds while the game opens them: a reader shares the file, so
// the load sees every pair; a writer's hold makes the load come up empty, and then the
// save at exit leaves the file with its pairs rather than writing the one put over them.
TEST_F(IniCommandsTest, SettingsAnotherProcessHoldsKeepTheirPairs) {
    using testing::FileHeldByChild;
    scratch.useAsTemporaryFolder();
    const std::string path = scratch.at("settings.ini");
    const std::string original = "[s]\nvolume=5\nname=Player\nlevel=7\n";
    const std::string saved = "[s]\r\nvolume=6\r\nname=Player\r\nlevel=7\r\n";
    const struct {
        FileHeldByChild::Hold hold;
        std::string name; // of the loaded document
        std::string after;
        std::string log;
    } cases[] = {
        {FileHeldByChild::Hold::Reading, "Player", saved, ""},
        {FileHeldByChild::Hold::Writing, "-", original,
         "ini: cannot save " + path + ": it could not be read when it was opened\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        scratch.write("settings.ini", original);
        std::filesystem::remove(scratch.at("ErrorLog.txt"));
        {
            FileHeldByChild holder(path, c.hold);
            ASSERT_TRUE(holder.holding());
            open("settings.ini");
        }
        EXPECT_EQ(get("s", "name"), c.name);
        iniPut("s", StringValue("volume"), StringValue("6"));
        flushIniAtExit();
        EXPECT_EQ(scratch.read("settings.ini"), c.after);
        EXPECT_EQ(scratch.read("ErrorLog.txt"), c.log);
        EXPECT_EQ(lastErrorCode, ERR_NONE);
    }
    // Opened again once nothing holds it, the same file loads and saves as any other.
    open("settings.ini");
    iniPut("s", StringValue("volume"), StringValue("6"));
    flushIniAtExit();
    EXPECT_EQ(scratch.read("settings.ini"), saved);
}

TEST_F(IniCommandsTest, ExitHandlerWritesBackAndDestroys) {
    open("exit.ini");
    iniPut("", StringValue("k"), StringValue("v"));
    flushIniAtExit();
    EXPECT_EQ(sharedIni, nullptr);
    EXPECT_EQ(scratch.read("exit.ini"), "[]\r\nk=v\r\n");
    EXPECT_EQ(lastErrorCode, ERR_NONE);
    flushIniAtExit();             // nothing built: nothing done
    EXPECT_EQ(get("", "k"), "-"); // a fresh document
}

TEST_F(IniCommandsTest, ChangesAreWrittenWhenTheProcessExits) {
    // A fresh process (the death test's child), so the exit handler can only come from this
    // run's first command.
    EXPECT_EXIT(
        {
            open("at_exit.ini");
            iniPut("Player", StringValue("name"), StringValue("Ada"));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(scratch.read("at_exit.ini"), "[Player]\r\nname=Ada\r\n");
}

TEST_F(IniCommandsTest, ArchiveEntriesAreReadButNeverWritten) {
    const std::string carrier = scratch.write(
        "game.bin", testing::buildArchive(
                        "program", {{"settings.ini", testing::packLzoBlock("[s]\nk=packed\n")}}));
    mediaArchiveSlot = newArchiveSlot();
    resetArchiveSlots(carrier.c_str(), carrier.c_str());
    iniOpen(StringValue("data\\settings.ini"));
    EXPECT_EQ(std::string(sharedIni->fileName.buf).rfind("mem://", 0), 0u);
    EXPECT_EQ(get("s", "k"), "packed");
    iniPut("s", StringValue("k"), StringValue("changed"));
    iniOpen(StringValue());
    EXPECT_EQ(lastErrorCode, ERR_NONE);
    EXPECT_FALSE(std::filesystem::exists("settings.ini"));
    EXPECT_FALSE(std::filesystem::exists(scratch.at("settings.ini")));
    deleteArchiveSlot(mediaArchiveSlot);
    mediaArchiveSlot = nullptr;
}

} // namespace
} // namespace tdl
