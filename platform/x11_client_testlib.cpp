// Another X client for the tests (x11_client_testlib.h), over Xlib and the RandR library
// loaded at run time, as the video layer loads them.
#include "platform/x11_client_testlib.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>

#include <cstring>
#include <string>

namespace tdl::testing {

namespace {

// Null for a library that failed to load, so one missing library only leaves its own entry points
// null.
template <typename F> F symbol(void* library, const char* name) {
    return library != nullptr ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

// The Xlib and RandR entry points used here, loaded once.
struct XLibraries {
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XDefaultRootWindow) defaultRootWindow = nullptr;
    decltype(&XDestroyWindow) destroyWindow = nullptr;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XSendEvent) sendEvent = nullptr;
    decltype(&XWarpPointer) warpPointer = nullptr;
    decltype(&XGetGeometry) getGeometry = nullptr;
    decltype(&XTranslateCoordinates) translateCoordinates = nullptr;
    decltype(&XRRGetScreenResources) getScreenResources = nullptr;
    decltype(&XRRFreeScreenResources) freeScreenResources = nullptr;
    decltype(&XRRCreateMode) createMode = nullptr;
    decltype(&XRRAddOutputMode) addOutputMode = nullptr;
    bool complete = false;

    // RTLD_NOW resolves the libraries' symbols at load; the handles are never closed, so the
    // pointers stay valid for the process.
    XLibraries() {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW);
        void* xrandr = dlopen("libXrandr.so.2", RTLD_NOW);
        openDisplay = symbol<decltype(openDisplay)>(x11, "XOpenDisplay");
        closeDisplay = symbol<decltype(closeDisplay)>(x11, "XCloseDisplay");
        sync = symbol<decltype(sync)>(x11, "XSync");
        defaultRootWindow = symbol<decltype(defaultRootWindow)>(x11, "XDefaultRootWindow");
        destroyWindow = symbol<decltype(destroyWindow)>(x11, "XDestroyWindow");
        internAtom = symbol<decltype(internAtom)>(x11, "XInternAtom");
        sendEvent = symbol<decltype(sendEvent)>(x11, "XSendEvent");
        warpPointer = symbol<decltype(warpPointer)>(x11, "XWarpPointer");
        getGeometry = symbol<decltype(getGeometry)>(x11, "XGetGeometry");
        translateCoordinates = symbol<decltype(translateCoordinates)>(x11, "XTranslateCoordinates");
        getScreenResources = symbol<decltype(getScreenResources)>(xrandr, "XRRGetScreenResources");
        freeScreenResources =
            symbol<decltype(freeScreenResources)>(xrandr, "XRRFreeScreenResources");
        createMode = symbol<decltype(createMode)>(xrandr, "XRRCreateMode");
        addOutputMode = symbol<decltype(addOutputMode)>(xrandr, "XRRAddOutputMode");
        // All fourteen entry points of both libraries must be found; AnotherXClient connects only
        // then, so each method's check of display_ also covers a missing entry point.
        complete = openDisplay && closeDisplay && sync && defaultRootWindow && destroyWindow &&
                   internAtom && sendEvent && warpPointer && getGeometry && translateCoordinates &&
                   getScreenResources && freeScreenResources && createMode && addOutputMode;
    }
};

// A function-local static: the libraries are loaded on the first call and shared by every client
// after.
const XLibraries& x() {
    static const XLibraries libraries;
    return libraries;
}

// The X id of an engine window, 0 when it has none.
Window xWindowOf(WindowHandle window) {
    // The same query as x11WindowOf in x11_calls.cpp, reduced to the window id: 0 when SDL has no
    // such window or it is no X11 window.
    SDL_Window* sdl = SDL_GetWindowFromID(windowIdOf(window));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sdl == nullptr || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

} // namespace

// A null name makes XOpenDisplay use DISPLAY; display_ stays null if the entry points are
// incomplete or the connection fails.
AnotherXClient::AnotherXClient() : display_(x().complete ? x().openDisplay(nullptr) : nullptr) {}

AnotherXClient::~AnotherXClient() {
    if (display_ != nullptr) x().closeDisplay(display_);
}

