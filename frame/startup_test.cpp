// Tests of the program entry, start-up and end of run: the whole run in a child process
// (it ends through endApplication), its log and standard output read back afterwards.
#include "frame/blocking_waits.h"
#include "frame/end_of_run.h"
#include "frame/entry.h"
#include "frame/fake_game_testlib.h"
#include "frame/frame_step.h"
#include "frame/screen_mode.h"
#include "frame/startup.h"
#include "graphics/graphics_globals.h"
#include "graphics/graphics_object.h"
#include "platform/process.h"
#include "platform/x_server_client_testlib.h"
#include "runtime/error_log.h"
#include "runtime/sub_calls.h"
#include "testing/child_process.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tdl {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A private temporary folder (where the log goes) for one run, shared with the child that
// runs it.
class RunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.root.empty());
        fakeGame.logHooks = true;
        scratch.useAsTemporaryFolder();
    }
    void TearDown() override { fakeGame.logHooks = false; }
    std::vector<std::string> logLines() { return splitLines(scratch.read("ErrorLog.txt")); }
    std::string stdoutText() { return scratch.read("stdout.txt"); }
    std::string stderrText() { return scratch.read("stderr.txt"); }
    // Runs the whole program in a child whose standard output goes to stdout.txt and its
    // standard error to stderr.txt; it must exit with exitCode.
    void runProgram(int exitCode = 0) {
        std::string out = (dir / "stdout.txt").string();
        std::string err = (dir / "stderr.txt").string();
        EXPECT_EXIT(
            {
                if (!std::freopen(out.c_str(), "w", stdout)) std::abort();
                if (!std::freopen(err.c_str(), "w", stderr)) std::abort();
                runApplication(nullptr, nullptr, nullptr, 1);
            },
            ::testing::ExitedWithCode(exitCode), "");
    }

    testing::ScratchFolder scratch{testing::ScratchFolder::SharedWithChildren{}};
    const fs::path& dir = scratch.root;
};

std::vector<std::string> startupLines() {
    return {"Start new log...", "timer", "lumo",        "lumo init",  "Cptn",
            "Network",          "Input", "Window mode", "Create DXin"};
}

TEST_F(RunTest, CompleteRunLogsEveryStepInOrderAndEndsWithExit) {
    // A log left from an earlier run is replaced.
    { std::ofstream(dir / "ErrorLog.txt") << "old run\n"; }
    runProgram();
    std::vector<std::string> lines = logLines();
    // The display creation writes lines of its own between "lumo init" and "Cptn".
    auto lumoInit = std::find(lines.begin(), lines.end(), "lumo init");
    auto caption = std::find(lines.begin(), lines.end(), "Cptn");
    ASSERT_TRUE(lumoInit < caption);
    lines.erase(lumoInit + 1, caption);
    std::vector<std::string> expected = startupLines();
    // The offscreen window never has keyboard focus, so the first acquire fails.
    expected.push_back("can't aquire keyboard - first try");
    for (const char* l : {"reptr", "getexe", "cd"})
        expected.push_back(l);
    expected.push_back("exepath=curdir= " + programFolder());
    for (const char* l :
         {"hampering...", "init gettimer", "clear screen", "flip", "mk2D", "finding font...",
          "Delay load DLLs", "Win8+ mouse as pointer", "Init Finalized", "game entry",
          "Shut down TDL", "game exit hook", "tdl is shut down"})
        expected.push_back(l);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(stdoutText(), "exit\n");
}

// On a real display the window shown at start-up has the keyboard focus before its focus
// event is pumped: the first acquire succeeds and logs nothing.
TEST_F(RunTest, AStartWithTheFocusAcquiresTheKeyboardAtOnce) {
    if (!testing::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (testing::ranInFreshProcess(testing::childRunOnXServer(scratch))) return;
    runProgram();
    const std::vector<std::string> lines = logLines();
    const auto input = std::find(lines.begin(), lines.end(), "Create DXin");
    ASSERT_NE(input, lines.end()) << scratch.read("ErrorLog.txt");
    ASSERT_NE(input + 1, lines.end());
    EXPECT_EQ(input[1], "reptr") << scratch.read("ErrorLog.txt");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "can't aquire keyboard - first try"), 0);
    EXPECT_EQ(stdoutText(), "exit\n");
}

bool destroyAsAnotherClient(WindowHandle window) {
    return testing::XServerClient().destroyWindow(window);
}
bool askToCloseAsAnotherClient(WindowHandle window) {
    return testing::XServerClient().askWindowToClose(window);
}
// Fullscreen in a mode smaller than the screen (the test adds it), then the window destroyed.
bool destroyInFullscreen(WindowHandle) {
    setScreenMode(800, 600, 1);
    return graphicsEngine->fullscreen == 1 && destroyAsAnotherClient(mainWindow);
}

// What another X client does to the game's window, and what the game does meanwhile.
struct WindowEnd {
    const char* what;
    bool (*act)(WindowHandle);
    bool showsFrames; // else the game waits for a key, pumping messages without frames
};
const WindowEnd WINDOW_ENDS[] = {
    {"destroyed while frames are shown", destroyAsAnotherClient, true},
    {"destroyed while the game waits for a key", destroyAsAnotherClient, false},
    {"asked to close while frames are shown", askToCloseAsAnotherClient, true},
    {"destroyed in fullscreen", destroyInFullscreen, true},
};
constexpr char WINDOW_END_VARIABLE[] = "TINDREL_TEST_WINDOW_END";

// The game's quit function: it runs first in the one end of the run.
void printQuit() {
    std::printf("quit\n");
}
const SubNameEntry QUIT_TABLE[] = {{printQuit, SUB_ON_QUIT}, {nullptr, nullptr}};

