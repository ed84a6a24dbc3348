// Keyboard service: SDL's keyboard state seen through DirectInput key codes (set-1 scan
// codes, extended keys + 128), which the engine uses everywhere to name keys.
#pragma once
#include <cstdint>

namespace tdl {

// Number of key codes and of entries in the scancode table.
constexpr int KEY_CODE_COUNT = 256;

// DirectInput key code of an SDL scancode; 0 for scancodes that no key code stands for
// (0 is no key in DirectInput either). Scancodes outside 0..255 give 0.
uint8_t keyCodeForScancode(int scancode);

// DirectInput key code of an X keycode on a server whose keycodes are the Linux input codes
// + 8 (X.Org, Xvfb, Xwayland), as the video layer names that key; 0 for keycodes it names by
// their key symbol only, and outside 0..255.
uint8_t keyCodeForX11Keycode(int keycode);

// True when the keyboard can be read at all (the video subsystem is up). This is the
// "device created" test of the input set-up.
bool keyboardServiceAvailable();

// True while the window with this id (the window service's window id) has keyboard focus:
// the video layer's focus, or on X11 the server's own when the video layer has not yet seen
// its focus event (a window just shown). Reading the keyboard is allowed only then: this is
// the acquire test.
bool windowHasKeyboardFocus(uint32_t windowId);

// Writes the key state as it is now, indexed by key code, into state: 0x80 for a key that is
// down, 0 otherwise. Keys without a code are not reported. The system's new events are read
// first (pumpSystemEvents: they wait in the engine's queue for its message pump). On X11 the
// first read after the focus came back from another window also takes the keys the server's
// key map holds, so a key held meanwhile reads down (the video layer has forgotten it) and
// one released meanwhile reads up; such a key is read there until the server releases it.
void readKeyboardState(uint8_t state[KEY_CODE_COUNT]);

// True while Num Lock is on (false while video is not started).
bool numLockOn();

// Fallback read by Windows virtual-key code (used when no keyboard device exists): true
// while a key with that virtual-key code is down. Codes that name no key read false.
bool isVirtualKeyDown(int virtualKey);

} // namespace tdl
