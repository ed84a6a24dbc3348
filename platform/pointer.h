// System pointer service: the cursor position on the desktop and relative to a window's
// client area, placing the cursor, showing or hiding it, the buttons held, the relative
// (exclusive) mouse, and the system version the engine picks its mouse model by. Main thread
// only.
#pragma once
#include "platform/window.h"

#include <cstdint>

namespace tdl {

// Cursor position in the window's client coordinates (GetCursorPos + ScreenToClient);
// false and (0, 0) when there is no window or no pointer.
bool pointerPositionInWindow(WindowHandle window, int32_t& x, int32_t& y);
// Moves the cursor to a client point of the window; nothing for a null window.
void warpPointerInWindow(WindowHandle window, int32_t x, int32_t y);
// Shows the arrow pointer or hides the pointer.
void setPointerVisible(bool visible);

// Cursor position in desktop pixels (GetCursorPos); (0, 0) before video is started.
void globalPointerPosition(int32_t& x, int32_t& y);
// Puts the cursor at a desktop point (SetCursorPos); nothing before video is started.
void warpGlobalPointer(int32_t x, int32_t y);

// Pointer button bits held right now (GetAsyncKeyState of the three mouse buttons).
constexpr uint32_t POINTER_BUTTON_LEFT = 1;
constexpr uint32_t POINTER_BUTTON_RIGHT = 2;
constexpr uint32_t POINTER_BUTTON_MIDDLE = 4;
uint32_t pointerButtonsHeld();

// Size of the window's outer rectangle, decorations included (GetWindowRect); false and
// 0 x 0 for a null window. Without a window manager's borders it is the client size.
bool windowOuterSize(WindowHandle window, int32_t& width, int32_t& height);

// Relative mouse (the exclusive mouse device): with relative mode on, the pointer is hidden
// and held in the focused window, and motion is reported without limits. Returns false when
// the mode cannot be changed.
bool setRelativePointerMode(bool on);
// Movement since the previous call, the wheel steps summed from events since then (positive
// away from the user), and the button bits held. Both sums restart at 0 with each call.
struct RelativePointerMotion {
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t wheel = 0;
    uint32_t buttons = 0;
};
void readRelativePointerMotion(RelativePointerMotion& out);

// The system version the engine chooses its mouse model by (GetVersionExA): always 6.2 here,
// the version from which mouse input arrives as pointer messages.
void systemVersion(int32_t& major, int32_t& minor);

} // namespace tdl
