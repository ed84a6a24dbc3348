// The keyboard and typed characters on a real X server (the child's own Xvfb), with keys
// pressed through XTEST: typed characters outside Windows-1252.
#include "platform/events.h"
#include "platform/keyboard.h"
#include "platform/window.h"
#include "platform/x_server_client_testlib.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tdl {
namespace {

using testing::XServerClient;

// A shown engine window with the server's input focus, and the test's own client.
class KeyboardOnXServer : public ::testing::Test {
  protected:
    // In the child: false (with a failure) when the window or the client cannot be had.
    bool open() {
        if (!initVideo()) {
            ADD_FAILURE() << videoFailureReason();
            return false;
        }
        window = createWindow("keys", 64, 48, PixelFormatRequest{});
        if (window == nullptr || !x.connected()) {
            ADD_FAILURE() << "no window or no X client";
            return false;
        }
        x.setAutoRepeat(false);
        showWindow(window);
        xWindow = testing::x11WindowOf(window);
        x.focus(xWindow);
        if (!testing::waitUntil([&] { return windowHasKeyboardFocus(windowIdOf(window)); })) {
            ADD_FAILURE() << "the window never had the focus";
            return false;
        }
        return true;
    }
    void TearDown() override {
        if (window != nullptr) destroyWindow(window);
    }
    std::set<int> keysDown() {
        uint8_t state[KEY_CODE_COUNT];
        readKeyboardState(state);
        std::set<int> down;
        for (int code = 0; code < KEY_CODE_COUNT; ++code)
            if (state[code] != 0) down.insert(code);
        return down;
    }
    // Presses or releases the key; on return its event waits for the engine.
    void key(int keycode, bool down) {
        x.pressKey(keycode, down);
        testing::syncVideoConnection(window);
    }
    // Takes every waiting message and gives the typed characters' bytes.
    std::string typedBytes() {
        std::string bytes;
        EngineMessage m;
        while (takeMessage(window, m))
            if (m.kind == MSG_CHAR) bytes += static_cast<char>(m.w);
        return bytes;
    }

    testing::ScratchFolder scratch;
    WindowHandle window = nullptr;
    XServerClient x;
    unsigned long xWindow = 0;
};

TEST_F(KeyboardOnXServer, TypedCharactersWindows1252LacksArriveAsQuestionMarks) {
    if (!testing::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (testing::ranInFreshProcess(testing::childRunOnXServer(scratch))) return;
    ASSERT_TRUE(open());
    const int keycode = x.unusedKeycode();
    ASSERT_NE(keycode, 0);
    typedBytes();
    struct Case {
        const char* keysym;
        const char* bytes;
    } cases[] = {
        {"a", "a"},
        {"EuroSign", "\x80"},
        {"Scaron", "\x8A"},
        {"adiaeresis", "\xE4"},
        {"ydiaeresis", "\xFF"},
        {"odoubleacute", "?"},
        {"Greek_OMEGA", "?"},
        {"U4E2D", "?"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(x.mapKeycode(keycode, c.keysym)) << c.keysym;
        key(keycode, true);
        key(keycode, false);
        EXPECT_EQ(typedBytes(), c.bytes) << c.keysym;
    }
}

} // namespace
} // namespace tdl
