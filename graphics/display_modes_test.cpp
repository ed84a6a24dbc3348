// Display modes: the call sequences against recording window services, and the real
// fullscreen failure path under a virtual X server.
#include "graphics/display_modes.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/display_window.h"
#include "graphics/gl_context_testlib.h"
#include "platform/x_server_client_testlib.h"
#include "testing/child_process.h"
#include "testing/scratch_folder.h"

namespace tdl {
namespace {

using testing::ScratchFolder;

// ---- Recording window services -------------------------------------------------------------

struct FakeDisplay {
    // Every service call the code under test makes, as the short text each fake records, kept in
    // call order; the tests compare the whole list with the expected one.
    std::vector<std::string> calls;
    std::vector<bool> fullscreenAnswers; // answer of each enterFullscreen call, in order
    // The depth getDesktopMode reports; an asked depth equal to it is sent to enterFullscreen as
    // 0, as the fullscreen test shows for 32.
    int desktopBits = 32;
    // Origin x, origin y, width and height; the 40 shows in every expected y, e.g. 40 + (1040 -
    // 480) / 2 = 320.
    ScreenRect workArea{0, 40, 1920, 1040};
    int bordersBeforeShow[2] = {0, 0}; // top, left; 0, 0 = not known
    // The borders once the window is shown; the left value also stands for bottom and right.
    int bordersAfterShow[2] = {0, 0};
    // Set by show and cleared by hide; it picks which of the two border pairs getBorders reports.
    bool shown = false;
    // The windows listWindows returns; those in hidden read as not shown, those in gone as no
    // longer live.
    std::vector<WindowHandle> windows;
    std::vector<WindowHandle> hidden;
    std::vector<WindowHandle> gone;
};
// The services are plain function pointers, so the lambdas cannot capture; they reach the current
// test's fake through this pointer, which SetUp sets and TearDown clears.
FakeDisplay* fake = nullptr;

// Handles are recorded only as present or null, so the expected lists do not depend on pointer
// values.
std::string str(WindowHandle w) {
    return w ? "w" : "null";
}
void record(const std::string& call) {
    fake->calls.push_back(call);
}

DisplayModeServices fakeServices() {
    DisplayModeServices s;
    // Each call records the asked mode and uses up the next queued answer; with none left the mode
    // is refused.
    s.enterFullscreen = [](WindowHandle, int w, int h, int bits) {
        record("fullscreen " + std::to_string(w) + "x" + std::to_string(h) + "x" +
               std::to_string(bits));
        if (fake->fullscreenAnswers.empty()) return false;
        const bool answer = fake->fullscreenAnswers.front();
        fake->fullscreenAnswers.erase(fake->fullscreenAnswers.begin());
        return answer;
    };
    s.leaveFullscreen = [](WindowHandle) { record("leave"); };
    s.getDesktopMode = [](int& w, int& h, int& bits) {
        w = 1920;
        h = 1080;
        bits = fake->desktopBits;
        return true;
    };
    s.getWorkArea = [](WindowHandle, ScreenRect& area) {
        area = fake->workArea;
        return true;
    };
    s.getBorders = [](WindowHandle, int& top, int& left, int& bottom, int& right) {
        // Zero top and left stand for borders the window manager has not told yet: the call then
        // fails, as it does before the window is shown.
        const int* b = fake->shown ? fake->bordersAfterShow : fake->bordersBeforeShow;
        top = b[0];
        left = b[1];
        bottom = right = b[1];
        return b[0] != 0 || b[1] != 0;
    };
    s.setBordered = [](WindowHandle, bool on) { record(on ? "framed" : "borderless"); };
    s.setAlwaysOnTop = [](WindowHandle, bool on) { record(on ? "topmost" : "not topmost"); };
    s.setSize = [](WindowHandle, int w, int h) {
        record("size " + std::to_string(w) + " " + std::to_string(h));
    };
    s.setPosition = [](WindowHandle, int x, int y) {
        record("position " + std::to_string(x) + " " + std::to_string(y));
    };
    s.show = [](WindowHandle) {
        fake->shown = true;
        record("show");
    };
    s.hide = [](WindowHandle) {
        fake->shown = false;
        record("hide");
    };
    s.alert = [](WindowHandle) { record("alert"); };
    s.sleep = [](int32_t ms) { record("sleep " + std::to_string(ms)); };
    // Copies at most capacity handles, so the 300-window case shows how many saveWindowPlacements
    // asks for.
    s.listWindows = [](WindowHandle* out, int capacity) {
        int n = 0;
        for (WindowHandle w : fake->windows)
            if (n < capacity) out[n++] = w;
        return n;
    };
    s.isLive = [](WindowHandle w) {
        for (WindowHandle g : fake->gone)
            if (g == w) return false;
        return true;
    };
    s.isShown = [](WindowHandle w) {
        for (WindowHandle h : fake->hidden)
            if (h == w) return false;
        return true;
    };
    s.getPlacement = [](WindowHandle w, WindowPlacement& p) {
        // The placement's x carries the handle's number, so each restore records which window it
        // went to, e.g. "placement 3".
        p = {static_cast<int>(reinterpret_cast<uintptr_t>(w)), 0, 100, 100, false, false};
        return true;
    };
    s.setPlacement = [](WindowHandle, const WindowPlacement& p) {
        record("placement " + std::to_string(p.x));
        return true;
    };
    // A null context is recorded as "none", which is how releasing the context from the window
    // shows up.
    s.makeCurrent = [](WindowHandle w, GlContextHandle c) {
        record("current " + str(w) + (c ? " context" : " none"));
        return true;
    };
    s.destroy = [](WindowHandle w) { record("destroy " + str(w)); };
    return s;
}

// Small integers serve as handles; the fakes only compare and print them, and never use them as
// windows.
WindowHandle fakeWindow(uintptr_t n) {
    return reinterpret_cast<WindowHandle>(n);
}

class DisplayModes : public ::testing::Test {
  protected:
    void SetUp() override {
        // A current GL context is needed, since the modes reset the viewport and the destroy test
        // creates and deletes textures.
        ASSERT_NE(testing::testGlContext().context, nullptr);
        fake = &display;
        displayModeServices = fakeServices();
        // The error log is written to the temporary folder, so log() reads what the code under
        // test wrote there.
        scratch.useAsTemporaryFolder();
        g = std::make_unique<OpenGLLumora>();
        g->window = fakeWindow(0x10);
        // 640 x 480 is the size every expected size and position below starts from.
        g->windowWidth = 640;
        g->windowHeight = 480;
    }
    void TearDown() override {
        g->window = nullptr; // the fake window is nothing the destructor could destroy
        g.reset();
        // The services and the saved placement count are globals, so they are put back for the
        // tests that follow.
        displayModeServices = platformDisplayModeServices();
        fake = nullptr;
        savedWindowPlacementCount = 0;
    }
    std::string log() const { return scratch.read("ErrorLog.txt"); }

