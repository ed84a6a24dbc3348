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

// Keys that type nothing: a key-down of left Shift or of the Right arrow.
enum class SilentKey { LeftShift, RightArrow };
void pushSilentKeyDown(WindowHandle window, SilentKey key);

// A left mouse button press (down) or release at client point (x, y).
void pushLeftButton(WindowHandle window, bool down, int x, int y);

// The window's close button.
void pushWindowClose(WindowHandle window);

// A thread that queues a repaint request for the window every millisecond while it lives,
// so each message pump finds a message and calls the game's message hook.
class PaintTicker {
  public:
    explicit PaintTicker(WindowHandle window);
    ~PaintTicker();
    PaintTicker(const PaintTicker&) = delete;
    PaintTicker& operator=(const PaintTicker&) = delete;

  private:
    struct State;
    State* state_;
};

} // namespace tdl::testing
