// Keyboard service over SDL: the scancode table to DirectInput key codes, the focus test
// that stands for acquiring the device, and the state and virtual-key reads.
#include "platform/keyboard.h"

#include <SDL.h>

#include <array>

#include "platform/events.h"

namespace tdl {

bool x11InputFocusIsOn(SDL_Window* sdl); // platform/window.cpp

namespace {

// SDL scancode -> DirectInput key code, for every key of a 105-key PC board plus the
// common extra keys. SDL_SCANCODE_NONUSHASH stays 0: X11 and evdev report that physical
// key (left of Enter on ISO boards) as SDL_SCANCODE_BACKSLASH, which already owns 43.
constexpr std::array<uint8_t, KEY_CODE_COUNT> buildScancodeTable() {
    std::array<uint8_t, KEY_CODE_COUNT> t{};
    // Letters A..Z (SDL 4..29) in set-1 order.
    constexpr uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i)
        t[SDL_SCANCODE_A + i] = letters[i];
    // Digits 1..9, 0 (SDL 30..39) are set-1 codes 2..11.
    for (int i = 0; i < 10; ++i)
        t[SDL_SCANCODE_1 + i] = static_cast<uint8_t>(2 + i);
    t[SDL_SCANCODE_RETURN] = 28;
    t[SDL_SCANCODE_ESCAPE] = 1;
    t[SDL_SCANCODE_BACKSPACE] = 14;
    t[SDL_SCANCODE_TAB] = 15;
    t[SDL_SCANCODE_SPACE] = 57;
    t[SDL_SCANCODE_MINUS] = 12;
    t[SDL_SCANCODE_EQUALS] = 13;
    t[SDL_SCANCODE_LEFTBRACKET] = 26;
    t[SDL_SCANCODE_RIGHTBRACKET] = 27;
    t[SDL_SCANCODE_BACKSLASH] = 43;
    t[SDL_SCANCODE_SEMICOLON] = 39;
    t[SDL_SCANCODE_APOSTROPHE] = 40;
    t[SDL_SCANCODE_GRAVE] = 41;
    t[SDL_SCANCODE_COMMA] = 51;
    t[SDL_SCANCODE_PERIOD] = 52;
    t[SDL_SCANCODE_SLASH] = 53;
    t[SDL_SCANCODE_CAPSLOCK] = 58;
    for (int i = 0; i < 10; ++i)
        t[SDL_SCANCODE_F1 + i] = static_cast<uint8_t>(59 + i);
    t[SDL_SCANCODE_F11] = 87;
    t[SDL_SCANCODE_F12] = 88;
    t[SDL_SCANCODE_PRINTSCREEN] = 183;
    t[SDL_SCANCODE_SCROLLLOCK] = 70;
    t[SDL_SCANCODE_PAUSE] = 197;
    t[SDL_SCANCODE_INSERT] = 210;
    t[SDL_SCANCODE_HOME] = 199;
    t[SDL_SCANCODE_PAGEUP] = 201;
    t[SDL_SCANCODE_DELETE] = 211;
    t[SDL_SCANCODE_END] = 207;
    t[SDL_SCANCODE_PAGEDOWN] = 209;
    t[SDL_SCANCODE_RIGHT] = 205;
    t[SDL_SCANCODE_LEFT] = 203;
    t[SDL_SCANCODE_DOWN] = 208;
    t[SDL_SCANCODE_UP] = 200;
    t[SDL_SCANCODE_NUMLOCKCLEAR] = 69;
    t[SDL_SCANCODE_KP_DIVIDE] = 181;
    t[SDL_SCANCODE_KP_MULTIPLY] = 55;
    t[SDL_SCANCODE_KP_MINUS] = 74;
    t[SDL_SCANCODE_KP_PLUS] = 78;
    t[SDL_SCANCODE_KP_ENTER] = 156;
    constexpr uint8_t keypadDigits[10] = {79, 80, 81, 75, 76, 77, 71, 72, 73, 82}; // 1..9, 0
    for (int i = 0; i < 10; ++i)
        t[SDL_SCANCODE_KP_1 + i] = keypadDigits[i];
    t[SDL_SCANCODE_KP_PERIOD] = 83;
    t[SDL_SCANCODE_NONUSBACKSLASH] = 86;
    t[SDL_SCANCODE_APPLICATION] = 221;
    t[SDL_SCANCODE_POWER] = 222;
    t[SDL_SCANCODE_KP_EQUALS] = 141;
    t[SDL_SCANCODE_F13] = 100;
    t[SDL_SCANCODE_F14] = 101;
    t[SDL_SCANCODE_F15] = 102;
    t[SDL_SCANCODE_MUTE] = 160;
    t[SDL_SCANCODE_VOLUMEUP] = 176;
    t[SDL_SCANCODE_VOLUMEDOWN] = 174;
    t[SDL_SCANCODE_KP_COMMA] = 179;
    t[SDL_SCANCODE_INTERNATIONAL1] = 115;
    t[SDL_SCANCODE_INTERNATIONAL2] = 112;
    t[SDL_SCANCODE_INTERNATIONAL3] = 125;
    t[SDL_SCANCODE_INTERNATIONAL4] = 121;
    t[SDL_SCANCODE_INTERNATIONAL5] = 123;
    t[SDL_SCANCODE_LCTRL] = 29;
    t[SDL_SCANCODE_LSHIFT] = 42;
    t[SDL_SCANCODE_LALT] = 56;
    t[SDL_SCANCODE_LGUI] = 219;
    t[SDL_SCANCODE_RCTRL] = 157;
    t[SDL_SCANCODE_RSHIFT] = 54;
    t[SDL_SCANCODE_RALT] = 184;
    t[SDL_SCANCODE_RGUI] = 220;
    return t;
}

constexpr std::array<uint8_t, KEY_CODE_COUNT> SCANCODE_TO_KEY_CODE = buildScancodeTable();

// Virtual-key code -> SDL scancode for keys whose position does not depend on the layout;
// letters and digits go through the layout (SDL_GetScancodeFromKey) instead.
SDL_Scancode scancodeForFixedVirtualKey(int vk) {
    switch (vk) {
    case 8:
        return SDL_SCANCODE_BACKSPACE;
    case 9:
        return SDL_SCANCODE_TAB;
    case 19:
        return SDL_SCANCODE_PAUSE;
    case 20:
        return SDL_SCANCODE_CAPSLOCK;
    case 27:
        return SDL_SCANCODE_ESCAPE;
    case 32:
        return SDL_SCANCODE_SPACE;
    case 33:
        return SDL_SCANCODE_PAGEUP;
    case 34:
        return SDL_SCANCODE_PAGEDOWN;
    case 35:
        return SDL_SCANCODE_END;
    case 36:
        return SDL_SCANCODE_HOME;
    case 37:
        return SDL_SCANCODE_LEFT;
    case 38:
        return SDL_SCANCODE_UP;
    case 39:
        return SDL_SCANCODE_RIGHT;
    case 40:
        return SDL_SCANCODE_DOWN;
    case 44:
        return SDL_SCANCODE_PRINTSCREEN;
    case 45:
        return SDL_SCANCODE_INSERT;
    case 46:
        return SDL_SCANCODE_DELETE;
    case 91:
        return SDL_SCANCODE_LGUI;
    case 92:
        return SDL_SCANCODE_RGUI;
    case 93:
        return SDL_SCANCODE_APPLICATION;
    case 96:
        return SDL_SCANCODE_KP_0;
    case 106:
        return SDL_SCANCODE_KP_MULTIPLY;
    case 107:
        return SDL_SCANCODE_KP_PLUS;
    case 109:
        return SDL_SCANCODE_KP_MINUS;
    case 110:
        return SDL_SCANCODE_KP_PERIOD;
    case 111:
        return SDL_SCANCODE_KP_DIVIDE;
    case 144:
        return SDL_SCANCODE_NUMLOCKCLEAR;
    case 145:
        return SDL_SCANCODE_SCROLLLOCK;
    case 160:
        return SDL_SCANCODE_LSHIFT;
    case 161:
        return SDL_SCANCODE_RSHIFT;
    case 162:
        return SDL_SCANCODE_LCTRL;
    case 163:
        return SDL_SCANCODE_RCTRL;
    case 164:
        return SDL_SCANCODE_LALT;
    case 165:
        return SDL_SCANCODE_RALT;
    case 186:
        return SDL_SCANCODE_SEMICOLON;
    case 187:
        return SDL_SCANCODE_EQUALS;
    case 188:
        return SDL_SCANCODE_COMMA;
    case 189:
        return SDL_SCANCODE_MINUS;
    case 190:
        return SDL_SCANCODE_PERIOD;
    case 191:
        return SDL_SCANCODE_SLASH;
    case 192:
        return SDL_SCANCODE_GRAVE;
    case 219:
        return SDL_SCANCODE_LEFTBRACKET;
    case 220:
        return SDL_SCANCODE_BACKSLASH;
    case 221:
        return SDL_SCANCODE_RIGHTBRACKET;
    case 222:
        return SDL_SCANCODE_APOSTROPHE;
    case 226:
        return SDL_SCANCODE_NONUSBACKSLASH;
    default:
        break;
    }
    if (vk >= 97 && vk <= 105) return static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + (vk - 97));
    if (vk >= 112 && vk <= 123) {
        return vk <= 121 ? static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (vk - 112))
                         : static_cast<SDL_Scancode>(SDL_SCANCODE_F11 + (vk - 122));
    }
    return SDL_SCANCODE_UNKNOWN;
}

} // namespace

