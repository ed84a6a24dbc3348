// Tests of the screen-mode switch and the file request dialog on a started engine (offscreen
// window, scripted dialog program): the settle frames counted as buffer swaps, refused
// sizes, the re-binding of the window pointers, the dialog's filters and flags, its answers
// and the working directory, and the screen-size entry points.
#include "frame/screen_mode.h"
#include "frame/end_of_run.h"
#include "frame/frame_globals.h"
#include "frame/startup.h"
#include "graphics/display_window.h"
#include "graphics/graphics_object.h"
#include "input/input_state.h"
#include "platform/dialog_script_testlib.h"
#include "platform/gl.h"
#include "platform/window.h"
#include "runtime/error_log.h"

#include "frame/frame_step.h"
#include "frame/started_engine_testlib.h"
#include "input/mice.h"
#include "platform/pointer.h"
#include "platform/x_server_client_testlib.h"
#include "testing/child_process.h"
#include "testing/scratch_folder.h"
#include "testing/text_values.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

namespace tdl {
namespace {

namespace fs = std::filesystem;

using testing::text;

class ScreenModeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(engine.start("mode test")); }
    static void TearDownTestSuite() { engine.stop(); }
    void SetUp() override { fullscreenSetting = 0; }
    // Forgets where the window pointers point, so the re-binding has to put them back.
    void unbind() {
        mainWindow = nullptr;
        inputState->window = nullptr;
    }
    void expectBound() {
        EXPECT_EQ(mainWindow, graphicsEngine->window);
        EXPECT_EQ(inputState->window, graphicsEngine->window);
    }
    static inline testing::StartedEngine engine;
};