    FakeDisplay display;
    ScratchFolder scratch;
    std::unique_ptr<OpenGLLumora> g;
};

using Calls = std::vector<std::string>;

// Each case: work area, W x H, top and left borders, then the expected client corner. Second case:
// the frame goes to (640, 40 + 280) and the client area sits the borders further in, at (642,
// 344). Fourth: (600 - 900) / 2 = -150 would lift the frame above the area, so it starts at 30 and
// the client at 50. Fifth: (800 - 1001) / 2 truncates to -100.
TEST(WindowedPosition, CentresOnTheWorkAreaWithItsOrigin) {
    struct Case {
        ScreenRect area;
        int W, H, top, left;
        int x, y;
    } cases[] = {
        {{0, 0, 1920, 1040}, 640, 480, 0, 0, 640, 280},     // the frame moves by (640, 280)
        {{0, 40, 1920, 1040}, 640, 480, 24, 2, 642, 344},   // origin and borders count
        {{1920, 0, 1280, 1024}, 640, 480, 0, 0, 2240, 272}, // a second display
        {{0, 30, 800, 600}, 800, 900, 20, 1, 1, 50},        // too tall: the title bar stays on top
        {{0, 0, 800, 600}, 1001, 600, 0, 0, -100, 0},
    };
    for (const Case& c : cases) {
        const WindowedPosition p = windowedPositionFor(c.area, c.W, c.H, c.top, c.left);
        EXPECT_EQ(p.x, c.x) << c.W << "x" << c.H;
        EXPECT_EQ(p.y, c.y) << c.W << "x" << c.H;
    }
    const WindowedPosition extreme = windowedPositionFor(
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_EQ(extreme.x, INT32_MAX);
}

// Before showing the borders are unknown, so the frame goes to (640, 320); once shown, the window
// manager's 24 and 2 move it again to (642, 344).
TEST_F(DisplayModes, WindowedFramesCentresAndShows) {
    display.bordersAfterShow[0] = 24; // the window manager tells the frame once shown
    display.bordersAfterShow[1] = 2;
    EXPECT_EQ(enterWindowedMode(*g), 1);
    EXPECT_EQ(display.calls, (Calls{"framed", "not topmost", "size 640 480", "position 640 320",
                                    "show", "position 642 344"}));
    EXPECT_EQ(g->fullscreen, 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
}

// The desktop is 32 bits deep, so 0 and 32 both ask for the mode with no depth; only 16 is sent.
TEST_F(DisplayModes, FullscreenSendsADepthOnlyWhenItDiffers) {
    struct Case {
        int32_t bits;
        Calls first;
    } cases[] = {
        {0, {"fullscreen 640x480x0"}},
        {32, {"fullscreen 640x480x0"}}, // the desktop's depth is not sent
        {16, {"fullscreen 640x480x16"}},
    };
    for (const Case& c : cases) {
        display.calls.clear();
        display.fullscreenAnswers = {true};
        g->bitsPerPixel = c.bits;
        EXPECT_EQ(enterFullscreenMode(*g), 1);
        EXPECT_EQ(display.calls, (Calls{c.first[0], "borderless", "show", "topmost"})) << c.bits;
        EXPECT_EQ(g->fullscreen, 1);
    }
    // A refused depth is dropped for the second attempt.
    display.calls.clear();
    // The first attempt, with the 16 left from the cases above, is refused; the retry drops the
    // depth, succeeds and logs nothing.
    display.fullscreenAnswers = {false, true};
    g->fullscreen = 0;
    EXPECT_EQ(enterFullscreenMode(*g), 1);
    EXPECT_EQ(display.calls[0], "fullscreen 640x480x16");
    EXPECT_EQ(display.calls[1], "fullscreen 640x480x0");
    EXPECT_EQ(log(), "");
}

TEST_F(DisplayModes, NoFullscreenModeBeepsLogsAndStaysWindowed) {
    // With no depth set both attempts still run before the alert and the windowed fallback; no
    // second position follows the show, since the borders stay unknown.
    display.fullscreenAnswers = {false, false};
    EXPECT_EQ(enterFullscreenMode(*g), 0);
    EXPECT_EQ(display.calls,
              (Calls{"fullscreen 640x480x0", "fullscreen 640x480x0", "alert", "framed",
                     "not topmost", "size 640 480", "position 640 320", "show"}));
    EXPECT_EQ(g->fullscreen, 0);
    EXPECT_EQ(log(), "No Fullscreen Mode available\n");
}

TEST_F(DisplayModes, ApplyScreenMode) {
    // Keep everything and go fullscreen.
    g->bitsPerPixel = 32;
    g->logicalWidth = 320;
    display.fullscreenAnswers = {true};
    // Zero width, height and depth keep 640 x 480 x 32; the windowed mode is entered first, then
    // fullscreen.
    EXPECT_EQ(applyScreenMode(*g, 0, 0, 0, 1), 1);
    EXPECT_EQ(display.calls,
              (Calls{"framed", "not topmost", "size 640 480", "position 640 320", "show",
                     "fullscreen 640x480x0", "borderless", "show", "topmost"}));
    EXPECT_EQ(g->bitsPerPixel, 32);
    EXPECT_EQ(g->logicalWidth, 640); // taken afresh from the window
    // Back to a new windowed size: the desktop mode returns and the wait happens once.
    display.calls.clear();
    // Leaving fullscreen brings the leave and its 500 ms wait; the windowed sequence then appears
    // twice, centred at ((1920 - 800) / 2, 40 + (1040 - 600) / 2) = (560, 260), the second without
    // a leave since fullscreen is already 0.
    EXPECT_EQ(applyScreenMode(*g, 800, 600, 16, 0), 1);
    EXPECT_EQ(display.calls, (Calls{"leave", "sleep 500", "framed", "not topmost", "size 800 600",
                                    "position 560 260", "show", "framed", "not topmost",
                                    "size 800 600", "position 560 260", "show"}));
    EXPECT_EQ(g->windowWidth, 800);
    EXPECT_EQ(g->bitsPerPixel, 16);
    EXPECT_EQ(g->fullscreen, 0);
    EXPECT_EQ(g->logicalHeight, 600);
}

TEST_F(DisplayModes, HideForDialogLeavesFullscreenHidden) {
    g->window = testing::testGlContext().window; // the message pump needs a real window
    g->fullscreen = 1;
    EXPECT_EQ(hideWindowForDialog(*g), 1);
    // Unlike the windowed and destroy paths, no wait follows the leave here.
    EXPECT_EQ(display.calls, (Calls{"leave", "borderless", "not topmost", "hide"}));
    EXPECT_EQ(g->fullscreen, 0);
}

TEST_F(DisplayModes, DestroyLeavesFullscreenWithoutShowing) {
    GLuint names[3];
    glGenTextures(3, names);
    for (GLuint name : names)
        glBindTexture(GL_TEXTURE_2D, name); // a bound name is a texture
    // A sprite and a two-tile background hold the three textures, so each deletion shows in
    // glIsTexture afterwards.
    g->sprites[12].tex = names[0];
    g->sprites[12].w = 8;
    g->sprites[65536].w = 5; // the record past the user ids is not touched
    g->backgrounds[2].columns = 1;
    g->backgrounds[2].rows = 2;
    g->backgrounds[2].tex[0] = names[1];
    g->backgrounds[2].tex[1] = names[2];
    g->fullscreen = 1;
    EXPECT_EQ(destroyDisplayWindow(*g), 0);
    // Leaving fullscreen still waits but nothing is shown; the context is released from the window
    // before the window goes.
    EXPECT_EQ(display.calls, (Calls{"leave", "sleep 500", "current w none", "destroy w"}));
    EXPECT_EQ(g->window, nullptr);
    EXPECT_EQ(g->windowWidth, 0);
    EXPECT_EQ(g->windowHeight, 0);
    EXPECT_EQ(g->fullscreen, 0);
    EXPECT_EQ(g->sprites[12].tex, 0u);
    EXPECT_EQ(g->sprites[12].w, 0);
    // An emptied sprite's texture width reads -1.
    EXPECT_EQ(g->sprites[12].texW, -1);
    EXPECT_EQ(g->sprites[65536].w, 5);
    EXPECT_EQ(g->backgrounds[2].columns, 0);
    for (GLuint name : names)
        EXPECT_FALSE(glIsTexture(name)) << name;
    // Without a window nothing is left to destroy.
    display.calls.clear();
    // g->window is null after the first call, so the second makes no service call.
    destroyDisplayWindow(*g);
    EXPECT_TRUE(display.calls.empty());
}

TEST_F(DisplayModes, ScreenSize) {
    g->logicalWidth = 1;
    g->logicalHeight = 0;
    setScreenSize(*g, 320, 200);
    EXPECT_EQ(g->windowWidth, 320);
    EXPECT_EQ(g->viewportWidth, 320);
    EXPECT_EQ(g->viewportHeight, 200);
}

TEST_F(DisplayModes, PlacementList) {
    // With nothing saved, only the wait between the two passes is seen.
    restoreWindowPlacementsTwice(); // the empty list only waits
    EXPECT_EQ(display.calls, (Calls{"sleep 500"}));
    display.windows = {fakeWindow(1), fakeWindow(2), fakeWindow(3)};
    display.hidden = {fakeWindow(2)};
    // Window 2 is hidden, so only windows 1 and 3 are saved.
    saveWindowPlacements();
    EXPECT_EQ(savedWindowPlacementCount, 2);
    display.gone = {fakeWindow(1)};
    display.calls.clear();
    // Window 1 no longer lives, so only window 3 gets its placement back.
    restoreWindowPlacements();
    EXPECT_EQ(display.calls, (Calls{"placement 3"}));
    // At most 256 are kept.
    display.windows.clear();
    display.hidden.clear();
    // 300 visible windows are more than the list can keep.
    for (uintptr_t i = 1; i <= 300; ++i)
        display.windows.push_back(fakeWindow(i));
    saveWindowPlacements();
    EXPECT_EQ(savedWindowPlacementCount, MAX_SAVED_WINDOW_PLACEMENTS);
}

// ---- The real display under a virtual X server ---------------------------------------------

constexpr int XVFB_WIDTH = 1280, XVFB_HEIGHT = 1024;

// Runs in a child with its own X display (see FullscreenFailureOnARealDisplay).
TEST(DisplayModesOnX, DISABLED_Child) {
    auto g = std::make_unique<OpenGLLumora>();
    // The engine object is reachable through graphicsEngine for as long as the child uses it.
    graphicsEngine = g.get();
    // The real video layer on the child's own X display, with depth 0 so the desktop's is taken.
    ASSERT_EQ(createDisplay(*g, nullptr, 640, 480, 0, 60, 0), 1);
    // The virtual screen has one mode, its own size: 640 x 480 must fail, however the video
    // layer reports its switch, and leave a framed window of the asked size.
    EXPECT_EQ(enterFullscreenMode(*g), 0);
    EXPECT_EQ(g->fullscreen, 0);
    EXPECT_FALSE(windowIsFullscreen(g->window));
    EXPECT_TRUE(windowIsShown(g->window));
    EXPECT_TRUE(windowIsBordered(g->window));
    int w = 0, h = 0;
    getWindowSize(g->window, w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // The screen's own size is a mode that exists.
    EXPECT_EQ(applyScreenMode(*g, XVFB_WIDTH, XVFB_HEIGHT, 0, 1), 1);
    EXPECT_TRUE(windowIsFullscreen(g->window));
    EXPECT_EQ(g->fullscreen, 1);
    EXPECT_EQ(applyScreenMode(*g, 640, 480, 0, 0), 1);
    EXPECT_FALSE(windowIsFullscreen(g->window));
    getWindowSize(g->window, w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    applyScreenMode(*g, XVFB_WIDTH, XVFB_HEIGHT, 0, 1);
    // release hands ownership to deleteOpenGLLumora, so the unique_ptr does not delete the object
    // a second time.
    deleteOpenGLLumora(g.release());
    graphicsEngine = nullptr;
}

TEST(DisplayModesOnX, FullscreenFailureOnARealDisplay) {
    if (!testing::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    ScratchFolder scratch;
    // The child runs this binary's disabled test on its own virtual X server of the size set
    // below.
    testing::ChildTestRun run = testing::childRunOnXServer(scratch);
    run.filter = "DisplayModesOnX.DISABLED_Child";
    run.xvfbWidth = XVFB_WIDTH;
    run.xvfbHeight = XVFB_HEIGHT;
    // TMPDIR points the child's temporary folder, and with it the error log read below, at the
    // scratch folder.
    run.environment.push_back("TMPDIR=" + scratch.path());
    EXPECT_EQ(testing::runChildTests(run), 0) << "the child's checks failed (see its output above)";
    const std::string log = scratch.read("ErrorLog.txt");
    // The child's refused 640 x 480 switch must have left its log line.
    EXPECT_NE(log.find("No Fullscreen Mode available\n"), std::string::npos) << log;
}

} // namespace
} // namespace tdl
