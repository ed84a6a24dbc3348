// Keyboard service over SDL: the scancode table to DirectInput key codes, the focus test
// that stands for acquiring the device, and the state and virtual-key reads.
#include "platform/keyboard.h"

#include <SDL.h>
#include <X11/keysym.h>

#include <array>

#include "platform/events.h"
#include "platform/window.h"
#include "platform/x11_calls.h"

namespace tdl {

bool x11InputFocusIsOn(SDL_Window* sdl);      // platform/window.cpp
SDL_Window* sdlWindowOf(WindowHandle window); // platform/window.cpp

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

// X keycode -> DirectInput key code on a server with the Linux input keycodes (keycode =
// input code + 8: X.Org, Xvfb, Xwayland), named as the video layer names those keys. Input
// codes 1..83 and 86..88 are the set-1 codes themselves. Keycodes the video layer maps by
// their key symbol alone (a second Print or Alt Gr keycode) stay 0.
constexpr int LINUX_KEYCODE_OFFSET = 8;
constexpr std::array<uint8_t, KEY_CODE_COUNT> buildX11KeycodeTable() {
    std::array<uint8_t, KEY_CODE_COUNT> t{};
    auto set = [&t](int inputCode, int keyCode) {
        t[static_cast<size_t>(inputCode + LINUX_KEYCODE_OFFSET)] = static_cast<uint8_t>(keyCode);
    };
    for (int code = 1; code <= 88; ++code)
        if (code != 84 && code != 85) set(code, code);
    constexpr uint8_t extended[][2] = {
        {89, 115},  {92, 121},  {93, 112},  {94, 123},  {96, 156},  {97, 157},  {98, 181},
        {99, 183},  {100, 184}, {102, 199}, {103, 200}, {104, 201}, {105, 203}, {106, 205},
        {107, 207}, {108, 208}, {109, 209}, {110, 210}, {111, 211}, {113, 160}, {114, 174},
        {115, 176}, {116, 222}, {117, 141}, {119, 197}, {124, 125}, {125, 219}, {126, 220},
        {127, 221}, {183, 100}, {184, 101}, {185, 102},
    };
    for (const auto& pair : extended)
        set(pair[0], pair[1]);
    return t;
}

constexpr std::array<uint8_t, KEY_CODE_COUNT> X11_KEYCODE_TO_KEY_CODE = buildX11KeycodeTable();

// ---- Keys held through a focus change ----------------------------------------------------
//
// The video layer clears its whole key state when the focus leaves its window and, when the
// focus comes back, sets again only the modifiers the X server holds down: a key held through
// the change would read up until pressed again. So the first read after such a loss, made
// once a window of the engine has the server's focus again, takes the keys from the server's
// key map; a key the video layer has up but the server holds is followed in that map until it
// is released there or the video layer sees it down itself.

bool keyStateDropped = false; // the video layer cleared its key state at a focus loss
bool focusWatchOn = false;
// Per key code, the X keycode followed in the server's key map; 0 for none.
std::array<uint8_t, KEY_CODE_COUNT> followedKeycode{};

int SDLCALL watchFocusLoss(void*, SDL_Event* e) {
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        keyStateDropped = true;
    return 1;
}

// Once per start of the video layer, whose end forgets its event watches.
void watchFocusLosses() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        focusWatchOn = false;
        return;
    }
    if (focusWatchOn) return;
    SDL_DelEventWatch(watchFocusLoss, nullptr);
    SDL_AddEventWatch(watchFocusLoss, nullptr);
    focusWatchOn = true;
}

// The X display of the engine's windows (null when they are no X11 windows), and whether the
// server's input focus is on one of them: the video layer learns that late.
Display* engineX11Display(bool& focusOnEngine) {
    focusOnEngine = false;
    WindowHandle windows[16];
    const int count = listTopLevelWindows(windows, 16);
    Display* display = nullptr;
    for (int i = 0; i < count; ++i) {
        SDL_Window* sdl = sdlWindowOf(windows[i]);
        const X11Window onServer = x11WindowOf(sdl);
        if (onServer.display == nullptr) continue;
        display = onServer.display;
        if (SDL_GetKeyboardFocus() == sdl || x11InputFocusIsOn(sdl)) focusOnEngine = true;
    }
    return display;
}

