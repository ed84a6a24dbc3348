// Tests of the INI commands over sharedIni: opening with write-back of the previous file,
// getting and putting, archive entries, the error codes of failed write-backs, and the
// exit handler.
#include "storage/ini_commands.h"

#include "runtime/runtime_errors.h"
#include "storage/packed_archive.h"
#include "testing/scratch_folder.h"
#include "testing/archive_writer.h"

#include <gtest/gtest.h>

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

TEST_F(IniCommandsTest, FailedWriteBacksRaiseNoSuchFile) {
    open("missing/settings.ini"); // cannot be read: empty, no error
    EXPECT_EQ(lastErrorCode, ERR_NONE);
    iniPut("a", StringValue("b"), StringValue("c"));
    scratch.write("next.ini", "[n]\nk=v\n");
    open("next.ini");
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
    EXPECT_EQ(get("n", "k"), "v"); // the open still went on

    clearLastError();
    open("missing/other.ini");
    iniPut("a", StringValue("b"), StringValue("c"));
    flushIniAtExit();
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
    EXPECT_EQ(sharedIni, nullptr);
}

TEST_F(IniCommandsTest, ExitHandlerWritesBackAndDestroys) {
    open("exit.ini");
    iniPut("", StringValue("k"), StringValue("v"));
    flushIniAtExit();
    EXPECT_EQ(sharedIni, nullptr);
    EXPECT_EQ(scratch.read("exit.ini"), "[]\r\nk=v\r\n");
    EXPECT_EQ(lastErrorCode, ERR_NONE);
    flushIniAtExit(); // nothing built: nothing done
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
        "game.bin", testing::buildArchive("program", {{"settings.ini",
                                                      testing::packLzoBlock("[s]\nk=packed\n")}}));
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
