// The window procedure: activation pauses and resumes and marks the title; close ends the run.
#include "frame/window_proc.h"

#include <gtest/gtest.h>

#include <memory>

#include "frame/settings.h"
#include "frame/startup.h"
#include "graphics/graphics_object.h"
#include "runtime/sub_calls.h"

namespace tdl {
namespace {

class WindowProc : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(initVideo());
        g = std::make_unique<OpenGLLumora>();
        g->window = createWindow("start", 32, 32, PixelFormatRequest{});
        ASSERT_NE(g->window, nullptr);
        graphicsEngine = g.get();
        getWindowCaption() = StringValue("Game \xE9");
        autoPauseEnabled = 1;
        isPaused = 0;
    }
    void TearDown() override {
        destroyWindow(g->window);
        g->window = nullptr;
        graphicsEngine = nullptr;
        debugModeSetting = 0;
    }
    std::unique_ptr<OpenGLLumora> g;
};

TEST_F(WindowProc, ActivationPausesAndMarksTheTitle) {
    windowProc({MSG_ACTIVATE, 0, 0});
    EXPECT_EQ(isPaused, 1);
    EXPECT_EQ(getWindowTitle(g->window), "Game \xE9 <pause>");
    windowProc({MSG_ACTIVATE, 1, 0});
    EXPECT_EQ(isPaused, 0);
    EXPECT_EQ(getWindowTitle(g->window), "Game \xE9");
    autoPauseEnabled = 0;  // not paused: the plain caption
    windowProc({MSG_ACTIVATE, 0, 0});
    EXPECT_EQ(isPaused, 0);
    EXPECT_EQ(getWindowTitle(g->window), "Game \xE9");
}

TEST_F(WindowProc, DebugModeLeavesActivationAlone) {
    debugModeSetting = 1;
    windowProc({MSG_ACTIVATE, 0, 0});
    EXPECT_EQ(isPaused, 0);
    EXPECT_EQ(getWindowTitle(g->window), "start");
    windowProc({MSG_MOUSEMOVE, 0, 0});  // other messages change nothing here
    EXPECT_EQ(getWindowTitle(g->window), "start");
}

TEST_F(WindowProc, CloseEndsTheRun) {
    EXPECT_EXIT(windowProc({MSG_CLOSE, 0, 0}), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tdl
