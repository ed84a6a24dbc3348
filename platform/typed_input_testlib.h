// Test helper shared by the test binaries of several folders: typing into an engine window
// through SDL's real event queue, so the event service and the pump see what a person's
// keyboard would give them.
#pragma once

#include "platform/window.h"

namespace tdl::testing {

// Queues typed text (UTF-8, at most 31 bytes) for the window, as the text input of a desktop
// keyboard arrives.
void pushTypedText(WindowHandle window, const char* utf8);

// Queues a key-down of a key that types a control character: 8 Backspace, 9 Tab, 13 Return,
// 27 Escape. Other values queue nothing.
void pushControlKeyDown(WindowHandle window, char control);

} // namespace tdl::testing