// Whether the server's keycodes are the Linux input codes + 8, by the places of six keys that
// do not move with the layout; like the video layer's own test, two may differ.
bool serverHasLinuxKeycodes(Display* display, const X11Calls& x) {
    int first = 0, last = 0;
    x.displayKeycodes(display, &first, &last);
    if (first != LINUX_KEYCODE_OFFSET) return false;
    constexpr struct {
        KeySym sym;
        int keycode;
    } fingerprint[] = {{XK_Home, 110}, {XK_Prior, 112},  {XK_Up, 111},
                       {XK_Left, 113}, {XK_Delete, 119}, {XK_KP_Enter, 104}};
    int matches = 0;
    for (const auto& key : fingerprint)
        if (x.keysymToKeycode(display, key.sym) == key.keycode) ++matches;
    return matches >= 4;
}

bool serverKeyDown(const char keys[32], int keycode) {
    return (static_cast<unsigned char>(keys[keycode / 8]) & (1u << (keycode % 8))) != 0;
}

// Adds to state (the video layer's keys) the keys the server holds that the video layer lost.
void addKeysLostAtFocusChange(uint8_t state[KEY_CODE_COUNT]) {
    bool following = false;
    for (uint8_t keycode : followedKeycode)
        following = following || keycode != 0;
    if (!keyStateDropped && !following) return;
    bool focusOnEngine = false;
    Display* display = engineX11Display(focusOnEngine);
    const X11Calls* x = display != nullptr ? x11Calls() : nullptr;
    if (x == nullptr) {
        keyStateDropped = false;
        followedKeycode.fill(0);
        return;
    }
    char keys[32] = {};
    if (keyStateDropped && focusOnEngine) {
        // The first read with the focus back: every key as the server has it.
        keyStateDropped = false;
        followedKeycode.fill(0);
        if (!serverHasLinuxKeycodes(display, *x)) return;
        x->queryKeymap(display, keys);
        for (int keycode = 0; keycode < KEY_CODE_COUNT; ++keycode) {
            const uint8_t code = X11_KEYCODE_TO_KEY_CODE[static_cast<size_t>(keycode)];
            if (code == 0 || !serverKeyDown(keys, keycode)) continue;
            if (state[code] == 0) followedKeycode[code] = static_cast<uint8_t>(keycode);
            state[code] = 0x80;
        }
        return;
    }
    if (!following) return;
    x->queryKeymap(display, keys);
    for (int code = 0; code < KEY_CODE_COUNT; ++code) {
        const uint8_t keycode = followedKeycode[static_cast<size_t>(code)];
        if (keycode == 0) continue;
        if (state[code] != 0 || !serverKeyDown(keys, keycode))
            followedKeycode[static_cast<size_t>(code)] = 0; // seen by the video layer, or released
        else
            state[code] = 0x80;
    }
}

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

uint8_t keyCodeForX11Keycode(int keycode) {
    if (keycode < 0 || keycode >= KEY_CODE_COUNT) return 0;
    return X11_KEYCODE_TO_KEY_CODE[static_cast<size_t>(keycode)];
}

bool keyboardServiceAvailable() {
    watchFocusLosses();
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

bool windowHasKeyboardFocus(uint32_t windowId) {
    watchFocusLosses();
    if (windowId == 0) return false;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    if (focus != nullptr && SDL_GetWindowID(focus) == windowId) return true;
    // A window just shown may have the focus before its focus event has been pumped.
    return x11InputFocusIsOn(SDL_GetWindowFromID(windowId));
}

void readKeyboardState(uint8_t state[KEY_CODE_COUNT]) {
    // The keyboard as it is now: the video layer's key state changes only as it reads the
    // system's events, which then wait in the engine's queue for its message pump.
    watchFocusLosses();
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
    addKeysLostAtFocusChange(state);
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
