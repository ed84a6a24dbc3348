// Test helper shared by the test binaries of several folders, for tests on a real X server
// (the child's own Xvfb): another client of the server the engine runs on (a connection of its
// own, as a window manager or xdotool has) that changes what the server holds (the input
// focus, a second window, the keyboard mapping, the screen's modes), presses keys through
// XTEST as a keyboard's arrive, acts on an engine window as a window manager does, and reads
// the server's own state back; and the engine's own connection.
#pragma once

#include "platform/window.h"
#include "testing/child_process.h"
#include "testing/scratch_folder.h"

#include <functional>
#include <string>
#include <vector>

struct _XDisplay;

namespace tdl::testing {

// A connection of its own to the X server of DISPLAY; closed (its windows with it) on
// destruction. Every call waits until the server has handled its requests. While any client
// is connected the server keeps its state; after the last one it starts afresh.
class XServerClient {
  public:
    XServerClient();
    ~XServerClient();
    XServerClient(const XServerClient&) = delete;
    XServerClient& operator=(const XServerClient&) = delete;

    bool connected() const { return display_ != nullptr; }

    // ---- The keyboard and the focus
    // Presses or releases the key with this keycode through XTEST, as a keyboard does; the
    // server has it so on return.
    void pressKey(int keycode, bool down);
    // The keycode the server gives the key symbol (an X key symbol name: "d", "Escape"); 0
    // for none.
    int keycodeOf(const char* keysymName);
    // The server's autorepeat of held keys, for every client.
    void setAutoRepeat(bool on);
    // A new mapped top-level window of this client, viewable on return.
    unsigned long createWindow();
    // Gives the window the input focus; the server has it there on return.
    void focus(unsigned long window);
    // Gives the engine window the input focus, and waits until the keyboard service sees it
    // there (waitUntil); false when it never does.
    bool focusEngineWindow(WindowHandle window);
    // A keycode the server maps to no key symbol; 0 when none is left.
    int unusedKeycode();
    // Maps the keycode to the key symbol at every level; the server has the mapping on return.
    // False for a name that is no key symbol.
    bool mapKeycode(int keycode, const char* keysymName);

    // ---- Engine windows, the pointer and the screen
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

// The X window of an engine window; 0 when it is no X11 window.
unsigned long x11WindowOf(WindowHandle window);

// A round trip on the video layer's own connection to the server: every event the server
// made for the engine before the call then waits in that connection, and the next read of the
// system's events takes it.
void syncVideoConnection(WindowHandle window);

// A child run under an X server of its own (of the running test for ranInFreshProcess; a
// filter and more environment may be added for runChildTests), with the leak check told of
// the block the X video stack's D-Bus library keeps to the end, not the engine's leak (its
// suppression file is written into scratch, which outlives the run).
ChildTestRun childRunOnXServer(const ScratchFolder& scratch);

// Checks the condition every few milliseconds until it holds, at most `seconds` long (a bound
// on the X server's own asynchrony, not a measure); whether it held.
bool waitUntil(const std::function<bool()>& condition, int seconds = 60);

} // namespace tdl::testing
