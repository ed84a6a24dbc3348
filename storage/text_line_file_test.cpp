// Tests of the numbered text-line file on real files in a scratch folder: reading and
// setting lines, the write-back on a switch and at exit, archive entries, and the files
// the held slots cannot hold exactly (long lines, more than 256 lines).
#include "storage/text_line_file.h"

#include "runtime/runtime_errors.h"
#include "storage/packed_archive.h"
#include "testing/archive_writer.h"
#include "testing/held_file.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tdl {
namespace {

// Files of this process may grow to `bytes` only; a longer write fails instead of raising
// SIGXFSZ.
void limitFileSizes(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

class TextLineFileTest : public testing::InScratchFolder {
  protected:
    void SetUp() override {
        InScratchFolder::SetUp();
        discard();
    }
    void TearDown() override {
        discard();
        InScratchFolder::TearDown();
    }
    // Forgets the held file without writing it back.
    static void discard() {
        textLineFile.dirty = 0;
        flushTextLineFileAtExit();
        clearLastError();
    }
    static std::string line(const std::string& name, int32_t number, int32_t* result = nullptr) {
        StringValue text;
        const int32_t r = readTextFileLine(name.c_str(), number, text);
        if (result != nullptr) *result = r;
        return text.buf;
    }
};

TEST_F(TextLineFileTest, ReadsLinesByNumber) {
    scratch.write("t.txt", "first\r\n  c  \r\n\tx\t\x01\nlast");
    struct Case {
        const char* name;
        int32_t number;
        const char* text;
        int32_t result;
    };
    const Case cases[] = {
        {"t.txt", 0, "first", 0},     {"t.txt", 1, "  c  ", 0}, // blanks stay, CR LF goes
        {"t.txt", 2, "\tx", 0},                                 // only trailing control bytes go
        {"t.txt", 3, "last", 0},                                // no line feed at the end
        {"t.txt", 5, "NO_DATA", 0},                             // past the end
        {"t.txt", 256, "NO_DATA", 7},                           // out of range
        {"t.txt", -1, "NO_DATA", 7},  {"none.txt", 0, "NO_FILE", 3}, // cannot be read
    };
    for (const Case& c : cases) {
        int32_t result = -1;
        EXPECT_EQ(line(c.name, c.number, &result), c.text) << c.name << " " << c.number;
        EXPECT_EQ(result, c.result) << c.number;
        EXPECT_EQ(lastErrorCode, c.result) << c.number;
    }
}

TEST_F(TextLineFileTest, WritingAMissingFileCreatesItAtTheWriteBack) {
    EXPECT_EQ(writeTextFileLine("new.txt", 3, "hello"), 0);
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE); // the failed load stays recorded
    EXPECT_EQ(line("new.txt", 3), "hello");
    EXPECT_EQ(line("new.txt", 1), "NO_DATA");
    EXPECT_FALSE(std::filesystem::exists("new.txt")); // nothing written yet
    flushTextLineFileAtExit();
    EXPECT_EQ(scratch.read("new.txt"), "\r\n\r\n\r\nhello\r\n");
    EXPECT_EQ(writeTextFileLine("new.txt", 256, "x"), 7);
    EXPECT_EQ(writeTextFileLine("new.txt", -1, "x"), 7);
}

TEST_F(TextLineFileTest, SwitchingFilesWritesTheChangedOneBack) {
    scratch.write("a.txt", "x\ny");
    scratch.write("b.txt", "b0\n");
    writeTextFileLine("a.txt", 0, "z");
    EXPECT_EQ(line("b.txt", 0), "b0");
    // The last line had no line feed: it gets one.
    EXPECT_EQ(scratch.read("a.txt"), "z\r\ny\r\n");
    // A clean file is not written back.
    scratch.write("b.txt", "changed on disk\n");
    EXPECT_EQ(line("a.txt", 0), "z");
    EXPECT_EQ(scratch.read("b.txt"), "changed on disk\n");
    // Names compare case-sensitively, so another spelling loads the file again from disk.
    scratch.write("a.txt", "reloaded\n");
    EXPECT_EQ(line("A.TXT", 0), "reloaded");
}

// A file another process holds while the game loads it: a reader shares it, so the lines
// are read and the write-back changes one; a writer's hold makes the load fail, and then the
// write-back leaves the file with its lines rather than writing the one set line over them.
TEST_F(TextLineFileTest, AFileAnotherProcessHoldsKeepsItsLines) {
    using testing::FileHeldByChild;
    const std::string path = scratch.at("lines.txt");
    const std::string original = "volume 5\nPlayer\n7\n";
    const struct {
        FileHeldByChild::Hold hold;
        std::string first; // line 1 as loaded
        std::string after;
        std::string log;
    } cases[] = {
        {FileHeldByChild::Hold::Reading, "Player", "volume 6\r\nPlayer\r\n7\r\n", ""},
        {FileHeldByChild::Hold::Writing, "NO_DATA", original,
         "text lines: cannot save " + path + ": it could not be read when it was opened\n"},
    };
    scratch.useAsTemporaryFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        scratch.write("lines.txt", original);
        std::filesystem::remove(scratch.at("ErrorLog.txt"));
        {
            FileHeldByChild holder(path, c.hold);
            ASSERT_TRUE(holder.holding());
            writeTextFileLine("lines.txt", 0, "volume 6");
        }
        EXPECT_EQ(line("lines.txt", 1), c.first);
        flushTextLineFileAtExit();
        EXPECT_EQ(scratch.read("lines.txt"), c.after);
        EXPECT_EQ(scratch.read("ErrorLog.txt"), c.log);
    }
    // Loaded again once nothing holds it, the same file is written back as any other.
    writeTextFileLine("lines.txt", 0, "volume 6");
    flushTextLineFileAtExit();
    EXPECT_EQ(scratch.read("lines.txt"), "volume 6\r\nPlayer\r\n7\r\n");
}

