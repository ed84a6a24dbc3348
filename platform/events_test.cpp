// Event service: SDL events pushed into the real queue come out as engine messages; touch
// contacts and the mouse in pointer mode as pointer messages with what they tell of the
// pointer; the default handling and the quit request.
#include "platform/events.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "platform/dynlib.h"
#include "platform/gl.h"
#include "platform/typed_input_testlib.h"
#include "platform/window.h"

namespace tdl {
namespace {

class Events : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(initVideo());
        window = createWindow("events", 64, 48, PixelFormatRequest{});
        ASSERT_NE(window, nullptr);
        id = windowIdOf(window);
        EngineMessage m;
        while (takeMessage(window, m)) {
        }
    }
    void TearDown() override { destroyWindow(window); }

    void pushKey(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod, bool down,
                 bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = id;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    void pushText(const char* utf8) { testing::pushTypedText(window, utf8); }
    void pushWindowEvent(uint8_t event, uint32_t windowId) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = windowId;
        e.window.event = event;
        SDL_PushEvent(&e);
    }
    std::vector<EngineMessage> takeAll() {
        std::vector<EngineMessage> out;
        EngineMessage m;
        while (takeMessage(window, m))
            out.push_back(m);
        return out;
    }

    WindowHandle window = nullptr;
    uint32_t id = 0;
};

TEST_F(Events, KeysGiveKeyMessagesAndControlCharactersOnce) {
    pushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, true);
    pushText("\r"); // a control byte in typed text must not double the synthesized one
    pushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, false);
    pushKey(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, true, true);
    pushKey(SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT, true);
    pushKey(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, true);
    const std::vector<EngineMessage> m = takeAll();
    ASSERT_EQ(m.size(), 8u);
    EXPECT_EQ(m[0].kind, MSG_KEYDOWN);
    EXPECT_EQ(m[0].w, 0x0Du);
    EXPECT_EQ((m[0].l >> 16) & 0xFF, 28); // set-1 scan code of Return
    EXPECT_EQ(m[1].kind, MSG_CHAR);
    EXPECT_EQ(m[1].w, 13u);
    EXPECT_EQ(m[2].kind, MSG_KEYUP);
    EXPECT_NE(m[2].l & (int64_t{1} << 31), 0);
    EXPECT_EQ(m[3].kind, MSG_KEYDOWN);
    EXPECT_EQ(m[3].w, static_cast<uint64_t>('C'));
    EXPECT_NE(m[3].l & (int64_t{1} << 30), 0); // a repeat
    EXPECT_EQ(m[4].kind, MSG_CHAR);
    EXPECT_EQ(m[4].w, 3u);                // Ctrl+C
    EXPECT_EQ(m[5].kind, MSG_SYSKEYDOWN); // Alt+F4: no character
    EXPECT_EQ(m[5].w, 0x73u);
    EXPECT_EQ(m[6].kind, MSG_KEYDOWN);
    EXPECT_NE(m[6].l & (int64_t{1} << 24), 0); // keypad Enter is an extended key
    EXPECT_EQ(m[7].kind, MSG_CHAR);
    EXPECT_EQ(m[7].w, 13u);
}

TEST_F(Events, TypedTextBecomesWindows1252Bytes) {
    pushText("a\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD"); // a, e-acute, euro sign, a CJK character
    const std::vector<EngineMessage> m = takeAll();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].w, static_cast<uint64_t>('a'));
    EXPECT_EQ(m[1].w, 0xE9u);
    EXPECT_EQ(m[2].w, 0x80u);
    EXPECT_EQ(m[3].w, static_cast<uint64_t>('?')); // the code page's default character
}

