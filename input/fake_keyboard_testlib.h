// The test-controlled keyboard service of the input tests.
#pragma once
#include "platform/keyboard.h"

namespace tdl {

struct FakeKeyboard {
    bool available = true;                 // keyboardServiceAvailable
    uint32_t focusWindowId = 0;            // window id that has keyboard focus, 0 = none
    bool down[KEY_CODE_COUNT] = {};        // key codes held down
    bool virtualDown[KEY_CODE_COUNT] = {}; // virtual keys held down (fallback reads)
    bool numLock = false;                  // numLockOn
    int reads = 0;                         // readKeyboardState calls
};
extern FakeKeyboard fakeKeyboard;

} // namespace tdl
