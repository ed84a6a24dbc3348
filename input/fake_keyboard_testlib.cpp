// Link-time stand-in for the keyboard service in the input tests: focus and key state are
// set by the test instead of by SDL.
#include "input/fake_keyboard_testlib.h"

namespace tdl {

FakeKeyboard fakeKeyboard;

uint8_t keyCodeForScancode(int) {
    return 0;
}
bool keyboardServiceAvailable() {
    return fakeKeyboard.available;
}
bool windowHasKeyboardFocus(uint32_t windowId) {
    return windowId != 0 && windowId == fakeKeyboard.focusWindowId;
}
void readKeyboardState(uint8_t state[KEY_CODE_COUNT]) {
    ++fakeKeyboard.reads;
    for (int i = 0; i < KEY_CODE_COUNT; ++i)
        state[i] = fakeKeyboard.down[i] ? 0x80 : 0;
}
bool numLockOn() {
    return fakeKeyboard.numLock;
}
bool isVirtualKeyDown(int virtualKey) {
    return virtualKey >= 0 && virtualKey < KEY_CODE_COUNT && fakeKeyboard.virtualDown[virtualKey];
}

} // namespace tdl