TEST_F(Events, PeekLeavesTakeRemovesAndOtherWindowsWait) {
    WindowHandle other = createWindow("other", 16, 16, PixelFormatRequest{});
    ASSERT_NE(other, nullptr);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, windowIdOf(other));
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, id);
    EngineMessage m;
    ASSERT_TRUE(peekMessage(window, m));
    EXPECT_EQ(m.kind, MSG_ACTIVATE);
    EXPECT_EQ(m.w, 1u);
    ASSERT_TRUE(peekMessage(window, m)); // still there
    ASSERT_TRUE(takeMessage(window, m));
    EXPECT_FALSE(takeMessage(window, m));
    ASSERT_TRUE(takeMessage(other, m)); // the other window's message waited for it
    EXPECT_EQ(m.w, 0u);
    destroyWindow(other);
    EXPECT_FALSE(peekMessage(nullptr, m));
}

TEST_F(Events, CloseAndQuitSignals) {
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE, id);
    EngineMessage m;
    ASSERT_TRUE(takeMessage(window, m));
    EXPECT_EQ(m.kind, MSG_CLOSE);
    std::raise(SIGTERM); // the handler turns it into a close, the process lives on
    ASSERT_TRUE(takeMessage(window, m));
    EXPECT_EQ(m.kind, MSG_CLOSE);
    EXPECT_FALSE(takeMessage(window, m));
}

TEST_F(Events, DeviceEventsAreKeptApart) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    e.wheel.y = -2;
    SDL_PushEvent(&e);
    EngineMessage m;
    ASSERT_TRUE(takeMessage(window, m));
    EXPECT_EQ(m.kind, MSG_MOUSEWHEEL);
    EXPECT_EQ(static_cast<int16_t>(m.w >> 16), -240);
    DeviceEvent d;
    ASSERT_TRUE(takeDeviceEvent(d));
    EXPECT_EQ(d.kind, DEVICE_MOUSE_WHEEL);
    EXPECT_EQ(d.b, -2);
    EXPECT_FALSE(takeDeviceEvent(d));
}

void pushFinger(uint32_t windowId, uint32_t type, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.windowID = windowId;
    e.tfinger.touchId = 5;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
}

TEST_F(Events, TouchContactsGetTheirOwnPointerIdsAndPositions) {
    // Fingers 0 and 0x10000 share a low word: each still gets its own non-zero id.
    pushFinger(id, SDL_FINGERDOWN, 0, 0.5f, 0.25f);
    pushFinger(id, SDL_FINGERDOWN, 0x10000, 0.0f, 0.0f);
    pushFinger(id, SDL_FINGERMOTION, 0, 0.25f, 0.5f);
    pushFinger(id, SDL_FINGERUP, 0, 0.25f, 0.5f);
    EngineMessage m[4];
    for (EngineMessage& each : m)
        ASSERT_TRUE(takeMessage(window, each));
    EXPECT_EQ(m[0].kind, MSG_POINTERDOWN);
    EXPECT_EQ(m[1].kind, MSG_POINTERDOWN);
    EXPECT_EQ(m[2].kind, MSG_POINTERUPDATE);
    EXPECT_EQ(m[3].kind, MSG_POINTERUP);
    const uint64_t first = m[0].w, second = m[1].w;
    EXPECT_GE(first, 2u); // 1 is the mouse
    EXPECT_GE(second, 2u);
    EXPECT_NE(first, second);
    EXPECT_EQ(m[2].w, first);
    EXPECT_EQ(m[3].w, first);
    EXPECT_EQ(m[0].l, 32 | (12 << 16)); // client pixels of the 64 x 48 window
    // What the system tells of each pointer: its last taken message, in desktop pixels.
    int32_t left = 0, top = 0;
    ASSERT_TRUE(clientToScreen(window, left, top));
    PointerTouchInfo info;
    ASSERT_EQ(getPointerTouchInfo(static_cast<uint32_t>(first), &info), 1);
    EXPECT_EQ(info.screenX, left + 16);
    EXPECT_EQ(info.screenY, top + 24);
    EXPECT_EQ(info.down, 0);
    ASSERT_EQ(getPointerTouchInfo(static_cast<uint32_t>(second), &info), 1);
    EXPECT_EQ(info.down, 1);
    EXPECT_EQ(getPointerTouchInfo(0xFFFF0, &info), 0);
    EXPECT_EQ(info.pointerId, 0u);
    // A new contact never reuses an id that is still down.
    pushFinger(id, SDL_FINGERDOWN, 0, 0.0f, 0.0f);
    EngineMessage again;
    ASSERT_TRUE(takeMessage(window, again));
    EXPECT_NE(again.w, second);
    pushFinger(id, SDL_FINGERUP, 0, 0.0f, 0.0f);
    pushFinger(id, SDL_FINGERUP, 0x10000, 0.0f, 0.0f);
    takeAll();
}

