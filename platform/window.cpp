// Window service over SDL2 video (see window.h).
#include "platform/window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/windows_1252.h"
#include "platform/x11_calls.h"

struct tdl::PlatformWindow {
    SDL_Window* sdl = nullptr;
    unsigned long xWindow = 0; // its X window; 0 when it is no X11 window
    // Destroyed by another X client: no request may name it any more, and the video layer,
    // which waits for map and unmap events of its windows, must not act on it.
    bool lost = false;
    bool lossReported = false; // takeNewlyLostWindow has handed it out
};

namespace tdl {

namespace {

std::vector<PlatformWindow*> liveWindows;
std::vector<unsigned long> lostX11Windows; // X windows of engine windows lost, in order
std::string videoFailure;

constexpr int LOST_WINDOW_UNMAP_WAIT_MS = 1000; // bound on reading a lost window's unmap
constexpr int LOST_WINDOW_POLL_MS = 10;

// The X library calls to make on the window, which target is set to as the X server knows it;
// null when the window is no X11 window.
const X11Calls* x11CallsFor(SDL_Window* sdl, X11Window& target) {
    target = x11WindowOf(sdl);
    return target.display != nullptr ? x11Calls() : nullptr;
}

// WM_CLASS, name and class, of a window not yet shown (the window manager reads it when the
// window is mapped); the video layer would take the program file's name.
void setX11WindowClass(SDL_Window* sdl) {
    X11Window target;
    const X11Calls* x = x11CallsFor(sdl, target);
    if (x == nullptr) return;
    std::string name = WINDOW_CLASS_NAME;
    XClassHint hint{name.data(), name.data()};
    x->setClassHint(target.display, target.window, &hint);
    x->flush(target.display);
}

// Drivers that run without showing anything: off-screen GL, and the dummy driver (alone or
// with evdev input).
bool isInvisibleDriver(const char* driver) {
    return driver != nullptr &&
           (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0 ||
            SDL_strcasecmp(driver, "evdev") == 0);
}

// Whether the Wayland client library could find a compositor at all. When it cannot, SDL's
// attempt only prints the library's complaint about XDG_RUNTIME_DIR, so it is not made.
bool waylandReachable() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* socket = std::getenv("WAYLAND_SOCKET");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return (socket != nullptr && *socket != 0) || (display != nullptr && display[0] == '/') ||
           (runtime != nullptr && *runtime != 0);
}

// The video drivers SDL offers that show a window, comma-separated in SDL's order.
std::string visibleVideoDrivers() {
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (name == nullptr || isInvisibleDriver(name)) continue;
        if (SDL_strcasecmp(name, "wayland") == 0 && !waylandReachable()) continue;
        if (!list.empty()) list += ',';
        list += name;
    }
    return list;
}

// "NAME=value cannot be opened" or "NAME is not set", the value cut to a sane length.
std::string displayVariableState(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == 0) return std::string(name) + " is not set";
    return std::string(name) + "=" + std::string(value).substr(0, 200) + " cannot be opened";
}

void applyPixelFormat(const PixelFormatRequest& f) {
    const int channel = f.colourBits >= 24 ? 8 : (f.colourBits >= 15 ? 5 : 4);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, f.colourBits == 16 ? 6 : channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, f.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, f.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, f.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, f.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, f.samples > 0 ? f.samples : 0);
}

// The video layer's window to act on: null for a null window and for one that is lost.
SDL_Window* actOn(WindowHandle window) {
    return window && !window->lost ? window->sdl : nullptr;
}

} // namespace

void watchForX11WindowLoss(); // platform/x11_window_loss.cpp

