// Keyboard layout service: what each key (by DirectInput key code) types in the desktop's
// current layout, taken from SDL's key names, and the Caps Lock toggle. The engine applies
// the modifiers itself, over this table. Main thread only.
#pragma once
#include <cstdint>

#include "platform/keyboard.h"

namespace tdl {

// Characters are Windows-1252 bytes; 0 means the key types none (or none that is known).
struct KeyboardLayout {
    uint8_t base[KEY_CODE_COUNT] = {};    // typed by the key alone
    uint8_t shifted[KEY_CODE_COUNT] = {}; // typed with Shift held
    bool capsLock[KEY_CODE_COUNT] = {};   // Caps Lock swaps base and shifted (letters)
    // The key types its base only while Num Lock is on and Shift is not held (the keypad's
    // digits; otherwise they are the cursor keys and type nothing).
    bool numLock[KEY_CODE_COUNT] = {};
    // The layout types what a US board types on every character key. SDL names only the
    // unshifted character of a key, so only then are the shifted digits and signs known, and
    // only then is the right Alt key a plain Alt rather than the AltGr of other layouts.
    bool usLayout = false;
};

// Builds a layout from the character (a Unicode code point, 0 for none) each key code types
// unshifted: letters get their capital as shifted and follow Caps Lock; Space and the
// keypad's *, - and + type the same either way; with a US layout the digits and signs of the
// main block get their US shifted signs, otherwise they type nothing with Shift.
// Characters without a Windows-1252 byte, control characters and DEL type nothing. Key
// codes of 128 and up (extended keys) type nothing, as the system's scan-code mapping
// knows no such code. The keypad's digits type '0' to '9' under Num Lock whatever the layout.
void buildKeyboardLayout(const char32_t unshifted[KEY_CODE_COUNT], KeyboardLayout& layout);

// The current layout (SDL_GetKeyFromScancode for every key code; the keypad's *, - and +
// type their signs, its digits theirs under Num Lock). False, with an empty table, while video is
// not started.
bool fetchKeyboardLayout(KeyboardLayout& layout);

// True while Caps Lock is on.
bool capsLockOn();

} // namespace tdl
