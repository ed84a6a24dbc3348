// Tests of the diagnostic log: its place in the temporary folder (with or without a
// trailing separator), the appended bytes, and the cases where nothing is written.
#include "runtime/error_log.h"

#include "platform/files.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tdl {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

class ErrorLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(root.empty());
        scratch.useAsTemporaryFolder();
    }
    std::string logText() const { return scratch.read("ErrorLog.txt"); }
    ScratchFolder scratch;
    const fs::path& root = scratch.root;
};

TEST_F(ErrorLogTest, TextsAreAppendedUnchangedWithOrWithoutATrailingSeparator) {
    EXPECT_EQ(errorLogPath(), (root / "ErrorLog.txt").string());
    appendErrorLog("");
    EXPECT_TRUE(fs::exists(root / "ErrorLog.txt")) << "an empty text still creates the log";
    EXPECT_EQ(logText(), "");
    appendErrorLog("a\n");
    scratch.setTemporaryFolder((root.string() + "/").c_str());
    EXPECT_EQ(errorLogPath(), (root / "ErrorLog.txt").string());
    appendErrorLog("b\n");
    appendErrorLog(nullptr);
    appendErrorLog("");
    EXPECT_EQ(logText(), "a\nb\nNULL");
}

TEST_F(ErrorLogTest, NothingIsWrittenIntoMemoryOrThroughALinkOrWhileTheLogIsHeld) {
    scratch.setTemporaryFolder("mem://      10.12345678");
    appendErrorLog("lost\n");
    scratch.useAsTemporaryFolder();
    EXPECT_FALSE(fs::exists(root / "ErrorLog.txt"));
    EXPECT_FALSE(fs::exists("mem:"));

    // Another holder of the log (an open without sharing): the append gives up.
    appendErrorLog("first\n");
    PlatformFile holder = openFileForReading((root / "ErrorLog.txt").c_str());
    ASSERT_TRUE(holder);
    appendErrorLog("skipped\n");
    closeFile(holder);
    appendErrorLog("last\n");
    EXPECT_EQ(logText(), "first\nlast\n");

    // A link planted at the log's name is not followed.
    fs::remove(root / "ErrorLog.txt");
    scratch.write("victim", "safe");
    fs::create_symlink(root / "victim", root / "ErrorLog.txt");
    appendErrorLog("attack\n");
    EXPECT_EQ(scratch.read("victim"), "safe");
}

} // namespace
} // namespace tdl
