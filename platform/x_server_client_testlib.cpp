// Test helper: the test's own X client, over Xlib, XTEST and RandR, and the engine's
// connection (see x_server_client_testlib.h).
#include "platform/x_server_client_testlib.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/keyboard.h"
#include "platform/x11_calls.h"

namespace tdl {
SDL_Window* sdlWindowOf(WindowHandle window); // platform/window.cpp
}

namespace tdl::testing {

namespace {

// The engine window as the X server knows it: the video layer's connection and its X window.
X11Window onServer(WindowHandle window) {
    // The tdl:: qualification is needed: inside tdl::testing, the unqualified name would find
    // x11WindowOf(WindowHandle) below and hide the SDL_Window overload.
    return tdl::x11WindowOf(sdlWindowOf(window));
}

} // namespace

// Linked against Xlib directly; a null name connects to DISPLAY, and a failed connection leaves
// display_ null, which makes every call a no-op, 0 or false.
XServerClient::XServerClient() : display_(XOpenDisplay(nullptr)) {}

XServerClient::~XServerClient() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

void XServerClient::pressKey(int keycode, bool down) {
    if (display_ == nullptr) return;
    // XTEST has the server generate the key event as if from the keyboard, so it goes to whichever
    // window has focus; CurrentTime means no delay.
    XTestFakeKeyEvent(display_, static_cast<unsigned>(keycode), down ? True : False, CurrentTime);
    XSync(display_, False);
}

int XServerClient::keycodeOf(const char* keysymName) {
    if (display_ == nullptr) return 0;
    const KeySym sym = XStringToKeysym(keysymName);
    // 0 when the name is no keysym or no keycode in the server's map produces it.
    return sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
}

void XServerClient::setAutoRepeat(bool on) {
    if (display_ == nullptr) return;
    if (on)
        XAutoRepeatOn(display_);
    else
        XAutoRepeatOff(display_);
    XSync(display_, False);
}

unsigned long XServerClient::createWindow() {
    if (display_ == nullptr) return 0;
    Display* d = display_;
    const Window window =
        XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 64, 0,
                            BlackPixel(d, DefaultScreen(d)), WhitePixel(d, DefaultScreen(d)));
    // XMapRaised shows it on top; the window belongs to this connection, so the server destroys it
    // when the connection closes.
    XMapRaised(d, window);
    XSync(d, False);
    return window;
}

