// The typed-character queue and the scan-code conversion (see char_queue.h).
#include "input/char_queue.h"

#include "input/keyboard.h"

#include <cstring>

namespace tdl {

// Filled by the first scanCodeToChar that reaches the fetch. keyboardLayoutKept takes the fetch's
// result, so a failed fetch is tried again on the next call.
KeyboardLayout keptKeyboardLayout;
bool keyboardLayoutKept = false;

namespace {

constexpr uint32_t TYPED_CHAR_LIMIT = 16; // characters waiting before more are dropped

// The oldest byte, removed, with 13 made 10; false for an empty queue.
bool takeOldest(InputState& state, uint8_t& c) {
    GrowArray<uint8_t>& queue = state.charQueue;
    if (queue.count == 0) return false;
    c = queue.data[0];
    std::memmove(queue.data, queue.data + 1, queue.count - 1);
    --queue.count;
    if (c == 13) c = 10;
    return true;
}

// A key counts as down when bit 0x80 of its state byte is set.
bool isDown(const uint8_t keyState[KEY_CODE_COUNT], uint32_t keyCode) {
    return (keyState[keyCode] & 0x80) != 0;
}

} // namespace

// Only the low byte counts: 0x10D becomes 13, which is queued and returned as 10. Refused inputs
// (0, other controls below 32, no input state, 16 already waiting) return the argument unchanged;
// a failed push releases the queue and returns 0.
int32_t pushTypedChar(int32_t character) {
    uint8_t c = static_cast<uint8_t>(character & 0xFF);
    if (c == 0) return character;
    if (c == 13) c = 10;
    if (c < 32 && c != 8 && c != 9 && c != 10) return character;
    if (inputState == nullptr) return character;
    GrowArray<uint8_t>& queue = inputState->charQueue;
    if (queue.count >= TYPED_CHAR_LIMIT) return character;
    if (!queue.push(c)) {
        queue.release();
        return 0;
    }
    return c;
}

int32_t popInputChar(InputState& state) {
    uint8_t c = 0;
    if (!takeOldest(state, c)) return 0;
    // Sign-extended through int8_t, so byte 200 comes back as -56.
    return static_cast<int8_t>(c);
}

int32_t popInputCharFlag(InputState& state) {
    uint8_t c = 0;
    // The character is consumed even though only a flag is returned.
    return takeOldest(state, c) && c != 0 ? 1 : 0;
}

StringValue getTypedChar() {
    // An empty queue gives 0, so the string is empty.
    const int32_t c = inputState != nullptr ? popInputChar(*inputState) : 0;
    const char text[2] = {static_cast<char>(c), 0};
    return StringValue(text);
}

int32_t characterForKey(const KeyboardLayout& layout, uint32_t keyCode,
                        const uint8_t keyState[KEY_CODE_COUNT], bool capsLock, bool numLock) {
    // Ctrl blocks every character, right Alt only on non-US layouts. Num-lock keys give their base
    // character only with num lock on and no shift. Caps lock flips shift only for keys marked in
    // capsLock, so caps lock plus shift on such a key gives the base character.
    if (keyCode >= KEY_CODE_COUNT) return 0;
    if (isDown(keyState, KEY_LEFT_CTRL) || isDown(keyState, KEY_RIGHT_CTRL)) return 0;
    if (!layout.usLayout && isDown(keyState, KEY_RIGHT_ALT)) return 0;
    bool shift = isDown(keyState, KEY_LEFT_SHIFT) || isDown(keyState, KEY_RIGHT_SHIFT);
    if (layout.numLock[keyCode]) return numLock && !shift ? layout.base[keyCode] : 0;
    if (capsLock && layout.capsLock[keyCode]) shift = !shift;
    return shift ? layout.shifted[keyCode] : layout.base[keyCode];
}

int32_t scanCodeToChar(int32_t, uint32_t scanCode) {
    switch (scanCode) {
    case KEY_BACKSPACE:
        return 8;
    case KEY_ENTER:
    case KEY_PAD_ENTER:
        return 10;
    case KEY_LEFT_CTRL:
    case KEY_LEFT_SHIFT:
    case KEY_RIGHT_SHIFT:
    case KEY_LEFT_ALT:
    case KEY_CAPS_LOCK:
    case KEY_NUM_LOCK:
    case KEY_MENU:
        // Modifier and lock keys return 0 without touching the layout.
        return 0;
    default:
        break;
    }
    // The layout is taken once and kept for the rest of the run; while the keyboard cannot
    // be read at all there is none to take yet.
    if (!keyboardLayoutKept) keyboardLayoutKept = fetchKeyboardLayout(keptKeyboardLayout);
    if (!keyboardServiceAvailable()) return 0;
    uint8_t keyState[KEY_CODE_COUNT];
    readKeyboardState(keyState);
    int32_t c = characterForKey(keptKeyboardLayout, scanCode, keyState, capsLockOn(), numLockOn());
    // Tab (9) is zeroed here although pushTypedChar accepts it; among 1 to 31 only 8 and 10 pass,
    // and the result is sign-extended as in popInputChar.
    if (c >= 1 && c <= 31 && c != 8 && c != 10) c = 0;
    return static_cast<int8_t>(static_cast<uint8_t>(c));
}

} // namespace tdl