TEST_F(ScreenModeTest, ModeSwitchShowsFiveFramesAndRefusesBadSizes) {
    unbind();
    uint64_t swaps = bufferSwapCount();
    setScreenMode(320, 240, 0);
    EXPECT_EQ(bufferSwapCount() - swaps, 5u);
    EXPECT_EQ(screenWidthSetting, 320);
    EXPECT_EQ(screenHeightSetting, 240);
    int w = 0, h = 0;
    ASSERT_TRUE(getWindowSize(graphicsEngine->window, w, h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    expectBound();

    struct Bad {
        int32_t width, height;
    } bad[] = {{0, 240},       {320, 0},       {-640, 480},           {640, -1},
               {1 << 20, 480}, {640, 1 << 20}, {INT32_MIN, INT32_MIN}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(std::to_string(b.width) + " x " + std::to_string(b.height));
        swaps = bufferSwapCount();
        setScreenMode(b.width, b.height, 1);
        EXPECT_EQ(bufferSwapCount() - swaps, 5u);
        EXPECT_EQ(screenWidthSetting, 320);
        EXPECT_EQ(screenHeightSetting, 240);
        EXPECT_EQ(fullscreenSetting, 0);
        ASSERT_TRUE(getWindowSize(graphicsEngine->window, w, h));
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
    }
}

TEST_F(ScreenModeTest, DialogArgumentsAnswersAndTheWorkingDirectory) {
    DialogScript script;
    const fs::path before = fs::current_path();
    struct Case {
        int32_t open;
        std::string filter;
        std::string answer;
        DialogScript::Ending ending;
        std::string result;
        std::vector<std::string> arguments; // after "--file-selection"
    } cases[] = {
        {1,
         "Text|*.txt|All|*.*",
         "/games/caf\xc3\xa9/back\\slash 1.txt\n", // returned as it stands
         DialogScript::Ending::Exit0,
         "/games/caf\xc3\xa9/back\\slash 1.txt",
         {"--filename=" + before.string() + "/", "--file-filter=Text | *.[tT][xX][tT]",
          "--file-filter=All | *"}},
        {0,
         "Maps|*.map",
         "/m/x.map\n",
         DialogScript::Ending::Exit0,
         "/m/x.map",
         {"--save", "--confirm-overwrite", "--filename=" + before.string() + "/",
          "--file-filter=Maps | *.[mM][aA][pP]"}},
        {1,
         "Text|*.txt|",
         "/a\n",
         DialogScript::Ending::Exit1,
         "NO_FILE",
         {"--filename=" + before.string() + "/", "--file-filter=Text | *.[tT][xX][tT]"}},
        // A description without its pattern is dropped; so is what lies past the buffer.
        {1,
         "Text|*.txt|Orphan",
         "",
         DialogScript::Ending::Exit0,
         "NO_FILE",
         {"--filename=" + before.string() + "/", "--file-filter=Text | *.[tT][xX][tT]"}},
        {1,
         "A|*.a|" + std::string(2000, 'd') + "|*.b",
         "/a\n",
         DialogScript::Ending::Exit0,
         "/a",
         {"--filename=" + before.string() + "/", "--file-filter=A | *.[aA]"}},
        {1,
         "",
         "/a\n",
         DialogScript::Ending::Killed,
         "NO_FILE",
         {"--filename=" + before.string() + "/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.substr(0, 40));
        script.install("zenity", c.answer, c.ending);
        script.clearLog();
        unbind();
        const uint64_t swaps = bufferSwapCount();
        EXPECT_EQ(text(requestFileName(c.open, StringValue(c.filter.c_str()))), c.result);
        std::vector<std::string> expected = {"--file-selection"};
        expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(script.arguments(), expected);
        EXPECT_EQ(fs::current_path(), before);
        // Windowed: the window comes back framed and no frame is shown.
        EXPECT_EQ(bufferSwapCount(), swaps);
        EXPECT_TRUE(windowIsShown(graphicsEngine->window));
        EXPECT_TRUE(windowIsBordered(graphicsEngine->window));
        expectBound();
    }
}

TEST_F(ScreenModeTest, DialogInFullscreenModeRestoresItWithFiveFrames) {
    DialogScript script;
    script.install("zenity", "/f\n");
    fullscreenSetting = 1;
    unbind();
    const uint64_t swaps = bufferSwapCount();
    EXPECT_EQ(text(requestFileName(1, StringValue("All|*.*"))), "/f");
    EXPECT_EQ(bufferSwapCount() - swaps, 5u);
    EXPECT_EQ(fullscreenSetting, 1);
    expectBound();
}

TEST_F(ScreenModeTest, NobodyToAnswerStartsNoDialog) {
    DialogScript script;
    script.install("zenity", "/a\n");
    setenv("TINDREL_NONINTERACTIVE", "1", 1);
    EXPECT_EQ(text(requestFileName(1, StringValue("All|*.*"))), "NO_FILE");
    EXPECT_FALSE(script.started());
}

TEST_F(ScreenModeTest, ScreenSizeNotificationAndQuery) {
    notifyScreenSize(800, 600);
    EXPECT_EQ(desktopWidth, 800);
    EXPECT_EQ(desktopHeight, 600);
    EXPECT_EQ(graphicsEngine->windowWidth, 800);
    EXPECT_EQ(graphicsEngine->windowHeight, 600);
    std::ifstream in(errorLogPath(), std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("tdl_notify_screen_size 800x600\n"), std::string::npos);
    int32_t w = 0, h = 0;
    queryScreenSize(&w, nullptr);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 0);
    queryScreenSize(nullptr, &h);
    EXPECT_EQ(h, 600);
    queryScreenSize(nullptr, nullptr);
}

// On a real X server whose desktop is larger than the mode: fullscreen puts the window on the
// whole screen from its origin, so the pointer reads at the screen's own coordinates.
TEST(ScreenModeOnX, FullscreenInAModeSmallerThanTheDesktopCoversTheScreen) {
    if (!testing::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    testing::ScratchFolder scratch;
    // The child's own server is 1024 x 768.
    if (testing::ranInFreshProcess(testing::childRunOnXServer(scratch))) return;
    testing::XServerClient client;
    ASSERT_TRUE(client.addScreenMode(800, 600));
    testing::StartedEngine engine;
    ASSERT_TRUE(engine.start("small mode"));
    setScreenMode(800, 600, 1);
    ASSERT_EQ(graphicsEngine->fullscreen, 1);
    int screenWidth = 0, screenHeight = 0;
    ASSERT_TRUE(client.screenSize(screenWidth, screenHeight));
    EXPECT_EQ(screenWidth, 800);
    EXPECT_EQ(screenHeight, 600);
    ScreenRect onServer;
    ASSERT_TRUE(client.windowGeometry(mainWindow, onServer));
    EXPECT_EQ(onServer.x, 0);
    EXPECT_EQ(onServer.y, 0);
    EXPECT_EQ(onServer.width, 800);
    EXPECT_EQ(onServer.height, 600);

    ASSERT_TRUE(client.warpPointer(400, 300));
    int32_t x = 0, y = 0;
    ASSERT_TRUE(pointerPositionInWindow(mainWindow, x, y));
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 300);
    // The game's own reading follows the pointer's messages, which frames pump: it is read
    // until it moves (or for a generous number of frames).
    int32_t gameX = 0, gameY = 0, button1 = 0, button2 = 0;
    getMouseStateCommand(&gameX, &gameY, &button1, &button2);
    const int32_t startX = gameX, startY = gameY;
    for (int frame = 0; frame < 3000 && gameX == startX && gameY == startY; ++frame) {
        showScreen();
        getMouseStateCommand(&gameX, &gameY, &button1, &button2);
    }
    EXPECT_EQ(gameX, 400);
    EXPECT_EQ(gameY, 300);

    // Back to windowed mode: the desktop's mode returns, the window is centred on it.
    setScreenMode(640, 480, 0);
    EXPECT_EQ(graphicsEngine->fullscreen, 0);
    ASSERT_TRUE(client.screenSize(screenWidth, screenHeight));
    EXPECT_EQ(screenWidth, 1024);
    EXPECT_EQ(screenHeight, 768);
    ASSERT_TRUE(client.windowGeometry(mainWindow, onServer));
    EXPECT_EQ(onServer.x, 192);
    EXPECT_EQ(onServer.y, 144);
    EXPECT_EQ(onServer.width, 640);
    EXPECT_EQ(onServer.height, 480);
    engine.stop();
}

} // namespace
} // namespace tdl
