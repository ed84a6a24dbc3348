// System pointer service over SDL's global mouse state, cursor and relative mouse mode.
#include "platform/pointer.h"

#include <SDL.h>

namespace tdl {

SDL_Window* sdlWindowToActOn(WindowHandle window); // platform/window.cpp

namespace {
// Null when the handle has no window id (0) or SDL knows no window with that id;
// pointerPositionInWindow uses it only to reject such handles before reading the pointer.
SDL_Window* sdlWindowOf(WindowHandle window) {
    uint32_t id = windowIdOf(window);
    return id != 0 ? SDL_GetWindowFromID(id) : nullptr;
}

bool videoStarted() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

uint32_t buttonBits(uint32_t sdlButtons) {
    uint32_t bits = 0;
    if ((sdlButtons & SDL_BUTTON_LMASK) != 0) bits |= POINTER_BUTTON_LEFT;
    if ((sdlButtons & SDL_BUTTON_RMASK) != 0) bits |= POINTER_BUTTON_RIGHT;
    if ((sdlButtons & SDL_BUTTON_MMASK) != 0) bits |= POINTER_BUTTON_MIDDLE;
    return bits;
}

// Wheel steps summed as SDL queues wheel events, so the sum does not depend on who takes the
// events from the queue.
int32_t wheelSum = 0;
// Keeps the watch from being added twice; it is set only once video is started, so a call made
// before that tries again later.
bool wheelWatchInstalled = false;

int SDLCALL watchWheel(void*, SDL_Event* e) {
    // Wheel events made from touch input are skipped; a flipped direction is negated so that
    // positive always means away from the user, e.g. y = 1 flipped adds -1.
    if (e->type == SDL_MOUSEWHEEL && e->wheel.which != SDL_TOUCH_MOUSEID)
        wheelSum += e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
    return 1;
}

void installWheelWatch() {
    if (wheelWatchInstalled || !videoStarted()) return;
    SDL_AddEventWatch(watchWheel, nullptr);
    wheelWatchInstalled = true;
}
} // namespace

bool pointerPositionInWindow(WindowHandle window, int32_t& x, int32_t& y) {
    x = y = 0;
    SDL_Window* w = sdlWindowOf(window);
    if (w == nullptr) return false;
    int gx = 0, gy = 0;
    // The desktop-wide position goes through screenToClient, whose result is also this function's
    // result.
    SDL_GetGlobalMouseState(&gx, &gy);
    x = gx;
    y = gy;
    return screenToClient(window, x, y);
}

void warpPointerInWindow(WindowHandle window, int32_t x, int32_t y) {
    SDL_Window* w = sdlWindowToActOn(window);
    if (w != nullptr) SDL_WarpMouseInWindow(w, x, y);
}

void setPointerVisible(bool visible) {
    if (!videoStarted()) return;
    // Showing first puts back SDL's default cursor, so any other cursor set before is replaced.
    if (visible) SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void globalPointerPosition(int32_t& x, int32_t& y) {
    x = y = 0;
    if (!videoStarted()) return;
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    x = gx;
    y = gy;
}

void warpGlobalPointer(int32_t x, int32_t y) {
    if (videoStarted()) SDL_WarpMouseGlobal(x, y);
}

uint32_t pointerButtonsHeld() {
    if (!videoStarted()) return 0;
    // The buttons are read from the desktop-wide state, not from queued events.
    return buttonBits(SDL_GetGlobalMouseState(nullptr, nullptr));
}

bool windowOuterSize(WindowHandle window, int32_t& width, int32_t& height) {
    width = height = 0;
    int w = 0, h = 0;
    if (!getWindowSize(window, w, h)) return false;
    int top = 0, left = 0, bottom = 0, right = 0;
    // When no borders can be read, the client size is kept; e.g. 640 x 480 with borders of top 30
    // and left, right and bottom 1 gives 642 x 511.
    if (getWindowBorders(window, top, left, bottom, right)) {
        w += left + right;
        h += top + bottom;
    }
    width = w;
    height = h;
    return true;
}

bool setRelativePointerMode(bool on) {
    if (!videoStarted()) return false;
    // From this first call the watch starts, so wheel events queued before it are never counted.
    installWheelWatch();
    return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
}

void readRelativePointerMotion(RelativePointerMotion& out) {
    out = RelativePointerMotion{};
    if (!videoStarted()) return;
    installWheelWatch();
    // Pumping first moves pending input into SDL's state and through the watch, so dx, dy and the
    // wheel sum cover everything up to this call.
    SDL_PumpEvents();
    int dx = 0, dy = 0;
    out.buttons = buttonBits(SDL_GetRelativeMouseState(&dx, &dy));
    out.dx = dx;
    out.dy = dy;
    out.wheel = wheelSum;
    // Reset after the copy, so the next call reports only newer steps.
    wheelSum = 0;
}

void systemVersion(int32_t& major, int32_t& minor) {
    major = 6;
    minor = 2;
}

} // namespace tdl
