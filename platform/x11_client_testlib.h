// Test helper shared by the test binaries of several folders: another client of the X server
// the engine runs on (a connection of its own, as a window manager or xdotool has), acting on
// an engine window or the screen and reading the server's own state back. Every call waits
// until the server has handled its requests. While any client is connected the server keeps
// its state; after the last one it starts afresh.
#pragma once

#include "platform/window.h"

struct _XDisplay;

namespace tdl::testing {

class AnotherXClient {
  public:
    AnotherXClient(); // connects to the display DISPLAY names
    ~AnotherXClient();
    AnotherXClient(const AnotherXClient&) = delete;
    AnotherXClient& operator=(const AnotherXClient&) = delete;
    bool connected() const { return display_ != nullptr; }

    // Each is false when the client is not connected or the window has no X id.
    // XDestroyWindow on the engine window, as a window manager's destroy action does.
    bool destroyWindow(WindowHandle window);
    // A WM_DELETE_WINDOW message to the engine window, as a window manager's close button
    // sends.
    bool askWindowToClose(WindowHandle window);
    // Puts the pointer at a point of the screen.
    bool warpPointer(int x, int y);
    // Adds a mode of width x height to the screen's first output while this client is
    // connected (a mode of that size already there is kept instead).
    bool addScreenMode(int width, int height);
    // The window's client area as the server has it: origin on the screen, and size.
    bool windowGeometry(WindowHandle window, ScreenRect& geometry);
    // The screen's size as the server has it.
    bool screenSize(int& width, int& height);

  private:
    _XDisplay* display_;
};

} // namespace tdl::testing