// The window destroyed under the game (a window manager's destroy action) ends the run as a
// close does: the quit function, the whole shutdown, "exit" and exit code 0.
TEST_F(RunTest, OnARealDisplayTheWindowDestroyedOrClosedByAnotherClientEndsTheRunInOrder) {
    if (!testing::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    for (size_t i = 0; i < std::size(WINDOW_ENDS); ++i) {
        SCOPED_TRACE(WINDOW_ENDS[i].what);
        testing::ChildTestRun run = testing::childRunOnXServer(scratch);
        run.filter = "RunTest.DISABLED_WindowEndedByAnotherClient";
        run.environment.push_back(std::string(WINDOW_END_VARIABLE) + "=" + std::to_string(i));
        EXPECT_EQ(testing::runChildTests(run), 0) << "the child's checks failed (output above)";
    }
}

TEST_F(RunTest, DISABLED_WindowEndedByAnotherClient) {
    const char* which = std::getenv(WINDOW_END_VARIABLE);
    ASSERT_NE(which, nullptr);
    static const WindowEnd* end = nullptr;
    end = &WINDOW_ENDS[std::strtoul(which, nullptr, 10) % std::size(WINDOW_ENDS)];
    const SubNameEntry* savedTable = subNameTable;
    subNameTable = QUIT_TABLE;
    // Connected to the end, so that the server keeps the mode and its state past the run.
    testing::XServerClient client;
    ASSERT_TRUE(client.addScreenMode(800, 600));
    fakeGame.body = [] {
        if (!end->act(mainWindow)) std::_Exit(3);
        if (end->showsFrames)
            for (;;)
                showScreen();
        waitForKey();
        std::_Exit(4); // no key is pressed: only the end of the run ends the wait
    };
    runProgram();
    fakeGame.body = nullptr;
    subNameTable = savedTable;
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 3u) << scratch.read("ErrorLog.txt");
    const std::vector<std::string> tail(lines.end() - 3, lines.end());
    const std::vector<std::string> expected = {"Shut down TDL", "game exit hook",
                                               "tdl is shut down"};
    EXPECT_EQ(tail, expected) << scratch.read("ErrorLog.txt");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Shut down TDL"), 1);
    EXPECT_EQ(stdoutText(), "quit\nexit\n");
    EXPECT_EQ(stderrText().find("X Error"), std::string::npos) << stderrText();
    // The desktop's mode is back.
    int width = 0, height = 0;
    ASSERT_TRUE(client.screenSize(width, height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
}

TEST_F(RunTest, FailedDisplayEndsTheRunBeforeTheGame) {
    // An empty folder of the log's name is removed and the log created in its place.
    fs::create_directory(dir / "ErrorLog.txt");
    {
        testing::ScopedEnvironmentVariable driver("SDL_VIDEODRIVER", "no-such-driver");
        runProgram(1); // the same clean end, but a failure to whoever started the program
    }
    std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 5u);
    // The reason is one line of ours, in the log and on standard error.
    const std::string reason = lines[4];
    EXPECT_EQ(reason.rfind("no display: SDL_VIDEODRIVER=no-such-driver: ", 0), 0u) << reason;
    EXPECT_NE(stderrText().find(reason + "\n"), std::string::npos) << stderrText();
    lines.erase(lines.begin() + 4);
    std::vector<std::string> expected = {"Start new log...", "timer",         "lumo",
                                         "lumo init",        "Shut down TDL", "game exit hook",
                                         "tdl is shut down"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(stdoutText(), "exit\n");
}

// Without a display and without SDL_VIDEODRIVER asking for an invisible driver, the display
// creation fails: the program must not run on with a window nobody sees.
TEST_F(RunTest, NoDisplayIsAFailedDisplayCreation) {
    {
        testing::ScopedEnvironmentVariable driver("SDL_VIDEODRIVER", nullptr);
        testing::ScopedEnvironmentVariable display("DISPLAY", nullptr);
        testing::ScopedEnvironmentVariable wayland("WAYLAND_DISPLAY", nullptr);
        runProgram(1);
    }
    const std::string line = "no display: DISPLAY is not set, WAYLAND_DISPLAY is not set "
                             "(SDL_VIDEODRIVER=offscreen runs "
                             "without a display)";
    const std::vector<std::string> expected = {
        "Start new log...", "timer",           "lumo", "lumo init", line, "Shut down TDL",
        "game exit hook",   "tdl is shut down"};
    EXPECT_EQ(logLines(), expected);
    EXPECT_NE(stderrText().find(line + "\n"), std::string::npos) << stderrText();
    EXPECT_EQ(stdoutText(), "exit\n");
}

TEST_F(RunTest, DebugModeWritesTheEndReportBeforeShutdown) {
    fakeGame.body = [] { debugModeSetting = 1; };
    runProgram();
    fakeGame.body = nullptr;
    std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 8u);
    std::vector<std::string> tail(lines.end() - 9, lines.end());
    std::vector<std::string> expected = {
        "game entry",     "-End On Line",    "0", "-1", "0", "0", "Shut down TDL",
        "game exit hook", "tdl is shut down"};
    EXPECT_EQ(tail, expected);
}

TEST_F(RunTest, EndApplicationCalledDuringShutdownReturnsAtOnce) {
    // Code run by the shutdown (here the exit hook) ends the run again: that call returns
    // and the shutdown goes on once.
    fakeGame.exitHook = [] {
        endApplication();
        appendErrorLog("second end returned\n");
    };
    runProgram();
    fakeGame.exitHook = nullptr;
    std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 4u);
    std::vector<std::string> tail(lines.end() - 4, lines.end());
    std::vector<std::string> expected = {"Shut down TDL", "game exit hook", "second end returned",
                                         "tdl is shut down"};
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(stdoutText(), "exit\n");
}

} // namespace
} // namespace tdl