bool initVideo() {
    static int result = -1;
    if (result < 0) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        // The hint reads SDL_VIDEODRIVER from the environment unless set in the program.
        const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        if (requested != nullptr && *requested != 0) {
            result = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : 0;
            if (!result)
                videoFailure = std::string("SDL_VIDEODRIVER=") + requested + ": " + SDL_GetError();
        } else {
            // Only the drivers that show a window, in SDL's order, as SDL's list form.
            const std::string visible = visibleVideoDrivers();
            SDL_SetHint(SDL_HINT_VIDEODRIVER, visible.c_str());
            result = !visible.empty() && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : 0;
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
            if (!result)
                videoFailure = displayVariableState("DISPLAY") + ", " +
                               displayVariableState("WAYLAND_DISPLAY") +
                               " (SDL_VIDEODRIVER=offscreen runs without a display)";
        }
        if (result) {
            // The GL library stays loaded for the whole process: SDL would unload it with the
            // last GL window, and the extension entry points fetched from it must outlive a
            // window being made anew. Drivers without GL fail here and simply make no
            // GL windows.
            SDL_GL_LoadLibrary(nullptr);
            installQuitSignalHandlers();
            watchForX11WindowLoss();
        }
    }
    return result == 1;
}

const char* videoFailureReason() {
    return videoFailure.c_str();
}

namespace {
bool nonInteractiveSet() {
    const char* nonInteractive = std::getenv("TINDREL_NONINTERACTIVE");
    return nonInteractive != nullptr && std::strcmp(nonInteractive, "1") == 0;
}
} // namespace

bool desktopCanBeAsked() {
    if (nonInteractiveSet()) return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

bool displayIsInteractive() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (nonInteractiveSet()) return false;
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver != nullptr && !isInvisibleDriver(driver);
    }
    return desktopCanBeAsked();
}

WindowHandle createWindow(const char* title, int width, int height,
                          const PixelFormatRequest& format) {
    if (!initVideo()) return nullptr;
    applyPixelFormat(format);
    const std::string utf8 = windows1252ToUtf8(title);
    SDL_Window* sdl =
        SDL_CreateWindow(utf8.c_str(), 0, 0, width < 1 ? 1 : width, height < 1 ? 1 : height,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!sdl) return nullptr;
    setX11WindowClass(sdl);
    auto* window = new PlatformWindow{sdl, x11WindowOf(sdl).window};
    liveWindows.push_back(window);
    return window;
}

