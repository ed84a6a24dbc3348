// Tests of the end of a run (in death-test children, since it ends the process) and of the
// shutdown sequence: once-only quit callback, nested ends, the log lines, the objects torn
// down, and the run switches.
#include "frame/end_of_run.h"

#include "frame/frame_globals.h"

#include "graphics/graphics_object.h"
#include "runtime/runtime_errors.h"
#include "runtime/sub_calls.h"
#include "runtime/file_reader.h"
#include "testing/child_process.h"
#include "testing/scratch_folder.h"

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
using testing::ScratchFolder;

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
        ASSERT_FALSE(root.empty());
        scratch.useAsTemporaryFolder();
        savedTable = subNameTable;
        subNameTable = quitTable;
        quitCalls = 0;
    }
    // A quit callback left behind would end the test process at a later shutdown.
    void TearDown() override { subNameTable = savedTable; }
    void redirectStdout() const {
        if (std::freopen(scratch.at("stdout").c_str(), "w", stdout) == nullptr) std::exit(4);
    }
    std::string childStdout() const { return scratch.read("stdout"); }
    std::string log() const { return scratch.read("ErrorLog.txt"); }
    // The death tests' children write here too.
    ScratchFolder scratch{ScratchFolder::SharedWithChildren{}};
    const fs::path& root = scratch.root;
    const SubNameEntry* savedTable = nullptr;
    // Shutdown makes the program's folder the working folder.
    const testing::ScopedCurrentFolder workingFolder;
};

using EndOfRunDeathTest = EndOfRunTest;

TEST_F(EndOfRunDeathTest, TheRunEndsOnceWithExitOnStdoutAndCodeZero) {
    EXPECT_EXIT(
        {
            redirectStdout();
            endApplication();
            std::exit(5);
        },
        ::testing::ExitedWithCode(0), "^$");
    // The nested call from the quit callback returned at once; nothing ran twice.
    EXPECT_EQ(childStdout(), "quit 1\nnested end returned\nexit\n");
    EXPECT_FALSE(fs::exists(root / "ErrorLog.txt")) << "no graphics object: nothing to log";
}

TEST_F(EndOfRunDeathTest, ShutdownTearsDownTheGraphicsObjectAndClosesChannels) {
    scratch.write("data.txt", "data");
    EXPECT_EXIT(
        {
            redirectStdout();
            graphicsEngine = new OpenGLLumora();
            if (!fileReaderOpen(fileChannels[2], (root / "data.txt").c_str())) std::exit(6);
            endApplication();
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(childStdout(), "quit 1\nnested end returned\nexit\n");
    EXPECT_EQ(log(), "Shut down TDL\ntdl is shut down\n");
}

TEST_F(EndOfRunDeathTest, DebugModeWritesTheEndReportBeforeTheShutdownLines) {
    EXPECT_EXIT(
        {
            redirectStdout();
            debugModeSetting = 1;
            graphicsEngine = new OpenGLLumora();
            endApplication();
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(log(), "-End On Line\n0\n-1\n0\n0\nShut down TDL\ntdl is shut down\n");
    EXPECT_EXIT(
        {
            redirectStdout();
            debugModeSetting = 1;
            setSourceLine(3, 77);
            raiseRuntimeError(ERR_OUT_OF_BOUNDS);
            endApplication();
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(log(), "-End On Line\n0\n-1\n0\n0\nShut down TDL\ntdl is shut down\n"
                     "-End On Line\n9\n76\n77\n3\n");
    EXPECT_EQ(childStdout(), "error: 9\nquit 1\nnested end returned\nexit\n");
}

TEST_F(EndOfRunTest, ShutdownCallsTheQuitFunctionOnceAndIsSafeToRepeat) {
    // Once per process: in a process where no shutdown has run yet.
    if (testing::ranInFreshProcess()) return;
    graphicsEngine = new OpenGLLumora();
    scratch.write("data.txt", "data");
    ASSERT_TRUE(fileReaderOpen(fileChannels[7], (root / "data.txt").c_str()));
    ::testing::internal::CaptureStdout();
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
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "quit 1\nnested end returned\n");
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
    ::testing::internal::CaptureStdout();
    raiseRuntimeError(ERR_OUT_OF_DATA);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(errorSourceLine, 40);
    setSourceLine(0, 0);
    lastErrorCode = errorSourceLine = 0;
}

} // namespace
} // namespace tdl
