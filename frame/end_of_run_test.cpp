// Tests of the end of a run (in death-test children, since it ends the process) and of the
// shutdown sequence: once-only quit callback, nested ends, the log lines, the objects torn
// down, and the run switches.
#include "frame/end_of_run.h"

#include "graphics/graphics_object.h"
#include "runtime/runtime_errors.h"
#include "runtime/sub_calls.h"
#include "storage/file_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tdl {
namespace {

namespace fs = std::filesystem;

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

int quitCalls = 0;
// The quit callback ends the run itself, as a fatal error inside it would.
void quitAndEndAgain() {
    ++quitCalls;
    std::printf("quit %d\n", quitCalls);
    endApplication();
    std::printf("nested end returned\n");
}
const SubNameEntry quitTable[] = {{quitAndEndAgain, "TDL_ON_QUIT"}, {nullptr, nullptr}};

class EndOfRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tdl_end_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        const char* saved = std::getenv("TMPDIR");
        hadTmpdir = saved != nullptr;
        if (saved) savedTmpdir = saved;
        setenv("TMPDIR", root.c_str(), 1);
        subNameTable = quitTable;
        quitCalls = 0;
    }
    void TearDown() override {
        if (hadTmpdir)
            setenv("TMPDIR", savedTmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::remove_all(root);
    }
    void redirectStdout() const {
        if (std::freopen((root / "stdout").c_str(), "w", stdout) == nullptr) std::exit(4);
    }
    std::string childStdout() const { return readWhole(root / "stdout"); }
    std::string log() const { return readWhole(root / "ErrorLog.txt"); }
    fs::path root;
    bool hadTmpdir = false;
    std::string savedTmpdir;
};

using EndOfRunDeathTest = EndOfRunTest;

TEST_F(EndOfRunDeathTest, TheRunEndsOnceWithExitOnStdoutAndCodeZero) {
    EXPECT_EXIT(
        {
            redirectStdout();
            endApplication();
            std::exit(5);
        },
        testing::ExitedWithCode(0), "^$");
    // The nested call from the quit callback returned at once; nothing ran twice.
    EXPECT_EQ(childStdout(), "quit 1\nnested end returned\nexit\n");
    EXPECT_FALSE(fs::exists(root / "ErrorLog.txt")) << "no graphics object: nothing to log";
}

TEST_F(EndOfRunDeathTest, ShutdownTearsDownTheGraphicsObjectAndClosesChannels) {
    std::ofstream(root / "data.txt") << "data";
    EXPECT_EXIT(
        {
            redirectStdout();
            graphicsEngine = new OpenGLLumora();
            if (!fileReaderOpen(fileChannels[2], (root / "data.txt").c_str())) std::exit(6);
            endApplication();
        },
        testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(childStdout(), "quit 1\nnested end returned\nexit\n");
    EXPECT_EQ(log(), "Shut down TDL\ntdl is shut down\n");
}

TEST_F(EndOfRunTest, ShutdownCallsTheQuitFunctionOnceAndIsSafeToRepeat) {
    graphicsEngine = new OpenGLLumora();
    std::ofstream(root / "data.txt") << "data";
    ASSERT_TRUE(fileReaderOpen(fileChannels[7], (root / "data.txt").c_str()));
    testing::internal::CaptureStdout();
    endOfRunUnderWay = true; // the nested end in the callback must return, not exit
    shutdownEngine();
    EXPECT_EQ(graphicsEngine, nullptr);
    EXPECT_FALSE(fileChannels[7].file);
    // The channel's file is free again.
    FileReader again{};
    EXPECT_TRUE(fileReaderOpen(again, (root / "data.txt").c_str()));
    fileReaderClose(again);
    shutdownEngine();
    endOfRunUnderWay = false;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "quit 1\nnested end returned\n");
    EXPECT_EQ(log(), "Shut down TDL\ntdl is shut down\n");
}

TEST(RunSwitches, EscapeSwitchAndSourceLine) {
    EXPECT_EQ(getAllowEscape(), 1);
    EXPECT_EQ(setAllowEscape(0), 0);
    EXPECT_EQ(getAllowEscape(), 0);
    EXPECT_EQ(setAllowEscape(-3), 1);
    EXPECT_EQ(allowEscape, 1);

    setSourceLine(2, 40);
    EXPECT_EQ(currentSourceModule, 2);
    EXPECT_EQ(currentSourceLine, 40);
    testing::internal::CaptureStdout();
    raiseRuntimeError(ERR_OUT_OF_DATA);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(errorSourceLine, 40);
    setSourceLine(0, 0);
    lastErrorCode = errorSourceLine = 0;
}

} // namespace
} // namespace tdl