void destroyWindow(WindowHandle window) {
    if (!window) return;
    for (auto it = liveWindows.begin(); it != liveWindows.end(); ++it)
        if (*it == window) {
            liveWindows.erase(it);
            break;
        }
    if (window->lost) {
        // The video layer hides a window it believes shown before destroying it, and waits
        // for an unmap event that a dead window never sends. The server unmapped the window
        // before destroying it, so that event is already on its way: it is read first.
        for (int waited = 0; (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0;
             waited += LOST_WINDOW_POLL_MS) {
            SDL_PumpEvents(); // the events stay queued for the engine's pump
            if ((SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) == 0) break;
            if (waited >= LOST_WINDOW_UNMAP_WAIT_MS) break;
            SDL_Delay(LOST_WINDOW_POLL_MS);
        }
    }
    SDL_DestroyWindow(window->sdl);
    delete window;
}

bool windowIsLost(WindowHandle window) {
    return window && window->lost;
}

// Used by the X error handler and event filter (platform/x11_window_loss.cpp): whether the X
// window is one of an engine window lost; and the same after marking a live engine window
// with that X window lost.
bool x11WindowWasLost(unsigned long xWindow) {
    for (unsigned long lost : lostX11Windows)
        if (lost == xWindow) return true;
    return false;
}

bool noteX11WindowGone(unsigned long xWindow) {
    if (xWindow == 0) return false;
    for (PlatformWindow* w : liveWindows)
        if (w->xWindow == xWindow) {
            if (!w->lost) lostX11Windows.push_back(xWindow);
            w->lost = true;
            return true;
        }
    return x11WindowWasLost(xWindow);
}

// Used by the event service: the next lost window whose loss it has not been told of yet.
WindowHandle takeNewlyLostWindow() {
    for (PlatformWindow* w : liveWindows)
        if (w->lost && !w->lossReported) {
            w->lossReported = true;
            return w;
        }
    return nullptr;
}

bool clientToScreen(WindowHandle window, int32_t& x, int32_t& y) {
    if (!window) return false;
    int left = 0, top = 0;
    SDL_GetWindowPosition(window->sdl, &left, &top);
    x += left;
    y += top;
    return true;
}

bool screenToClient(WindowHandle window, int32_t& x, int32_t& y) {
    if (!window) return false;
    int left = 0, top = 0;
    SDL_GetWindowPosition(window->sdl, &left, &top);
    x -= left;
    y -= top;
    return true;
}

void setScreenSaverAllowed(bool allowed) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (allowed)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

bool screenSaverAllowed() {
    return SDL_IsScreenSaverEnabled() == SDL_TRUE;
}

bool getWindowSize(WindowHandle window, int& width, int& height) {
    width = height = 0;
    if (!window) return false;
    SDL_GetWindowSize(window->sdl, &width, &height);
    return true;
}

void setWindowSize(WindowHandle window, int width, int height) {
    if (SDL_Window* sdl = actOn(window)) SDL_SetWindowSize(sdl, width, height);
}

void setWindowPosition(WindowHandle window, int x, int y) {
    if (SDL_Window* sdl = actOn(window)) SDL_SetWindowPosition(sdl, x, y);
}

void setWindowTitle(WindowHandle window, const char* text) {
    if (SDL_Window* sdl = actOn(window)) SDL_SetWindowTitle(sdl, windows1252ToUtf8(text).c_str());
}

std::string getWindowTitle(WindowHandle window) {
    return window ? utf8ToWindows1252(SDL_GetWindowTitle(window->sdl)) : std::string();
}

void showWindow(WindowHandle window) {
    SDL_Window* sdl = actOn(window);
    if (!sdl) return;
    SDL_ShowWindow(sdl);
    // Under a bare X server nothing else gives the window focus.
    SDL_RaiseWindow(sdl);
    SDL_SetWindowInputFocus(sdl);
}

void hideWindow(WindowHandle window) {
    if (SDL_Window* sdl = actOn(window)) SDL_HideWindow(sdl);
}

void focusWindow(WindowHandle window) {
    SDL_Window* sdl = actOn(window);
    if (!sdl || (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) == 0) return;
    SDL_RaiseWindow(sdl);
    SDL_SetWindowInputFocus(sdl);
}

void setWindowBordered(WindowHandle window, bool bordered) {
    if (SDL_Window* sdl = actOn(window))
        SDL_SetWindowBordered(sdl, bordered ? SDL_TRUE : SDL_FALSE);
}

bool getWindowBorders(WindowHandle window, int& top, int& left, int& bottom, int& right) {
    top = left = bottom = right = 0;
    SDL_Window* sdl = actOn(window);
    return sdl && SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right) == 0;
}

