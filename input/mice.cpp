// Mice and pointers: device reads (touch slots, exclusive mouse device, system cursor),
// readings against the reference point, the show/hide step and the game's mouse commands.
#include "input/mice.h"

#include "graphics/orientation.h"
#include "graphics/screen_commands.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "runtime/numeric_helpers.h"
#include "runtime/error_log.h"

#include <cstdio>

namespace tdl {

// The touch slots, shared by every reader; in pointer-message mode the active mouse index selects
// one of them.
TouchSlot touchSlots[TOUCH_SLOT_COUNT];

// Stays unknown until settlePointerMode first runs and settles it.
int32_t pointerMode = POINTER_MODE_UNKNOWN;

namespace {

void settlePointerMode() {
    if (pointerMode != POINTER_MODE_UNKNOWN) return;
    int32_t major = 0, minor = 0;
    systemVersion(major, minor);
    char line[64];
    std::snprintf(line, sizeof line, "Win: %d, %d\n", major, minor);
    appendErrorLog(line);
    pointerMode = (major > 6 || (major == 6 && minor > 1)) ? POINTER_MODE_POINTER_MESSAGES
                                                           : POINTER_MODE_SINGLE_MOUSE;
}

// One read of the device state; false when it is not acquired or lost its window's focus.
bool readMouseDeviceState(MouseDevice& device, RelativePointerMotion& motion) {
    // Losing focus unacquires the device first, so an exclusive device leaves relative mode and
    // readMouseDevice takes its re-acquire path.
    if (device.acquired && !windowHasKeyboardFocus(windowIdOf(device.window)))
        unacquireMouse(device);
    if (!device.acquired) return false;
    readRelativePointerMotion(motion);
    return true;
}

// Buttons other than left, right and middle are dropped.
uint32_t flagsFromButtons(uint32_t buttons) {
    uint32_t flags = 0;
    if ((buttons & POINTER_BUTTON_LEFT) != 0) flags |= MOUSE_FLAG_BUTTON1;
    if ((buttons & POINTER_BUTTON_RIGHT) != 0) flags |= MOUSE_FLAG_BUTTON2;
    if ((buttons & POINTER_BUTTON_MIDDLE) != 0) flags |= MOUSE_FLAG_BUTTON3;
    return flags;
}

// Negative values are clamped even without a window. The upper bound is inclusive: x = 900 with a
// width of 800 becomes 800.
void clampToWindow(WindowHandle window, int32_t* x, int32_t* y) {
    int32_t width = 0, height = 0;
    if (*x < 0) *x = 0;
    if (*y < 0) *y = 0;
    // Without a window there is no rectangle to hold the position to.
    if (!windowOuterSize(window, width, height)) return;
    if (*x > width) *x = width;
    if (*y > height) *y = height;
}

// Null for an index below 0 or at or past count; each caller takes null to mean no reading.
MouseRecord* activeRecord(InputState& state) {
    if (state.activeMouse < 0 || static_cast<uint32_t>(state.activeMouse) >= state.mice.count)
        return nullptr;
    return &state.mice.data[state.activeMouse];
}

} // namespace

// ---- Mouse device -----------------------------------------------------------------------

MouseDevice* createMouseDevice() {
    // Starts unacquired, with no format and level 0; the caller owns it until releaseMouseDevice.
    return new MouseDevice{};
}

void releaseMouseDevice(MouseDevice* device) {
    if (device == nullptr) return;
    unacquireMouse(*device);
    delete device;
}

void setMouseDataFormat(MouseDevice& device) {
    device.formatSet = true;
}

// An invalid call leaves the device's window and level as they were.
bool setMouseCooperativeLevel(MouseDevice& device, WindowHandle window, int32_t level) {
    if (window == nullptr ||
        (level != COOP_EXCLUSIVE_FOREGROUND && level != COOP_NONEXCLUSIVE_FOREGROUND))
        return false;
    device.window = window;
    device.cooperativeLevel = level;
    return true;
}

// An acquired device returns true without checking focus again. If relative mode cannot be
// switched on, an exclusive device stays unacquired.
bool acquireMouse(MouseDevice& device) {
    if (device.acquired) return true;
    if (!device.formatSet || device.cooperativeLevel == 0 ||
        !windowHasKeyboardFocus(windowIdOf(device.window)))
        return false;
    if (device.cooperativeLevel == COOP_EXCLUSIVE_FOREGROUND && !setRelativePointerMode(true))
        return false;
    // Motion gathered before the device was acquired is not the device's to report.
    RelativePointerMotion stale;
    readRelativePointerMotion(stale);
    device.acquired = true;
    return true;
}

// Relative mode is switched off only for the exclusive level, matching acquireMouse.
void unacquireMouse(MouseDevice& device) {
    if (!device.acquired) return;
    if (device.cooperativeLevel == COOP_EXCLUSIVE_FOREGROUND) setRelativePointerMode(false);
    device.acquired = false;
}

// ---- Reads ------------------------------------------------------------------------------

int32_t getMouseCount() {
    settlePointerMode();
    return pointerMode == POINTER_MODE_POINTER_MESSAGES ? POINTER_MODE_MOUSE_COUNT : 1;
}

// x and y come in holding the position to update. Pointer-message mode overwrites them with the
// slot's position and returns before the clamp, with the wheel left at 0.
uint32_t readMouseDevice(InputState& state, int32_t* x, int32_t* y, int32_t* wheelStep) {
    settlePointerMode();
    *wheelStep = 0;
    uint32_t flags = 0;
    if (pointerMode == POINTER_MODE_POINTER_MESSAGES) {
        int32_t down = 0;
        readTouchSlot(state.activeMouse, *x, *y, down);
        return down != 0 ? MOUSE_FLAG_BUTTON1 : 0;
    }
    if (state.mouse != nullptr) {
        MouseDevice& device = *state.mouse;
        RelativePointerMotion motion;
        bool haveState = readMouseDeviceState(device, motion);
        // A failed read tries to acquire. If that fails, it sets format and level again from the
        // state and tries once more, but still returns 0 flags with x and y as they came in. A
        // successful acquire reads again.
        if (!haveState) {
            if (!acquireMouse(device)) {
                setMouseDataFormat(device);
                setMouseCooperativeLevel(device, state.window, state.mouseCooperativeLevel);
                acquireMouse(device);
                return 0;
            }
            haveState = readMouseDeviceState(device, motion);
        }
        if (haveState) {
            *wheelStep = motion.wheel > 0 ? 1 : (motion.wheel < 0 ? -1 : 0);
            // A shown cursor replaces the position with the absolute one in the window; a hidden
            // one adds the relative motion.
            if (state.cursorVisible != 0) {
                pointerPositionInWindow(state.window, *x, *y);
            } else {
                *x += motion.dx;
                *y += motion.dy;
            }
            flags = flagsFromButtons(motion.buttons);
        }
    } else {
        if (state.cursorVisible != 0) {
            pointerPositionInWindow(state.window, *x, *y);
        } else {
            // The cursor is parked again on each read, so its offset from the park point is the
            // motion since the last read: a cursor at 215,190 adds 15 to x and -10 to y.
            int32_t sx = 0, sy = 0;
            globalPointerPosition(sx, sy);
            warpGlobalPointer(HIDDEN_CURSOR_PARK_X, HIDDEN_CURSOR_PARK_Y);
            *x += sx - HIDDEN_CURSOR_PARK_X;
            *y += sy - HIDDEN_CURSOR_PARK_Y;
        }
        flags = flagsFromButtons(pointerButtonsHeld());
    }
    clampToWindow(state.window, x, y);
    return flags;
}

// Hidden: it starts from the record's x,y and stores the result back. Shown: it starts from the
// reference. Example: reference 100,100, x 100, device dx 7 gives x 107 and a reading dx of 7;
// with reset the reference becomes 107, so the next reading without motion has dx 0.
void readMouseState(InputState& state, MouseReading* reading, bool reset) {
    *reading = MouseReading{};
    MouseRecord* r = activeRecord(state);
    if (r == nullptr) return;
    const bool shown = state.cursorVisible != 0;
    int32_t x = shown ? r->refX : r->x;
    int32_t y = shown ? r->refY : r->y;
    int32_t wheelStep = 0;
    const uint32_t flags = readMouseDevice(state, &x, &y, &wheelStep);
    if (!shown) {
        r->x = x;
        r->y = y;
    }
    // The reading keeps the low 16 bits of each value.
    reading->dx = static_cast<int16_t>(x - r->refX);
    reading->dy = static_cast<int16_t>(y - r->refY);
    // The wheel adds up over plain reads: a sum of 2 plus a step of 1 reads 3 and is kept as 3
    // unless reset clears it.
    const int32_t wheel = r->wheel + wheelStep;
    reading->wheel = static_cast<int16_t>(wheel);
    reading->button1 = (flags & MOUSE_FLAG_BUTTON1) != 0 ? 1 : 0;
    reading->button2 = (flags & MOUSE_FLAG_BUTTON2) != 0 ? 1 : 0;
    reading->button3 = (flags & MOUSE_FLAG_BUTTON3) != 0 ? 1 : 0;
    // Even when shown, reset moves both position and reference, so later deltas are measured from
    // here.
    if (reset) {
        r->x = r->refX = x;
        r->y = r->refY = y;
        r->wheel = 0;
    } else {
        r->wheel = wheel;
    }
}

// readMouseState zeroes the reading first, so without an active record the result is false.
bool isAnyMouseButtonDown(InputState& state) {
    MouseReading reading;
    for (uint32_t i = 0; i < state.mice.count; ++i)
        readMouseState(state, &reading, true);
    readMouseState(state, &reading, false);
    return reading.button1 == 1 || reading.button2 == 1 || reading.button3 == 1;
}

// With a count of 32, an index of 40 gives 31 and -3 gives 0; with a count of 1 every index gives
// 0. Growth keeps the existing records and default-builds only the new ones.
void setActiveMouse(InputState& state, int32_t index) {
    const int32_t count = getMouseCount();
    int32_t active = index < count - 1 ? index : count - 1;
    if (active < 0) active = 0;
    state.activeMouse = active;
    if (static_cast<uint32_t>(active) < state.mice.count) return;
    if (!state.mice.reserve(static_cast<uint32_t>(count))) {
        // Without room for the records only the first one stays readable.
        state.activeMouse = 0;
        return;
    }
    for (uint32_t i = state.mice.count; i < static_cast<uint32_t>(count); ++i)
        state.mice.data[i] = MouseRecord{};
    state.mice.count = static_cast<uint32_t>(count);
}

// ---- Show/hide step -------------------------------------------------------------------

void showSystemPointer(InputState& state, bool show) {
    // The device is unacquired before its level changes and acquired again afterwards. That
    // acquire can fail without focus, and readMouseDevice then retries on its next read.
    if (state.mouse != nullptr) {
        MouseDevice& device = *state.mouse;
        unacquireMouse(device);
        state.mouseCooperativeLevel =
            show ? COOP_NONEXCLUSIVE_FOREGROUND : COOP_EXCLUSIVE_FOREGROUND;
        setMouseCooperativeLevel(device, state.window, state.mouseCooperativeLevel);
        acquireMouse(device);
    }
    if (show) {
        const MouseRecord* r = activeRecord(state);
        // The warp happens only on a change from hidden to shown, so a second show leaves the
        // cursor where it is.
        if (state.cursorVisible == 0 && r != nullptr)
            warpPointerInWindow(state.window, r->refX, r->refY);
        setPointerVisible(true);
    } else {
        setPointerVisible(false);
    }
    state.cursorVisible = show ? 1 : 0;
}

void showSystemPointer(double show) {
    // NaN compares unequal to 0, so it shows too.
    if (inputState != nullptr) showSystemPointer(*inputState, show != 0.0);
}

// ---- Game commands ----------------------------------------------------------------------

int32_t getMouseCountCommand() {
    return getMouseCount();
}

void selectMouse(int32_t index) {
    if (inputState == nullptr) return;
    // An index at or past the count selects record 0 rather than the last one; a negative index is
    // clamped to 0 by setActiveMouse.
    setActiveMouse(*inputState, index < getMouseCount() ? index : 0);
}

// The read does not reset, so dx and dy keep growing from the reference until a resetting read.
// With orientation 1, dx 5 and dy 0 give x 0 and y -5. Without a graphics engine the orientation
// is 0.
int32_t getMouseAxis(uint32_t type) {
    if (inputState == nullptr) return 0;
    MouseReading r;
    readMouseState(*inputState, &r, false);
    const int32_t orientation = graphicsEngine != nullptr ? graphicsEngine->orientation : 0;
    int32_t tx = r.dx, ty = r.dy;
    switch (orientation) {
    case 1:
        tx = r.dy;
        ty = -r.dx;
        break;
    case 2:
        tx = -r.dx;
        ty = -r.dy;
        break;
    case 3:
        tx = -r.dy;
        ty = r.dx;
        break;
    default:
        break;
    }
    switch (type) {
    case 0:
        return tx;
    case 1:
        return ty;
    case 2:
        return r.wheel;
    case 3:
        return r.button1;
    case 4:
        return r.button2;
    case 5:
        return r.button3;
    default:
        return 0;
    }
}

// The outputs are zeroed first, so without an input object every value is 0. After the resetting
// read the reference holds the current position. Without a graphics engine that device position is
// returned as it is.
void getMouseStateCommand(int32_t* x, int32_t* y, int32_t* button1, int32_t* button2) {
    *x = *y = *button1 = *button2 = 0;
    if (inputState == nullptr) return;
    MouseReading r;
    readMouseState(*inputState, &r, true);
    *button1 = r.button1 == 1 ? 1 : 0;
    *button2 = r.button2 == 1 ? 1 : 0;
    const MouseRecord* m = activeRecord(*inputState);
    if (m == nullptr) return;
    *x = m->refX;
    *y = m->refY;
    if (graphicsEngine == nullptr) return;
    const OpenGLLumora& g = *graphicsEngine;
    deviceToScreenPoint(g, m->refX, m->refY, *x, *y);
    // Orientations 1 and 3 swap the screen's width and height for the clamp.
    const bool turned = g.orientation == 1 || g.orientation == 3;
    const int32_t limitX = turned ? g.windowHeight : g.windowWidth;
    const int32_t limitY = turned ? g.windowWidth : g.windowHeight;
    *x = *x < 0 ? 0 : (*x > limitX ? limitX : *x);
    *y = *y < 0 ? 0 : (*y > limitY ? limitY : *y);
    // Example: offset 80 and scale 2 turn x 280 into 100.
    if (virtualScalingActive(g)) {
        *x = truncToInt32(static_cast<double>(*x - virtualScreenOffsetX) / virtualScreenScale);
        *y = truncToInt32(static_cast<double>(*y - virtualScreenOffsetY) / virtualScreenScale);
    }
}

// Every value is a whole number taken from the integer command.
void getMouseStateFloat(double* x, double* y, double* button1, double* button2) {
    int32_t ix = 0, iy = 0, b1 = 0, b2 = 0;
    getMouseStateCommand(&ix, &iy, &b1, &b2);
    *x = ix;
    *y = iy;
    *button1 = b1;
    *button2 = b2;
}

// Without a graphics engine the point is stored as given. Setting position and reference together
// makes the next readings show no movement.
void setMousePosition(int32_t x, int32_t y) {
    if (inputState == nullptr) return;
    MouseRecord* m = activeRecord(*inputState);
    if (m == nullptr) return;
    int32_t dx = x, dy = y;
    if (graphicsEngine != nullptr) screenToDevicePoint(*graphicsEngine, x, y, dx, dy);
    m->x = m->refX = dx;
    m->y = m->refY = dy;
}

// Valid indices run from 0 to TOUCH_SLOT_COUNT - 1.
void readTouchSlot(int32_t index, int32_t& x, int32_t& y, int32_t& down) {
    if (index < 0 || index >= TOUCH_SLOT_COUNT) {
        x = y = down = 0;
        return;
    }
    const TouchSlot& slot = touchSlots[index];
    x = slot.x;
    y = slot.y;
    down = slot.down;
}

} // namespace tdl