TEST_F(TextLineFileTest, CommandsConvertAndTruncate) {
    const StringValue name("n.txt");
    writeTextLineNumber(name, 0.0, 100.0);
    writeTextLineNumber(name, 1.9, 2.5); // line 1
    writeTextLineString(name, 2.0, StringValue("7 apples"));
    writeTextLineString(name, std::nan(""), StringValue("x")); // saturates to INT32_MIN
    EXPECT_EQ(lastErrorCode, 7);
    flushTextLineFileAtExit(); // the read commands look the name up on disk
    int32_t i = -1;
    double d = -1;
    StringValue s("unchanged");
    readTextLineInt(name, 2.0, i);
    readTextLineFloat(name, 1.0, d);
    readTextLineString(name, 0.0, s);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(d, 2.5);
    EXPECT_STREQ(s.buf, "100");
    readTextLineInt(name, 9.0, i); // "NO_DATA" converts to 0
    EXPECT_EQ(i, 0);
    // Neither a file nor an archive entry: the output keeps its value, nothing is raised.
    discard();
    s = "unchanged";
    readTextLineString(StringValue("nowhere.txt"), 0.0, s);
    EXPECT_STREQ(s.buf, "unchanged");
    EXPECT_EQ(lastErrorCode, 0);
}

TEST_F(TextLineFileTest, ArchiveEntriesAreReloadedAndNeverWritten) {
    const std::string carrier = scratch.write(
        "game.bin", testing::buildArchive(
                        "program", {{"lines.txt", testing::packLzoBlock("packed 0\npacked 1\n")}}));
    mediaArchiveSlot = newArchiveSlot();
    resetArchiveSlots(carrier.c_str(), carrier.c_str());
    StringValue text;
    readTextLineString(StringValue("lines.txt"), 1.0, text);
    EXPECT_STREQ(text.buf, "packed 1");
    EXPECT_EQ(std::string(textLineFile.fileName).rfind("mem://", 0), 0u);
    // A write to the held memory-file name is refused at the write-back.
    writeTextFileLine(textLineFile.fileName, 0, "changed");
    flushTextLineFileAtExit();
    EXPECT_FALSE(std::filesystem::exists("lines.txt"));
    readTextLineString(StringValue("lines.txt"), 0.0, text);
    EXPECT_STREQ(text.buf, "packed 0");
    deleteArchiveSlot(mediaArchiveSlot);
    mediaArchiveSlot = nullptr;
}