void XServerClient::focus(unsigned long window) {
    if (display_ == nullptr) return;
    // RevertToPointerRoot: if the focused window goes away, focus falls back to PointerRoot
    // instead of None.
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

bool XServerClient::focusEngineWindow(WindowHandle window) {
    const uint32_t id = windowIdOf(window);
    focus(x11WindowOf(window));
    // The focus request alone is not enough; this polls until the engine itself reports keyboard
    // focus for the window, within waitUntil's time limit.
    return waitUntil([id] { return windowHasKeyboardFocus(id); });
}

int XServerClient::unusedKeycode() {
    if (display_ == nullptr) return 0;
    int first = 0, last = 0;
    XDisplayKeycodes(display_, &first, &last);
    int perKeycode = 0;
    KeySym* syms =
        XGetKeyboardMapping(display_, static_cast<KeyCode>(first), last - first + 1, &perKeycode);
    if (syms == nullptr) return 0;
    int found = 0;
    // From the highest keycode down, stopping at the first whose levels are all NoSymbol; level l
    // of keycode k sits at (k - first) * perKeycode + l, e.g. first 8, perKeycode 7, keycode 10,
    // level 2 gives index 16.
    for (int keycode = last; keycode >= first && found == 0; --keycode) {
        bool empty = true;
        for (int level = 0; level < perKeycode; ++level)
            empty = empty && syms[(keycode - first) * perKeycode + level] == NoSymbol;
        if (empty) found = keycode;
    }
    XFree(syms);
    // 0 when every keycode has some keysym.
    return found;
}

bool XServerClient::mapKeycode(int keycode, const char* keysymName) {
    if (display_ == nullptr) return false;
    const KeySym sym = XStringToKeysym(keysymName);
    if (sym == NoSymbol) return false;
    // The same keysym on both levels, so the key gives it with or without Shift; the call replaces
    // the mapping of one keycode with these two keysyms.
    KeySym levels[2] = {sym, sym};
    XChangeKeyboardMapping(display_, keycode, 2, levels, 1);
    XSync(display_, False);
    return true;
}

bool XServerClient::destroyWindow(WindowHandle window) {
    const Window target = x11WindowOf(window);
    if (target == 0 || display_ == nullptr) return false;
    // XSync returns only once the server has handled the destroy, so the loss is on the server
    // before the test goes on.
    XDestroyWindow(display_, target);
    XSync(display_, False);
    return true;
}

bool XServerClient::askWindowToClose(WindowHandle window) {
    const Window target = x11WindowOf(window);
    if (target == 0 || display_ == nullptr) return false;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no propagation and an empty mask, the event goes to the client that created the window,
    // the video layer's connection.
    XSendEvent(display_, target, False, NoEventMask, &event);
    XSync(display_, False);
    return true;
}

bool XServerClient::warpPointer(int x, int y) {
    if (display_ == nullptr) return false;
    // Source None and the root as destination make (x, y) absolute screen coordinates.
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    XSync(display_, False);
    return true;
}

bool XServerClient::addScreenMode(int width, int height) {
    if (display_ == nullptr) return false;
    XRRScreenResources* resources = XRRGetScreenResources(display_, DefaultRootWindow(display_));
    if (resources == nullptr) return false;
    const bool hasOutput = resources->noutput > 0;
    // Matches on size only; a mode of that size under any name counts as present.
    bool present = false; // a run of the test that an earlier run of it prepared
    for (int i = 0; i < resources->nmode; ++i)
        present = present || (resources->modes[i].width == static_cast<unsigned>(width) &&
                              resources->modes[i].height == static_cast<unsigned>(height));
    if (hasOutput && !present) {
        // Timings of a 60 Hz mode; the virtual server shows any.
        std::string name = std::to_string(width) + "x" + std::to_string(height) + "_added";
        XRRModeInfo mode;
        std::memset(&mode, 0, sizeof mode);
        mode.width = static_cast<unsigned>(width);
        mode.height = static_cast<unsigned>(height);
        mode.hSyncStart = mode.width + 32;
        mode.hSyncEnd = mode.width + 112;
        // E.g. 800x600 gives hTotal 1024, vTotal 624 and dotClock 1024*624*60 = 38338560.
        mode.hTotal = mode.width + 224;
        mode.vSyncStart = mode.height + 3;
        mode.vSyncEnd = mode.height + 7;
        mode.vTotal = mode.height + 24;
        mode.dotClock = static_cast<unsigned long>(mode.hTotal) * mode.vTotal * 60;
        mode.name = name.data();
        mode.nameLength = static_cast<unsigned>(name.size());
        const RRMode id = XRRCreateMode(display_, DefaultRootWindow(display_), &mode);
        XRRAddOutputMode(display_, resources->outputs[0], id);
        XSync(display_, False);
    }
    XRRFreeScreenResources(resources);
    // true whenever the screen has an output, whether the mode was added now or already there.
    return hasOutput;
}

bool XServerClient::windowGeometry(WindowHandle window, ScreenRect& geometry) {
    geometry = {};
    const Window target = x11WindowOf(window);
    if (target == 0 || display_ == nullptr) return false;
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    // XGetGeometry's x and y are relative to the parent, so only the size is kept; the screen
    // origin comes from translating (0, 0) to the root.
    if (!XGetGeometry(display_, target, &root, &x, &y, &width, &height, &border, &depth))
        return false;
    int screenX = 0, screenY = 0;
    if (!XTranslateCoordinates(display_, target, root, 0, 0, &screenX, &screenY, &child))
        return false;
    geometry = {screenX, screenY, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return true;
}

bool XServerClient::screenSize(int& width, int& height) {
    width = height = 0;
    if (display_ == nullptr) return false;
    Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(display_, DefaultRootWindow(display_), &root, &x, &y, &w, &h, &border,
                      &depth))
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// 0 when the engine window has no SDL window or it is no X11 window.
unsigned long x11WindowOf(WindowHandle window) {
    return onServer(window).window;
}

void syncVideoConnection(WindowHandle window) {
    // Syncs the video layer's connection, not this client's, so requests the engine has queued are
    // handled by the server before the test reads its state; no display means nothing is done.
    if (Display* display = onServer(window).display) XSync(display, False);
}

ChildTestRun childRunOnXServer(const ScratchFolder& scratch) {
    // Written here rather than by ScratchFolder::write: the platform's helpers do not link
    // the test support of testing/, which comes before them on some binaries' link lines.
    const std::string suppressions = (scratch.root / "lsan.supp").string();
    // The file suppresses leak reports from libdbus in the child run, which finds it through
    // LSAN_OPTIONS.
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    ChildTestRun run;
    run.ownXvfb = true;
    run.environment = {"LSAN_OPTIONS=suppressions=" + suppressions};
    return run;
}

// Polls every 5 ms, testing the condition before the deadline on each round, so it runs at least
// once even with no time, and one last test follows the final sleep.
bool waitUntil(const std::function<bool()>& condition, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace tdl::testing
