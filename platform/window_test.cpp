// Window, GL and message-box services on SDL's offscreen driver.
#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/events.h"
#include "platform/gl.h"
#include "platform/keyboard.h"
#include "platform/message_box.h"
#include "platform/x_server_client_testlib.h"
#include "testing/child_process.h"
#include "testing/scratch_folder.h"

namespace tdl {
namespace {

TEST(WindowService, WindowsAreHiddenWithTheAskedClientSize) {
    ASSERT_TRUE(initVideo());
    WindowHandle w = createWindow("T\xFCtel", 200, 100, PixelFormatRequest{});
    ASSERT_NE(w, nullptr);
    int width = 0, height = 0;
    EXPECT_TRUE(getWindowSize(w, width, height));
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
    SDL_Window* sdl = SDL_GetWindowFromID(windowIdOf(w));
    ASSERT_NE(sdl, nullptr);
    EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "T\xC3\xBCtel");
    EXPECT_EQ(windowFromId(windowIdOf(w)), w);
    setWindowTitle(w, "pause \x80");
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "pause \xE2\x82\xAC");
    const uint32_t id = windowIdOf(w);
    destroyWindow(w);
    EXPECT_EQ(windowFromId(id), nullptr);
    EXPECT_FALSE(getWindowSize(nullptr, width, height));
    EXPECT_EQ(width, 0);
}

// For a test on a real display: true in the test's own process, which has run it again in a
// child under an X server of its own (testing::ranInFreshProcess); false in that child.
bool ranUnderItsOwnXServer() {
    testing::ScratchFolder scratch;
    return testing::ranInFreshProcess(testing::childRunOnXServer(scratch));
}

// The X server's own record of the window's class, as xprop reads it, and its focus.
TEST(WindowService, OnARealDisplayTheClassIsTindrelAndAShownWindowHasTheFocus) {
    if (!testing::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (access("/usr/bin/xprop", X_OK) != 0) GTEST_SKIP() << "xprop is not installed";
    if (ranUnderItsOwnXServer()) return;
    ASSERT_TRUE(initVideo()) << videoFailureReason();
    const std::string title = "class probe " + std::to_string(getpid());
    WindowHandle w = createWindow(title.c_str(), 64, 48, PixelFormatRequest{});
    ASSERT_NE(w, nullptr);
    const std::string command = "xprop -name '" + title + "' WM_CLASS";
    FILE* xprop = popen(command.c_str(), "r");
    ASSERT_NE(xprop, nullptr);
    std::string answer;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, xprop) != nullptr)
        answer += buffer;
    EXPECT_EQ(pclose(xprop), 0) << answer;
    EXPECT_EQ(answer, "WM_CLASS(STRING) = \"Tindrel\", \"Tindrel\"\n");
    // The server gives the shown window the focus; the keyboard service sees it at once,
    // before any event is pumped.
    EXPECT_FALSE(windowHasKeyboardFocus(windowIdOf(w)));
    showWindow(w);
    EXPECT_TRUE(windowHasKeyboardFocus(windowIdOf(w)));
    destroyWindow(w);
}

// Another client destroys a shown window: the window is lost, its queue gets one close
// message, and nothing done to it afterwards makes a request on it (the video layer would
// wait for ever on some of them, and Xlib's default error handler would end the process).
TEST(WindowService, OnARealDisplayAWindowDestroyedByAnotherClientIsLostAndClosed) {
    if (!testing::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (ranUnderItsOwnXServer()) return;
    ASSERT_TRUE(initVideo()) << videoFailureReason();
    WindowHandle w = createWindow("lost", 64, 48, PixelFormatRequest{});
    ASSERT_NE(w, nullptr);
    GlContextHandle context = createGlContext(w);
    ASSERT_NE(context, nullptr);
    showWindow(w);
    EXPECT_FALSE(windowIsLost(w));
    ASSERT_TRUE(testing::XServerClient().destroyWindow(w));
    // The server has sent the window's unmap and destroy events; the next reads find them.
    int closes = 0;
    EngineMessage message;
    for (int read = 0; read < 4000 && closes == 0; ++read) {
        while (takeMessage(w, message))
            closes += message.kind == MSG_CLOSE ? 1 : 0;
        if (closes == 0) SDL_Delay(5);
    }
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(windowIsLost(w));

    showWindow(w);
    focusWindow(w);
    setWindowBordered(w, false);
    setWindowBordered(w, true);
    setWindowSize(w, 80, 60);
    setWindowPosition(w, 5, 5);
    setWindowAlwaysOnTop(w, true);
    setWindowTitle(w, "gone");
    EXPECT_FALSE(enterFullscreenDisplayMode(w, 1024, 768, 0));
    leaveFullscreenDisplayMode(w);
    hideWindow(w);
    const uint64_t swaps = bufferSwapCount();
    swapWindowBuffers(w);
    EXPECT_EQ(bufferSwapCount(), swaps);
    EXPECT_FALSE(makeGlContextCurrent(w, context));
    while (takeMessage(w, message))
        closes += message.kind == MSG_CLOSE ? 1 : 0;
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(makeGlContextCurrent(w, nullptr));
    deleteGlContext(context);
    destroyWindow(w);
    // The errors of the teardown's requests on the dead window arrive later; they end
    // nothing, and a new window works.
    WindowHandle next = createWindow("next", 32, 32, PixelFormatRequest{});
    ASSERT_NE(next, nullptr);
    showWindow(next);
    EXPECT_FALSE(windowIsLost(next));
    while (takeMessage(next, message))
        EXPECT_NE(message.kind, MSG_CLOSE);
    destroyWindow(next);
}

TEST(WindowService, DesktopMode) {
    int width = 0, height = 0, bits = 0;
    ASSERT_TRUE(getDesktopMode(width, height, bits));
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_EQ(bits, 32); // four bytes a pixel counts as 32, as Windows does
}

TEST(GlService, ContextsAndFormatProbes) {
    ASSERT_TRUE(initVideo());
    WindowHandle w = createWindow("gl", 32, 32, PixelFormatRequest{});
    ASSERT_NE(w, nullptr);
    GlContextHandle c = createGlContext(w);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(makeGlContextCurrent(w, c));
    PixelFormatRequest multi;
    multi.samples = 2;
    EXPECT_TRUE(pixelFormatWorks(multi));
    EXPECT_EQ(SDL_GL_GetCurrentContext(), c); // the probe gives the context back
    multi.samples = 1024;
    EXPECT_FALSE(pixelFormatWorks(multi));
    EXPECT_EQ(SDL_GL_GetCurrentContext(), c);
    EXPECT_NE(lookupGlFunction("glActiveTextureARB"), nullptr);
    EXPECT_TRUE(makeGlContextCurrent(w, nullptr));
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    deleteGlContext(c);
    destroyWindow(w);
}

TEST(GlService, SoftwareRendererNames) {
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 Software Rasterizer", true},
        {"AMD Radeon RX 6600 (radeonsi, navi23)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"my llvmpipe", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rendererIsSoftware(c.renderer), c.software) << (c.renderer ? c.renderer : "null");
}

TEST(MessageBoxService, NeverWaitsWhereNobodyCanAnswer) {
    ASSERT_TRUE(initVideo());
    EXPECT_FALSE(displayIsInteractive()); // the tests run non-interactive on the offscreen driver
    EXPECT_FALSE(showMessageBox("caption", "text", MESSAGE_BOX_WARNING));
    testing::ScopedEnvironmentVariable interactive("TINDREL_NONINTERACTIVE", "0");
    EXPECT_FALSE(displayIsInteractive()); // the offscreen driver has no person either
}

} // namespace
} // namespace tdl
