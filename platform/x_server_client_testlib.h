// Test helper shared by the test binaries of several folders, for tests on a real X server
// (the child's own Xvfb): a client of the test's own that changes what the server holds (the
// input focus, a second window, the keyboard mapping) and presses keys through XTEST, as a
// keyboard's arrive; and the engine's own connection.
#pragma once

#include "platform/window.h"
#include "testing/child_process.h"
#include "testing/scratch_folder.h"

#include <functional>
#include <string>
#include <vector>

namespace tdl::testing {

// A connection of its own to the X server of DISPLAY; closed (its windows with it) on
// destruction.
class XServerClient {
  public:
    XServerClient();
    ~XServerClient();
    XServerClient(const XServerClient&) = delete;
    XServerClient& operator=(const XServerClient&) = delete;

    bool connected() const { return display_ != nullptr; }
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
    // A keycode the server maps to no key symbol; 0 when none is left.
    int unusedKeycode();
    // Maps the keycode to the key symbol at every level; the server has the mapping on return.
    // False for a name that is no key symbol.
    bool mapKeycode(int keycode, const char* keysymName);

  private:
    void* display_ = nullptr; // Display*
};

// The X window of an engine window; 0 when it is no X11 window.
unsigned long x11WindowOf(WindowHandle window);

// A round trip on the video layer's own connection to the server: every event the server
// made for the engine before the call then waits in that connection, and the next read of the
// system's events takes it.
void syncVideoConnection(WindowHandle window);

// A child run of the running test (for ranInFreshProcess) under an X server of its own, with
// the leak check told of the block the X video stack's D-Bus library keeps to the end, not
// the engine's leak (its suppression file is written into scratch, which outlives the run).
ChildTestRun childRunOnXServer(const ScratchFolder& scratch);

// Checks the condition every few milliseconds until it holds, at most `seconds` long (a bound
// on the X server's own asynchrony, not a measure); whether it held.
bool waitUntil(const std::function<bool()>& condition, int seconds = 60);

} // namespace tdl::testing
