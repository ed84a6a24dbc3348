// Link-time stand-in for the pointer service in the input tests: the cursor, buttons,
// relative motion and system version are set by the test instead of by SDL.
#include "input/fake_pointer_testlib.h"

namespace tdl {

FakePointer fakePointer;

// Client position is the desktop cursor minus the client origin. For example, cursor (300, 200)
// with origin (100, 50) gives (200, 150). The window is ignored and the call always succeeds.
bool pointerPositionInWindow(WindowHandle, int32_t& x, int32_t& y) {
    x = fakePointer.screenX - fakePointer.originX;
    y = fakePointer.screenY - fakePointer.originY;
    return true;
}
// This is the inverse of pointerPositionInWindow: the warp shows up as a new desktop position.
void warpPointerInWindow(WindowHandle, int32_t x, int32_t y) {
    fakePointer.screenX = x + fakePointer.originX;
    fakePointer.screenY = y + fakePointer.originY;
}
void setPointerVisible(bool visible) {
    fakePointer.visible = visible;
}
void globalPointerPosition(int32_t& x, int32_t& y) {
    x = fakePointer.screenX;
    y = fakePointer.screenY;
}
void warpGlobalPointer(int32_t x, int32_t y) {
    fakePointer.screenX = x;
    fakePointer.screenY = y;
}
uint32_t pointerButtonsHeld() {
    return fakePointer.buttons;
}
// A null window reports 0 by 0 and false. Any other window gets the configured size, 640 by 480
// unless the test changes it.
bool windowOuterSize(WindowHandle window, int32_t& width, int32_t& height) {
    width = window != nullptr ? fakePointer.outerWidth : 0;
    height = window != nullptr ? fakePointer.outerHeight : 0;
    return window != nullptr;
}
// With relativeModeWorks false the call fails and relativeMode keeps its old value.
bool setRelativePointerMode(bool on) {
    if (!fakePointer.relativeModeWorks) return false;
    fakePointer.relativeMode = on;
    return true;
}
// Each read hands over the pending motion once and clears dx, dy and wheel. A second read with
// nothing new set reports no motion.
void readRelativePointerMotion(RelativePointerMotion& out) {
    ++fakePointer.relativeReads;
    out = fakePointer.pending;
    fakePointer.pending.dx = fakePointer.pending.dy = fakePointer.pending.wheel = 0;
}
void systemVersion(int32_t& major, int32_t& minor) {
    ++fakePointer.versionQueries;
    major = fakePointer.major;
    minor = fakePointer.minor;
}

} // namespace tdl
