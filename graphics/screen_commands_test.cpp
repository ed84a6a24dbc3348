// Tests for the screen, viewport and timing commands: the virtual scale table, the viewport
// round trip under a virtual resolution, orientation clamping and screen-size reports, and
// the scaling's dependence on the screen drawing goes to.
#include "graphics/screen_commands.h"

#include <gtest/gtest.h>

#include "graphics/graphics_fixture_testlib.h"
#include "graphics/offscreen_screens.h"

namespace tdl {
namespace {

// Each row is the window size, the virtual size, then the expected scale and offsets. The scale is
// the smaller of W / w and H / h, stepped down: 2.5 gives 2, 3.125 gives 3, 1.6 gives 1.5, and
// 3840 / 300 = 12.8 against 2160 / 200 = 10.8 gives 10. The offsets centre the scaled screen, (800
// - 2 x 320) / 2 = 80. A window smaller than the virtual screen keeps 1.0 and gets negative
// offsets, (640 - 800) / 2 = -80.
TEST(ComputeVirtualScale, StepsTheFactorAndCentres) {
    struct Case {
        int32_t W, H;
        double w, h;
        float scale;
        int32_t ox, oy;
    } cases[] = {
        {1280, 960, 320, 240, 4.0f, 0, 0},    {800, 600, 320, 240, 2.0f, 80, 60},
        {1000, 750, 320, 240, 3.0f, 20, 15},  {640, 480, 400, 300, 1.5f, 20, 15},
        {3840, 2160, 320, 180, 12.0f, 0, 0},  {3840, 2160, 300, 200, 10.0f, 420, 80},
        {640, 480, 800, 600, 1.0f, -80, -60}, {2560, 1920, 320, 240, 8.0f, 0, 0},
    };
    for (const Case& c : cases) {
        const VirtualScale v = computeVirtualScale(c.W, c.H, c.w, c.h);
        EXPECT_EQ(v.scale, c.scale) << c.W << "x" << c.H << " " << c.w << "x" << c.h;
        EXPECT_EQ(v.offsetX, c.ox) << c.W << "x" << c.H << " " << c.w << "x" << c.h;
        EXPECT_EQ(v.offsetY, c.oy) << c.W << "x" << c.H << " " << c.w << "x" << c.h;
    }
}

// The first argument is the newer time. A repeated time, or an earlier one (90 after 100), gives
// 1.0 rather than 0 or -10, while a fraction such as 0.5 passes through unchanged.
TEST(LastFrameTime, DifferenceOrOne) {
    EXPECT_EQ(lastFrameTimeBetween(100.0, 100.0), 1.0);
    EXPECT_EQ(lastFrameTimeBetween(90.0, 100.0), 1.0);
    EXPECT_EQ(lastFrameTimeBetween(100.5, 100.0), 0.5);
    EXPECT_EQ(lastFrameTimeBetween(116.0, 100.0), 16.0);
    // The command reads the globals frameTime and previousFrameTime: equal values give 1.0, and
    // 520 after 500 gives 20.
    frameTime = previousFrameTime = 500.0;
    EXPECT_EQ(getLastFrameTimeCommand(), 1.0);
    frameTime = 520.0;
    EXPECT_EQ(getLastFrameTimeCommand(), 20.0);
}

class ScreenCommands : public testing::GraphicsObjectTest {
  protected:
    // Fixes a 1280 x 960 window with no logical size and points graphicsEngine at this object so
    // the commands reach it. It also clears the virtual-screen globals left by earlier tests, and
    // the zero viewport covers the whole screen.
    void SetUp() override {
        GraphicsObjectTest::SetUp();
        g->windowWidth = 1280;
        g->windowHeight = 960;
        g->logicalWidth = 0;
        g->logicalHeight = 0;
        graphicsEngine = g.get();
        resetVirtualScreenGlobals();
        setViewportCommand(0, 0, 0, 0);
    }
    // Frees the framebuffer of every off-screen screen and clears graphicsEngine, so no command
    // reaches this object after the test.
    void TearDown() override {
        for (int n = 0; n < OFFSCREEN_SCREEN_COUNT; ++n)
            destroyFramebuffer(g->screens[n]);
        resetVirtualScreenGlobals();
        graphicsEngine = nullptr;
    }
    void expectViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
        EXPECT_EQ(g->viewportX, x);
        EXPECT_EQ(g->viewportY, y);
        EXPECT_EQ(g->viewportWidth, w);
        EXPECT_EQ(g->viewportHeight, h);
    }
};

// At 1280 x 960, a 320 x 240 virtual screen scales by 4 with no offset. The screen size reports
// the virtual size, and (10, 20, 100, 50) becomes (40, 80, 400, 200) on the device while both
// getters divide it back.
TEST_F(ScreenCommands, ViewportRoundTripWithVirtualResolution) {
    setVirtualResolution(320, 240);
    EXPECT_EQ(virtualScreenScale, 4.0f);
    int32_t w = 0, h = 0;
    getScreenSizeIntCommand(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    setViewportCommand(0, 0, 0, 0);
    expectViewport(0, 0, 1280, 960);

    setViewportCommand(10, 20, 100, 50);
    expectViewport(40, 80, 400, 200);
    int32_t x = 0, y = 0;
    getViewportIntCommand(x, y, w, h);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    double dx, dy, dw, dh;
    getViewportCommand(dx, dy, dw, dh);
    EXPECT_DOUBLE_EQ(dx, 10.0);
    EXPECT_DOUBLE_EQ(dh, 50.0);
}

// 800 x 600 gives scale 2 and offsets (80, 60). The full viewport is 640 x 480 at the offset, and
// 10 x 10 at the origin becomes 20 x 20 there.
TEST_F(ScreenCommands, CentredVirtualScreenWithOffsets) {
    g->windowWidth = 800;
    g->windowHeight = 600;
    g->logicalWidth = 0;
    g->logicalHeight = 0;
    setViewportCommand(0, 0, 0, 0);
    setVirtualResolution(320, 240);
    EXPECT_EQ(virtualScreenScale, 2.0f);
    expectViewport(80, 60, 640, 480);
    setViewportCommand(0, 0, 10, 10);
    expectViewport(80, 60, 20, 20);
}

// Every positive call is fitted into the window, not into the virtual screen before it.
TEST_F(ScreenCommands, AVirtualResolutionIsTheSameWhateverCameBefore) {
    const struct {
        double firstW, firstH; // 0: no earlier call
        double w, h;
        float scale;
        int32_t offsetX, offsetY;
        GLint glViewport[4];
    } cases[] = {
        {0, 0, 400, 300, 1.5f, 20, 15, {20, 15, 600, 450}},
        {320, 240, 400, 300, 1.5f, 20, 15, {20, 15, 600, 450}},
        {800, 600, 300, 200, 2.0f, 20, 40, {20, 40, 600, 400}},
        {300, 200, 800, 600, 1.0f, -80, -60, {-80, -60, 800, 600}},
    };
    // Each case starts from the same 640 x 480 window. A first call of 320 x 240 would give 2.0 on
    // its own, yet 400 x 300 after it still gives 1.5.
    for (const auto& c : cases) {
        g->windowWidth = 640;
        g->windowHeight = 480;
        g->logicalWidth = 0;
        g->logicalHeight = 0;
        resetVirtualScreenGlobals();
        setViewportCommand(0, 0, 0, 0);
        if (c.firstW > 0) setVirtualResolution(c.firstW, c.firstH);
        setVirtualResolution(c.w, c.h);
        SCOPED_TRACE(std::to_string(c.firstW) + " then " + std::to_string(c.w));
        EXPECT_EQ(virtualScreenScale, c.scale);
        EXPECT_EQ(virtualScreenOffsetX, c.offsetX);
        EXPECT_EQ(virtualScreenOffsetY, c.offsetY);
        // The GL viewport itself must hold the offsets and the scaled size, 400 x 300 x 1.5 = 600
        // x 450.
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(viewport[i], c.glViewport[i]) << i;
        int32_t w = 0, h = 0;
        getScreenSizeIntCommand(w, h);
        EXPECT_EQ(w, static_cast<int32_t>(c.w));
        EXPECT_EQ(h, static_cast<int32_t>(c.h));
    }
}

// A zero width brings the screen size back to 1280 x 960, while the scale of 4.0 from the first
// call stays.
TEST_F(ScreenCommands, NonPositiveVirtualSizeRestoresTheWindowSizeButKeepsScaling) {
    setVirtualResolution(320, 240);
    setVirtualResolution(0, 240);
    int32_t w = 0, h = 0;
    getScreenSizeIntCommand(w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 960);
    EXPECT_EQ(virtualScreenScale, 4.0f);
}

// Orientation clamps into 0 to 3 (7 gives 3, -2 gives 0), and orientation 1 swaps the reported
// size to 480 x 640. The last call puts 0 back for later tests.
TEST_F(ScreenCommands, OrientationClampsAndTurnsTheScreenSize) {
    g->windowWidth = 640;
    g->windowHeight = 480;
    g->logicalWidth = 0;
    g->logicalHeight = 0;
    setViewportCommand(0, 0, 0, 0);
    setOrientationCommand(7);
    EXPECT_EQ(getOrientationCommand(), 3);
    setOrientationCommand(-2);
    EXPECT_EQ(getOrientationCommand(), 0);
    setOrientationCommand(1);
    double w = 0, h = 0;
    getScreenSizeCommand(w, h);
    EXPECT_EQ(w, 480.0);
    EXPECT_EQ(h, 640.0);
    setOrientationCommand(0);
}

// While currentScreen names an off-screen screen, the viewport is set unscaled. useScreenCommand
// records 40 or -1 and the scale of 4 stays in force. With no screen created, the free-screen
// search returns 31.
TEST_F(ScreenCommands, ScalingFollowsTheScreenDrawingGoesTo) {
    setVirtualResolution(320, 240);
    // A screen being drawn into (as its bind leaves it) turns the scaling off.
    g->currentScreen = 2;
    setViewportCommand(1, 2, 30, 20);
    expectViewport(1, 2, 30, 20);
    g->currentScreen = -1;

    // A screen number above 31 leaves drawing on the back buffer: scaling applies again.
    useScreenCommand(40);
    EXPECT_EQ(currentTargetScreen, 40);
    setViewportCommand(10, 20, 100, 50);
    expectViewport(40, 80, 400, 200);

    useScreenCommand(-1);
    EXPECT_EQ(currentTargetScreen, -1);
    setViewportCommand(10, 20, 100, 50);
    expectViewport(40, 80, 400, 200);
    EXPECT_EQ(findFreeScreenCommand(), 31);
}

} // namespace
} // namespace tdl
