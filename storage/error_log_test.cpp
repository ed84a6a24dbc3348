// Tests of the diagnostic log: its place in the temporary folder (with or without a
// trailing separator), the appended bytes, and the cases where nothing is written.
#include "storage/error_log.h"

#include "platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tdl {
namespace {

namespace fs = std::filesystem;

class ErrorLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tdl_log_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        const char* saved = std::getenv("TMPDIR");
        hadTmpdir = saved != nullptr;
        if (saved) savedTmpdir = saved;
        setenv("TMPDIR", root.c_str(), 1);
    }
    void TearDown() override {
        if (hadTmpdir)
            setenv("TMPDIR", savedTmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::remove_all(root);
    }
    std::string logText() const {
        std::ifstream in(root / "ErrorLog.txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path root;
    bool hadTmpdir = false;
    std::string savedTmpdir;
};

TEST_F(ErrorLogTest, TextsAreAppendedUnchangedWithOrWithoutATrailingSeparator) {
    EXPECT_EQ(errorLogPath(), (root / "ErrorLog.txt").string());
    appendErrorLog("");
    EXPECT_TRUE(fs::exists(root / "ErrorLog.txt")) << "an empty text still creates the log";
    EXPECT_EQ(logText(), "");
    appendErrorLog("a\n");
    setenv("TMPDIR", (root.string() + "/").c_str(), 1);
    EXPECT_EQ(errorLogPath(), (root / "ErrorLog.txt").string());
    appendErrorLog("b\n");
    appendErrorLog(nullptr);
    appendErrorLog("");
    EXPECT_EQ(logText(), "a\nb\nNULL");
}

TEST_F(ErrorLogTest, NothingIsWrittenIntoMemoryOrThroughALinkOrWhileTheLogIsHeld) {
    setenv("TMPDIR", "mem://      10.12345678", 1);
    appendErrorLog("lost\n");
    setenv("TMPDIR", root.c_str(), 1);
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
    std::ofstream(root / "victim") << "safe";
    fs::create_symlink(root / "victim", root / "ErrorLog.txt");
    appendErrorLog("attack\n");
    std::ifstream victim(root / "victim");
    std::string text;
    victim >> text;
    EXPECT_EQ(text, "safe");
}

} // namespace
} // namespace tdl
