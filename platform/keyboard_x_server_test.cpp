// The keyboard and typed characters on a real X server (the child's own Xvfb), with keys
// pressed through XTEST: every keycode of the server table read as the video layer names it,
// a key held or released while another window had the focus, and typed characters outside
// Windows-1252.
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
        if (!x.focusEngineWindow(window)) {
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

TEST_F(KeyboardOnXServer, EveryKeycodeOfTheServerTableReadsAsTheVideoLayerNamesIt) {
    if (!testing::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (testing::ranInFreshProcess(testing::childRunOnXServer(scratch))) return;
    ASSERT_TRUE(open());
    std::set<int> named;
    for (int keycode = 0; keycode < KEY_CODE_COUNT; ++keycode) {
        const int code = keyCodeForX11Keycode(keycode);
        if (code == 0) continue;
        EXPECT_TRUE(named.insert(code).second) << "code " << code << " twice";
        key(keycode, true);
        EXPECT_EQ(keysDown(), std::set<int>{code}) << "keycode " << keycode;
        key(keycode, false);
        EXPECT_EQ(keysDown(), std::set<int>{}) << "keycode " << keycode;
    }
    // The table names every key that has a code, but for keypad comma: the video layer names
    // the server's keycode of that key by its key symbol (keypad decimal point here).
    for (int scancode = 0; scancode < KEY_CODE_COUNT; ++scancode) {
        const int code = keyCodeForScancode(scancode);
        if (code == 0 || scancode == SDL_SCANCODE_KP_COMMA) continue;
        EXPECT_EQ(named.count(code), 1u) << "scancode " << scancode;
    }
    EXPECT_EQ(keyCodeForX11Keycode(-1), 0);
    EXPECT_EQ(keyCodeForX11Keycode(256), 0);
}

// The video layer forgets its keys when the focus leaves and, when it comes back, takes again
// only the modifiers the server holds.
TEST_F(KeyboardOnXServer, AKeyHeldWhileAnotherWindowHadTheFocusReadsDownUntilReleased) {
    if (!testing::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (testing::ranInFreshProcess(testing::childRunOnXServer(scratch))) return;
    ASSERT_TRUE(open());
    const unsigned long other = x.createWindow();
    const int d = x.keycodeOf("d");
    const int shift = x.keycodeOf("Shift_L");
    const int code = keyCodeForX11Keycode(d);
    ASSERT_EQ(code, 32);
    for (bool releasedAway : {false, true}) {
        SCOPED_TRACE(releasedAway ? "released while away" : "held through");
        key(d, true);
        EXPECT_EQ(keysDown(), std::set<int>{code});
        x.focus(other);
        // Until the video layer has taken the loss in (it waits a moment for another change).
        ASSERT_TRUE(testing::waitUntil([&] {
            pumpSystemEvents();
            return !windowHasKeyboardFocus(windowIdOf(window));
        }));
        if (releasedAway) key(d, false);
        key(shift, true); // pressed while away: the server holds it at the return
        x.focus(xWindow);
        const std::set<int> expected = releasedAway ? std::set<int>{42} : std::set<int>{code, 42};
        EXPECT_EQ(keysDown(), expected) << "first read with the focus back";
        // Once the video layer has the focus again too.
        ASSERT_TRUE(testing::waitUntil([&] {
            pumpSystemEvents();
            return SDL_GetKeyboardFocus() != nullptr;
        }));
        EXPECT_EQ(keysDown(), expected);
        key(shift, false);
        if (!releasedAway) {
            EXPECT_EQ(keysDown(), std::set<int>{code});
            key(d, false);
        }
        EXPECT_EQ(keysDown(), std::set<int>{});
        typedBytes(); // the messages of the round
    }
}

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
