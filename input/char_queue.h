// The typed-character queue: the producer the message pump calls for each typed character,
// taking the oldest character, the game command that hands one over as a string, and the
// conversion of a key's scan code to the character it types in the current keyboard layout.
#pragma once
#include "input/input_globals.h"

#include <cstdint>

#include "input/input_state.h"
#include "platform/keyboard_layout.h"
#include "runtime/string_value.h"

namespace tdl {

// Queues one typed character (a signed byte widened to int); the pump calls it for each
// MSG_CHAR before the message reaches windowProc. 13 becomes 10; 0 and the control
// characters other than 8, 9 and 10 are dropped, and so is every character while 16 are
// waiting or no input object exists: those return the argument. Returns the queued byte, or
// 0 when the queue could not grow (its block is released and it is left empty).
int32_t pushTypedChar(int32_t character);

// Removes the oldest character and returns it as a signed byte (128..255 come back
// negative), a 13 as 10; 0 for an empty queue, which is left as it is. The block stays
// allocated.
int32_t popInputChar(InputState& state);
// Removes the oldest character like popInputChar; 1 when a non-zero one was removed, else 0.
int32_t popInputCharFlag(InputState& state);

// The game command: one character popped from inputState's queue as a one-character string,
// or the empty string when nothing was typed (or there is no input object).
StringValue getTypedChar();

// The character (a signed byte) the key with this scan code types with the current keyboard
// state and layout: Backspace 8, Enter and keypad Enter 10; Ctrl, Shift, Alt, Caps Lock,
// Num Lock and Menu 0; any other key through the layout kept from the first such call. 0 when
// the keyboard cannot be read or the key types no character; control characters other than
// 8 and 10 come back as 0. The first argument is not used.
int32_t scanCodeToChar(int32_t unused, uint32_t scanCode);

// What a key types in a layout with the given key state (indexed by key code, bit 7 = down),
// Caps Lock and Num Lock: Shift picks the shifted character, and for letters Caps Lock swaps
// the choice; the keypad's digits type only under Num Lock without Shift. Ctrl held types
// nothing, and so does the right Alt key where it is AltGr (layouts other than US), since SDL
// names no AltGr characters. 0 for none.
int32_t characterForKey(const KeyboardLayout& layout, uint32_t keyCode,
                        const uint8_t keyState[KEY_CODE_COUNT], bool capsLock, bool numLock);

} // namespace tdl