bool getDesktopMode(int& width, int& height, int& bitsPerPixel) {
    width = height = bitsPerPixel = 0;
    SDL_DisplayMode mode;
    if (!initVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    width = mode.w;
    height = mode.h;
    const int bytes = SDL_BYTESPERPIXEL(mode.format);
    bitsPerPixel = bytes > 0 ? bytes * 8 : static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    return true;
}

bool getWorkArea(ScreenRect& area) {
    area = {};
    SDL_Rect r;
    if (!initVideo() || SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
    area = {r.x, r.y, r.w, r.h};
    return true;
}

uint32_t windowIdOf(WindowHandle window) {
    return window ? SDL_GetWindowID(window->sdl) : 0;
}

WindowHandle windowFromId(uint32_t id) {
    for (PlatformWindow* w : liveWindows)
        if (SDL_GetWindowID(w->sdl) == id) return w;
    return nullptr;
}

// Used by the GL service, which shares the window record.
SDL_Window* sdlWindowOf(WindowHandle window) {
    return window ? window->sdl : nullptr;
}

// Used by the services that make requests on a window: null for a lost one, as for null.
SDL_Window* sdlWindowToActOn(WindowHandle window) {
    return actOn(window);
}

// Used by the keyboard service: whether the X server's input focus is on the window now,
// which the video layer learns only when it pumps the focus event. False for a window that
// is no X11 window.
bool x11InputFocusIsOn(SDL_Window* sdl) {
    X11Window target;
    const X11Calls* x = x11CallsFor(sdl, target);
    if (x == nullptr) return false;
    Window focus = 0;
    int revertTo = 0;
    return x->getInputFocus(target.display, &focus, &revertTo) && focus == target.window;
}

// ---- Display modes, work area and window placement -------------------------------------

namespace {

int displayOf(SDL_Window* sdl) {
    const int index = sdl ? SDL_GetWindowDisplayIndex(sdl) : -1;
    return index >= 0 ? index : 0;
}

// Bits per pixel as Windows counts them: bytes per pixel x 8.
int windowsBitsPerPixel(Uint32 format) {
    const int bytes = SDL_BYTESPERPIXEL(format);
    return bytes > 0 ? bytes * 8 : static_cast<int>(SDL_BITSPERPIXEL(format));
}

bool findExactMode(int display, int width, int height, int bitsPerPixel, SDL_DisplayMode& found) {
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
        if (mode.w != width || mode.h != height) continue;
        if (bitsPerPixel != 0 && windowsBitsPerPixel(mode.format) != bitsPerPixel) continue;
        found = mode; // the list runs from the highest refresh rate down
        return true;
    }
    return false;
}

bool hasMode(SDL_Window* sdl, int width, int height) {
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    SDL_DisplayMode current;
    if (SDL_GetCurrentDisplayMode(displayOf(sdl), &current) != 0) return false;
    return w == width && h == height && current.w == width && current.h == height;
}

constexpr int FULLSCREEN_SETTLE_MS = 500; // how long a switch may take to show its size
constexpr int FULLSCREEN_POLL_MS = 10;

bool sameRect(const ScreenRect& a, const ScreenRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The window's client area as the X server has it (origin on the screen, size); false when
// the window is no X11 window.
bool x11ClientArea(SDL_Window* sdl, ScreenRect& area) {
    X11Window target;
    const X11Calls* x = x11CallsFor(sdl, target);
    if (x == nullptr) return false;
    Window root = 0, child = 0;
    int left = 0, top = 0, screenX = 0, screenY = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    const bool known = x->getGeometry(target.display, target.window, &root, &left, &top, &width,
                                      &height, &border, &depth) != 0 &&
                       x->translateCoordinates(target.display, target.window, root, 0, 0, &screenX,
                                               &screenY, &child) != 0;
    if (known) area = {screenX, screenY, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return known;
}

// Asks the X server to put the window's client area at the area's origin with its size (a
// window manager may decide itself where a window it manages goes).
void placeX11Window(SDL_Window* sdl, const ScreenRect& area) {
    X11Window target;
    const X11Calls* x = x11CallsFor(sdl, target);
    if (x == nullptr) return;
    x->moveResizeWindow(target.display, target.window, area.x, area.y,
                        static_cast<unsigned>(area.width), static_cast<unsigned>(area.height));
    x->flush(target.display);
}

// A fullscreen window covers its display from the display's origin. A window manager puts it
// there; the video layer does not move it itself, so without one it would stay where
// windowed mode placed it (and report the display's origin all the same): then it is moved.
// The placement is not part of the switch's success.
void coverDisplay(SDL_Window* sdl, int width, int height) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(displayOf(sdl), &bounds) != 0) return;
    const ScreenRect target{bounds.x, bounds.y, width, height};
    ScreenRect now;
    if (!x11ClientArea(sdl, now) || sameRect(now, target)) return;
    placeX11Window(sdl, target);
    for (int waited = 0; waited < FULLSCREEN_SETTLE_MS; waited += FULLSCREEN_POLL_MS) {
        SDL_PumpEvents(); // the events stay queued for the engine's pump
        if (!x11ClientArea(sdl, now) || sameRect(now, target)) return;
        SDL_Delay(FULLSCREEN_POLL_MS);
    }
}

} // namespace

bool enterFullscreenDisplayMode(WindowHandle window, int width, int height, int bitsPerPixel) {
    SDL_Window* sdl = actOn(window);
    if (!sdl) return false;
    SDL_DisplayMode mode;
    if (!findExactMode(displayOf(sdl), width, height, bitsPerPixel, mode)) return false;
    if (SDL_SetWindowDisplayMode(sdl, &mode) != 0) return false;
    // A hidden window only records the request; the mode changes when it is shown.
    SDL_ShowWindow(sdl);
    if (SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_SetWindowFullscreen(sdl, 0);
        return false;
    }
    for (int waited = 0;; waited += FULLSCREEN_POLL_MS) {
        SDL_PumpEvents(); // the events stay queued for the engine's pump
        if (hasMode(sdl, width, height)) {
            coverDisplay(sdl, width, height);
            return true;
        }
        if (waited >= FULLSCREEN_SETTLE_MS) break;
        SDL_Delay(FULLSCREEN_POLL_MS);
    }
    SDL_SetWindowFullscreen(sdl, 0);
    return false;
}

void leaveFullscreenDisplayMode(WindowHandle window) {
    if (SDL_Window* sdl = actOn(window)) SDL_SetWindowFullscreen(sdl, 0);
}

bool windowIsFullscreen(WindowHandle window) {
    SDL_Window* sdl = sdlWindowOf(window);
    return sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool windowIsShown(WindowHandle window) {
    SDL_Window* sdl = sdlWindowOf(window);
    return sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) != 0;
}

bool windowIsBordered(WindowHandle window) {
    SDL_Window* sdl = sdlWindowOf(window);
    return sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS) == 0;
}

