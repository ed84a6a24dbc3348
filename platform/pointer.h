// System pointer service: the cursor position relative to a window's client area, placing
// the cursor, and showing or hiding it. Main thread only.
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

} // namespace tdl