TEST_F(Events, MouseSendsPointerMessagesOnlyInPointerMode) {
    auto pushButton = [this](uint8_t button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = id;
        e.button.button = button;
        e.button.x = 3;
        e.button.y = 4;
        SDL_PushEvent(&e);
    };
    auto pushMotion = [this] {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = id;
        e.motion.x = 7;
        e.motion.y = 9;
        SDL_PushEvent(&e);
    };
    ASSERT_FALSE(mouseIsPointer());
    pushMotion();
    std::vector<EngineMessage> m = takeAll();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].kind, MSG_MOUSEMOVE);

    EXPECT_EQ(enableMouseInPointer(1), 1);
    pushMotion();
    pushButton(SDL_BUTTON_LEFT, true);
    pushButton(SDL_BUTTON_RIGHT, true);
    pushButton(SDL_BUTTON_LEFT, false);
    pushButton(SDL_BUTTON_RIGHT, false);
    m = takeAll();
    enableMouseInPointer(0);
    const uint32_t expected[] = {
        MSG_POINTERUPDATE, MSG_MOUSEMOVE,     MSG_POINTERDOWN, MSG_LBUTTONDOWN, MSG_POINTERUPDATE,
        MSG_RBUTTONDOWN,   MSG_POINTERUPDATE, MSG_LBUTTONUP,   MSG_POINTERUP,   MSG_RBUTTONUP};
    ASSERT_EQ(m.size(), std::size(expected));
    for (size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(m[i].kind, expected[i]) << i;
        if (i % 2 == 0) {
            EXPECT_EQ(m[i].w, MOUSE_POINTER_ID) << i;
        }
    }
    EXPECT_EQ(m[0].l, 7 | (9 << 16));
    PointerTouchInfo info;
    ASSERT_EQ(getPointerTouchInfo(MOUSE_POINTER_ID, &info), 1);
    EXPECT_EQ(info.down, 0);
}

TEST_F(Events, DefaultHandlingAndTheQuitRequest) {
    // A close system command left to the system closes the window next.
    EXPECT_EQ(defaultWindowMessage(window, {MSG_SYSCOMMAND, SC_CLOSE | 2, 0}), 0);
    EXPECT_EQ(defaultWindowMessage(window, {MSG_SYSCOMMAND, SC_SCREENSAVE, 0}), 0);
    EXPECT_EQ(defaultWindowMessage(window, {MSG_KEYDOWN, 0, 0}), 0);
    std::vector<EngineMessage> m = takeAll();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].kind, MSG_CLOSE);
    // The quit request is kept for the thread; no window ever takes it.
    int32_t code = -1;
    EXPECT_FALSE(quitMessagePosted(&code));
    postQuitMessage(3);
    EXPECT_TRUE(quitMessagePosted(&code));
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(takeAll().empty());
    // A take of the thread's own messages takes it, once.
    code = -1;
    EXPECT_TRUE(takeQuitMessage(&code));
    EXPECT_EQ(code, 3);
    EXPECT_FALSE(takeQuitMessage(&code));
    EXPECT_FALSE(quitMessagePosted(nullptr));
}

TEST_F(Events, PointerFunctionsAreBuiltIntoTheSystemLibrary) {
    LibraryHandle user32 = openLibrary("User32.dll");
    ASSERT_NE(user32, nullptr);
    EXPECT_EQ(findLibrarySymbol(user32, "GetPointerTouchInfo"),
              reinterpret_cast<void*>(&getPointerTouchInfo));
    EXPECT_EQ(findLibrarySymbol(user32, "EnableMouseInPointer"),
              reinterpret_cast<void*>(&enableMouseInPointer));
}

} // namespace
} // namespace tdl
