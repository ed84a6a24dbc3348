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

#include "frame/started_engine_testlib.h"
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

} // namespace
} // namespace tdl