bool AnotherXClient::destroyWindow(WindowHandle window) {
    const Window target = xWindowOf(window);
    if (target == 0 || display_ == nullptr) return false;
    x().destroyWindow(display_, target);
    x().sync(display_, False);
    return true;
}

bool AnotherXClient::askWindowToClose(WindowHandle window) {
    const Window target = xWindowOf(window);
    if (target == 0 || display_ == nullptr) return false;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    // A WM_PROTOCOLS ClientMessage whose first data word is the WM_DELETE_WINDOW atom; False lets
    // XInternAtom create an atom the server lacks.
    event.xclient.message_type = x().internAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(x().internAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no propagation and an empty event mask, XSendEvent delivers the event to the client
    // that created the target window, here the video layer's connection.
    x().sendEvent(display_, target, False, NoEventMask, &event);
    x().sync(display_, False);
    return true;
}

bool AnotherXClient::warpPointer(int px, int py) {
    if (display_ == nullptr) return false;
    // Source None moves the pointer wherever it is; with the root as destination, (px, py) are
    // absolute screen coordinates.
    x().warpPointer(display_, None, x().defaultRootWindow(display_), 0, 0, 0, 0, px, py);
    x().sync(display_, False);
    return true;
}

bool AnotherXClient::addScreenMode(int width, int height) {
    if (display_ == nullptr) return false;
    XRRScreenResources* resources =
        x().getScreenResources(display_, x().defaultRootWindow(display_));
    if (resources == nullptr) return false;
    // With no output there is nowhere to add a mode, and false is returned.
    const bool hasOutput = resources->noutput > 0;
    bool present = false; // a run of the test that an earlier run of it prepared
    // Matches on width and height only, so a mode of that size under any name or timing counts as
    // present.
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
        // E.g. 640x480 gives hSyncStart 672, hSyncEnd 752, hTotal 864, vSyncStart 483, vSyncEnd
        // 487, vTotal 504 and dotClock 864*504*60 = 26127360.
        mode.hSyncStart = mode.width + 32;
        mode.hSyncEnd = mode.width + 112;
        mode.hTotal = mode.width + 224;
        mode.vSyncStart = mode.height + 3;
        mode.vSyncEnd = mode.height + 7;
        mode.vTotal = mode.height + 24;
        mode.dotClock = static_cast<unsigned long>(mode.hTotal) * mode.vTotal * 60;
        mode.name = name.data();
        mode.nameLength = static_cast<unsigned>(name.size());
        const RRMode id = x().createMode(display_, x().defaultRootWindow(display_), &mode);
        x().addOutputMode(display_, resources->outputs[0], id);
        x().sync(display_, False);
    }
    // Freed on every path after a successful query; the result is hasOutput, so a mode already
    // present also gives true.
    x().freeScreenResources(resources);
    return hasOutput;
}

bool AnotherXClient::windowGeometry(WindowHandle window, ScreenRect& geometry) {
    // Cleared first, so every false return leaves an empty rectangle.
    geometry = {};
    const Window target = xWindowOf(window);
    if (target == 0 || display_ == nullptr) return false;
    Window root = 0, child = 0;
    int x0 = 0, y0 = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    // XGetGeometry's x and y are relative to the parent, so only the size is kept from it; width
    // and height exclude the border.
    if (!x().getGeometry(display_, target, &root, &x0, &y0, &width, &height, &border, &depth))
        return false;
    int screenX = 0, screenY = 0;
    // Translating the window's own (0, 0) into root coordinates gives its origin on the screen.
    if (!x().translateCoordinates(display_, target, root, 0, 0, &screenX, &screenY, &child))
        return false;
    geometry = {screenX, screenY, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return true;
}

bool AnotherXClient::screenSize(int& width, int& height) {
    width = height = 0;
    if (display_ == nullptr) return false;
    Window root = 0;
    int x0 = 0, y0 = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    // The root window's size is the screen's size.
    if (!x().getGeometry(display_, x().defaultRootWindow(display_), &root, &x0, &y0, &w, &h,
                         &border, &depth))
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

} // namespace tdl::testing