bool getWindowWorkArea(WindowHandle window, ScreenRect& area) {
    area = {};
    if (!initVideo()) return false;
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(displayOf(sdlWindowOf(window)), &r) != 0) return false;
    area = {r.x, r.y, r.w, r.h};
    return true;
}

void setWindowAlwaysOnTop(WindowHandle window, bool onTop) {
    if (SDL_Window* sdl = actOn(window))
        SDL_SetWindowAlwaysOnTop(sdl, onTop ? SDL_TRUE : SDL_FALSE);
}

void soundAlert(WindowHandle window) {
    X11Window target;
    const X11Calls* x = x11CallsFor(sdlWindowOf(window), target);
    if (x == nullptr) return;
    x->bell(target.display, 0);
    x->flush(target.display);
}

int listTopLevelWindows(WindowHandle* windows, int capacity) {
    int n = 0;
    for (PlatformWindow* w : liveWindows)
        if (n < capacity) windows[n++] = w;
    return n;
}

bool isLiveWindow(WindowHandle window) {
    for (PlatformWindow* w : liveWindows)
        if (w == window) return true;
    return false;
}

bool getWindowPlacement(WindowHandle window, WindowPlacement& placement) {
    placement = {};
    if (!isLiveWindow(window)) return false;
    SDL_GetWindowPosition(window->sdl, &placement.x, &placement.y);
    SDL_GetWindowSize(window->sdl, &placement.width, &placement.height);
    const Uint32 flags = SDL_GetWindowFlags(window->sdl);
    placement.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    placement.minimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
    return true;
}

bool setWindowPlacement(WindowHandle window, const WindowPlacement& placement) {
    if (!isLiveWindow(window) || window->lost) return false;
    SDL_RestoreWindow(window->sdl);
    SDL_SetWindowPosition(window->sdl, placement.x, placement.y);
    SDL_SetWindowSize(window->sdl, placement.width, placement.height);
    if (placement.maximized) SDL_MaximizeWindow(window->sdl);
    if (placement.minimized) SDL_MinimizeWindow(window->sdl);
    return true;
}

} // namespace tdl