uint8_t keyCodeForScancode(int scancode) {
    if (scancode < 0 || scancode >= KEY_CODE_COUNT) return 0;
    return SCANCODE_TO_KEY_CODE[static_cast<size_t>(scancode)];
}

bool keyboardServiceAvailable() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

bool windowHasKeyboardFocus(uint32_t windowId) {
    if (windowId == 0) return false;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    if (focus != nullptr && SDL_GetWindowID(focus) == windowId) return true;
    // A window just shown may have the focus before its focus event has been pumped.
    return x11InputFocusIsOn(SDL_GetWindowFromID(windowId));
}

void readKeyboardState(uint8_t state[KEY_CODE_COUNT]) {
    // The keyboard as it is now: the video layer's key state changes only as it reads the
    // system's events, which then wait in the engine's queue for its message pump.
    pumpSystemEvents();
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (int i = 0; i < KEY_CODE_COUNT; ++i)
        state[i] = 0;
    if (keys == nullptr) return;
    int limit = count < KEY_CODE_COUNT ? count : KEY_CODE_COUNT;
    for (int sc = 0; sc < limit; ++sc) {
        uint8_t code = SCANCODE_TO_KEY_CODE[static_cast<size_t>(sc)];
        if (code != 0 && keys[sc] != 0) state[code] = 0x80;
    }
}

bool numLockOn() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && (SDL_GetModState() & KMOD_NUM) != 0;
}

bool isVirtualKeyDown(int vk) {
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    if (keys == nullptr) return false;
    auto down = [&](SDL_Scancode sc) { return sc > 0 && sc < count && keys[sc] != 0; };
    switch (vk) {
    case 13:
        return down(SDL_SCANCODE_RETURN) || down(SDL_SCANCODE_KP_ENTER);
    case 16:
        return down(SDL_SCANCODE_LSHIFT) || down(SDL_SCANCODE_RSHIFT);
    case 17:
        return down(SDL_SCANCODE_LCTRL) || down(SDL_SCANCODE_RCTRL);
    case 18:
        return down(SDL_SCANCODE_LALT) || down(SDL_SCANCODE_RALT);
    default:
        break;
    }
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
        SDL_Keycode key = vk <= '9' ? vk : vk - 'A' + 'a';
        return down(SDL_GetScancodeFromKey(key));
    }
    return down(scancodeForFixedVirtualKey(vk));
}

} // namespace tdl