TEST_F(TextLineFileTest, LinesAfterThe256thSurviveTheWriteBack) {
    std::string original;
    for (int i = 0; i < 300; ++i)
        original += "line " + std::to_string(i) + "\r\n";
    original += "no end";
    scratch.write("long.txt", original);
    writeTextFileLine("long.txt", 1, "one");
    flushTextLineFileAtExit();
    std::string expected = original;
    expected.replace(expected.find("line 1\r\n"), 6, "one");
    EXPECT_EQ(scratch.read("long.txt"), expected);
}

TEST_F(TextLineFileTest, ALongLineTakesOneSlotAndIsWrittenBackWhole) {
    const std::string longLine(2000, 'w');
    const std::string withZero = std::string("a\0b", 3);
    scratch.write("wide.txt", "zero\r\n" + longLine + "\r\n" + withZero + "\r\nthree\r\n");
    EXPECT_EQ(line("wide.txt", 1), longLine.substr(0, 1023));
    EXPECT_EQ(line("wide.txt", 2), "a");
    EXPECT_EQ(line("wide.txt", 3), "three"); // later numbers do not shift
    writeTextFileLine("wide.txt", 0, std::string(1500, 'v').c_str());
    EXPECT_EQ(line("wide.txt", 0), std::string(1023, 'v')); // a text is cut to the slot
    flushTextLineFileAtExit();
    EXPECT_EQ(scratch.read("wide.txt"),
              std::string(1023, 'v') + "\r\n" + longLine + "\r\n" + withZero + "\r\nthree\r\n");
}

TEST_F(TextLineFileTest, ARelativeNameIsWrittenWhereItWasLoaded) {
    std::filesystem::create_directory("elsewhere");
    writeTextFileLine("rel.txt", 0, "here");
    std::filesystem::current_path("elsewhere");
    flushTextLineFileAtExit();
    std::filesystem::current_path(scratch.root);
    EXPECT_EQ(scratch.read("rel.txt"), "here\r\n");
    EXPECT_FALSE(std::filesystem::exists("elsewhere/rel.txt"));
}

TEST_F(TextLineFileTest, ANameTooLongIsHeldNowhere) {
    const std::string name(1024, 'n');
    int32_t result = 0;
    EXPECT_EQ(line(name, 0, &result), "NO_FILE");
    EXPECT_EQ(result, ERR_NO_SUCH_FILE);
    EXPECT_EQ(writeTextFileLine(name.c_str(), 0, "x"), ERR_NO_SUCH_FILE);
    EXPECT_EQ(textLineFile.fileName[0], '\0');
    EXPECT_EQ(textLineFile.dirty, 0);
}

TEST_F(TextLineFileTest, ChangesAreWrittenWhenTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The re-run child has a scratch folder of its own: the path comes from this one.
    if (std::getenv("TDL_TEXT_LINE_EXIT_PATH") == nullptr)
        setenv("TDL_TEXT_LINE_EXIT_PATH", scratch.at("at_exit.txt").c_str(), 1);
    EXPECT_EXIT(
        {
            writeTextFileLine(std::getenv("TDL_TEXT_LINE_EXIT_PATH"), 1, "saved");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(scratch.read("at_exit.txt"), "\r\nsaved\r\n");
    unsetenv("TDL_TEXT_LINE_EXIT_PATH");
}

TEST_F(TextLineFileTest, AFailedWriteBackKeepsTheOldFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (std::getenv("TDL_TEXT_LINE_FULL_PATH") == nullptr)
        setenv("TDL_TEXT_LINE_FULL_PATH", scratch.at("full.txt").c_str(), 1);
    scratch.write("full.txt", "old 0\r\nold 1\r\n");
    EXPECT_EXIT(
        {
            // Files may grow to 16 bytes only: the write-back cannot be written whole.
            limitFileSizes(16);
            writeTextFileLine(std::getenv("TDL_TEXT_LINE_FULL_PATH"), 1,
                              std::string(100, 'x').c_str());
            flushTextLineFileAtExit();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(scratch.read("full.txt"), "old 0\r\nold 1\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.root),
                            std::filesystem::directory_iterator()),
              1); // no temporary file left beside it
    unsetenv("TDL_TEXT_LINE_FULL_PATH");
}

} // namespace
} // namespace tdl
