// Tests of the SDL scancode table: the codes the engine relies on, one key per code, and
// a full PC board covered.
#include "platform/keyboard.h"

#include "testing/child_process.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <map>

namespace tdl {
namespace {

// RALT at 184 and KP_ENTER at 156 are extended keys, that is, the base code plus 128. Y at 21
// shows that codes follow the key's position, not its letter.
TEST(KeyboardTable, KeysTheEngineNames) {
    struct Case {
        SDL_Scancode sc;
        int code;
    } cases[] = {
        {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_Z, 44},
        {SDL_SCANCODE_Y, 21},
        {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_ESCAPE, 1},
        {SDL_SCANCODE_LALT, 56},
        {SDL_SCANCODE_RALT, 184},
        {SDL_SCANCODE_F4, 62},
        {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_RETURN, 28},
        {SDL_SCANCODE_1, 2},
        {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_F11, 87},
        {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_RCTRL, 157},
        {SDL_SCANCODE_KP_DIVIDE, 181},
        {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_DELETE, 211},
        {SDL_SCANCODE_LGUI, 219},
        {SDL_SCANCODE_APPLICATION, 221},
        {SDL_SCANCODE_NONUSBACKSLASH, 86},
        {SDL_SCANCODE_KP_0, 82},
        {SDL_SCANCODE_KP_7, 71},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyCodeForScancode(c.sc), c.code) << c.sc;
    // Scancodes outside 0 to 255, and UNKNOWN, all map to 0.
    EXPECT_EQ(keyCodeForScancode(-1), 0);
    EXPECT_EQ(keyCodeForScancode(256), 0);
    EXPECT_EQ(keyCodeForScancode(SDL_SCANCODE_UNKNOWN), 0);
}

// Walks every scancode. Each nonzero code must come from a single scancode, so the table can be
// inverted, and no scancode may give 129.
TEST(KeyboardTable, NoTwoScancodesShareACodeAndCode129IsNeverProduced) {
    std::map<int, int> owner;
    for (int sc = 0; sc < KEY_CODE_COUNT; ++sc) {
        int code = keyCodeForScancode(sc);
        if (code == 0) continue;
        EXPECT_NE(code, 129) << "scancode " << sc;
        auto [it, fresh] = owner.emplace(code, sc);
        EXPECT_TRUE(fresh) << "code " << code << " from scancodes " << it->second << " and " << sc;
    }
}

// Assembles the board from SDL's scancode ranges: A through slash without the non-US hash, Caps
// Lock through the non-US backslash, Application, and the eight modifiers.
TEST(KeyboardTable, EveryKeyOfA105KeyBoardHasACode) {
    std::vector<int> board;
    for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_SLASH; ++sc)
        if (sc != SDL_SCANCODE_NONUSHASH) board.push_back(sc);
    for (int sc = SDL_SCANCODE_CAPSLOCK; sc <= SDL_SCANCODE_NONUSBACKSLASH; ++sc)
        board.push_back(sc);
    board.push_back(SDL_SCANCODE_APPLICATION);
    for (int sc = SDL_SCANCODE_LCTRL; sc <= SDL_SCANCODE_RGUI; ++sc)
        board.push_back(sc);
    // Checks the ranges themselves, so a shift in SDL's numbering fails here rather than hiding
    // inside the loop.
    EXPECT_EQ(board.size(), 105u);
    for (int sc : board)
        EXPECT_NE(keyCodeForScancode(sc), 0) << "scancode " << sc;
}

// The test starts and quits SDL itself, which the video service, once started, does not expect
// of the rest of the process: it runs in a process of its own.
TEST(KeyboardState, NothingDownWithoutEventsAndNoFocusWithoutWindow) {
    if (testing::ranInFreshProcess()) return;
    // Only SDL video is started, with no engine window, so no key event can be waiting.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_TRUE(keyboardServiceAvailable());
    uint8_t state[KEY_CODE_COUNT];
    // Filled with 0xFF so that the read is shown to write every entry.
    for (auto& b : state)
        b = 0xFF;
    readKeyboardState(state);
    for (int i = 0; i < KEY_CODE_COUNT; ++i)
        EXPECT_EQ(state[i], 0) << i;
    // With no window, no id can have focus.
    EXPECT_FALSE(windowHasKeyboardFocus(0));
    // Both reads are false: the key with code 32 is not held down, and code 0 names no key.
    EXPECT_FALSE(isVirtualKeyDown(32));
    EXPECT_FALSE(isVirtualKeyDown(0));
    // Num Lock follows the keyboard's lock state.
    const SDL_Keymod saved = SDL_GetModState();
    SDL_SetModState(static_cast<SDL_Keymod>(saved | KMOD_NUM));
    EXPECT_TRUE(numLockOn());
    SDL_SetModState(static_cast<SDL_Keymod>(saved & ~KMOD_NUM));
    EXPECT_FALSE(numLockOn());
    SDL_SetModState(saved);
    SDL_Quit();
    // Once SDL_Quit has run, both queries test that video is started and fail.
    EXPECT_FALSE(keyboardServiceAvailable());
    EXPECT_FALSE(numLockOn());
}

} // namespace
} // namespace tdl
