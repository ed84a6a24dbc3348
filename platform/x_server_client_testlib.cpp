// Test helper: the test's own X client, xdotool and the engine's connection (see
// x_server_client_testlib.h).
#include "platform/x_server_client_testlib.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace tdl {
SDL_Window* sdlWindowOf(WindowHandle window); // platform/window.cpp
}

namespace tdl::testing {

namespace {

Display* displayOf(void* display) {
    return static_cast<Display*>(display);
}

Display* videoDisplayOf(WindowHandle window, Window* xWindow) {
    SDL_Window* sdl = sdlWindowOf(window);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sdl == nullptr || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    if (xWindow != nullptr) *xWindow = info.info.x11.window;
    return info.info.x11.display;
}

} // namespace

XServerClient::XServerClient() : display_(XOpenDisplay(nullptr)) {}

XServerClient::~XServerClient() {
    if (display_ != nullptr) XCloseDisplay(displayOf(display_));
}

void XServerClient::pressKey(int keycode, bool down) {
    if (display_ == nullptr) return;
    XTestFakeKeyEvent(displayOf(display_), static_cast<unsigned>(keycode), down ? True : False,
                      CurrentTime);
    XSync(displayOf(display_), False);
}

int XServerClient::keycodeOf(const char* keysymName) {
    if (display_ == nullptr) return 0;
    const KeySym sym = XStringToKeysym(keysymName);
    return sym == NoSymbol ? 0 : XKeysymToKeycode(displayOf(display_), sym);
}

void XServerClient::setAutoRepeat(bool on) {
    if (display_ == nullptr) return;
    if (on)
        XAutoRepeatOn(displayOf(display_));
    else
        XAutoRepeatOff(displayOf(display_));
    XSync(displayOf(display_), False);
}

unsigned long XServerClient::createWindow() {
    if (display_ == nullptr) return 0;
    Display* d = displayOf(display_);
    const Window window =
        XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 64, 0,
                            BlackPixel(d, DefaultScreen(d)), WhitePixel(d, DefaultScreen(d)));
    XMapRaised(d, window);
    XSync(d, False);
    return window;
}

void XServerClient::focus(unsigned long window) {
    if (display_ == nullptr) return;
    XSetInputFocus(displayOf(display_), window, RevertToPointerRoot, CurrentTime);
    XSync(displayOf(display_), False);
}

int XServerClient::unusedKeycode() {
    if (display_ == nullptr) return 0;
    Display* d = displayOf(display_);
    int first = 0, last = 0;
    XDisplayKeycodes(d, &first, &last);
    int perKeycode = 0;
    KeySym* syms =
        XGetKeyboardMapping(d, static_cast<KeyCode>(first), last - first + 1, &perKeycode);
    if (syms == nullptr) return 0;
    int found = 0;
    for (int keycode = last; keycode >= first && found == 0; --keycode) {
        bool empty = true;
        for (int level = 0; level < perKeycode; ++level)
            empty = empty && syms[(keycode - first) * perKeycode + level] == NoSymbol;
        if (empty) found = keycode;
    }
    XFree(syms);
    return found;
}

bool XServerClient::mapKeycode(int keycode, const char* keysymName) {
    if (display_ == nullptr) return false;
    const KeySym sym = XStringToKeysym(keysymName);
    if (sym == NoSymbol) return false;
    KeySym levels[2] = {sym, sym};
    XChangeKeyboardMapping(displayOf(display_), keycode, 2, levels, 1);
    XSync(displayOf(display_), False);
    return true;
}

unsigned long x11WindowOf(WindowHandle window) {
    Window xWindow = 0;
    return videoDisplayOf(window, &xWindow) != nullptr ? xWindow : 0;
}

void syncVideoConnection(WindowHandle window) {
    if (Display* display = videoDisplayOf(window, nullptr)) XSync(display, False);
}

ChildTestRun childRunOnXServer(const ScratchFolder& scratch) {
    const std::string suppressions = (scratch.root / "lsan.supp").string();
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    ChildTestRun run;
    run.ownXvfb = true;
    run.environment = {"LSAN_OPTIONS=suppressions=" + suppressions};
    return run;
}

bool waitUntil(const std::function<bool()>& condition, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace tdl::testing
