// Window service over SDL2 video (see window.h).
#include "platform/window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/events.h"
#include "platform/windows_1252.h"

struct tdl::PlatformWindow {
    SDL_Window* sdl = nullptr;
};

namespace tdl {

namespace {

std::vector<PlatformWindow*> liveWindows;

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

} // namespace

bool initVideo() {
    static int result = -1;
    if (result < 0) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        result = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : 0;
        if (result) {
            // The GL library stays loaded for the whole process: SDL would unload it with the
            // last GL window, and the extension entry points fetched from it must outlive a
            // window being made anew. Drivers without GL fail here and simply make no
            // GL windows.
            SDL_GL_LoadLibrary(nullptr);
            installQuitSignalHandlers();
        }
    }
    return result == 1;
}

bool displayIsInteractive() {
    const char* nonInteractive = std::getenv("TINDREL_NONINTERACTIVE");
    if (nonInteractive && std::strcmp(nonInteractive, "1") == 0) return false;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
    }
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

WindowHandle createWindow(const char* title, int width, int height, const PixelFormatRequest& format) {
    if (!initVideo()) return nullptr;
    applyPixelFormat(format);
    const std::string utf8 = windows1252ToUtf8(title);
    SDL_Window* sdl = SDL_CreateWindow(utf8.c_str(), 0, 0, width < 1 ? 1 : width, height < 1 ? 1 : height,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!sdl) return nullptr;
    auto* window = new PlatformWindow{sdl};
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
    SDL_DestroyWindow(window->sdl);
    delete window;
}

bool getWindowSize(WindowHandle window, int& width, int& height) {
    width = height = 0;
    if (!window) return false;
    SDL_GetWindowSize(window->sdl, &width, &height);
    return true;
}

void setWindowSize(WindowHandle window, int width, int height) {
    if (window) SDL_SetWindowSize(window->sdl, width, height);
}

void setWindowPosition(WindowHandle window, int x, int y) {
    if (window) SDL_SetWindowPosition(window->sdl, x, y);
}

void setWindowTitle(WindowHandle window, const char* text) {
    if (window) SDL_SetWindowTitle(window->sdl, windows1252ToUtf8(text).c_str());
}

std::string getWindowTitle(WindowHandle window) {
    return window ? utf8ToWindows1252(SDL_GetWindowTitle(window->sdl)) : std::string();
}

void showWindow(WindowHandle window) {
    if (!window) return;
    SDL_ShowWindow(window->sdl);
    // Under a bare X server nothing else gives the window focus.
    SDL_RaiseWindow(window->sdl);
    SDL_SetWindowInputFocus(window->sdl);
}

void hideWindow(WindowHandle window) {
    if (window) SDL_HideWindow(window->sdl);
}

void focusWindow(WindowHandle window) {
    if (!window || (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) == 0) return;
    SDL_RaiseWindow(window->sdl);
    SDL_SetWindowInputFocus(window->sdl);
}

void setWindowBordered(WindowHandle window, bool bordered) {
    if (window) SDL_SetWindowBordered(window->sdl, bordered ? SDL_TRUE : SDL_FALSE);
}

bool getWindowBorders(WindowHandle window, int& top, int& left, int& bottom, int& right) {
    top = left = bottom = right = 0;
    return window && SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) == 0;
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

uint32_t windowIdOf(WindowHandle window) { return window ? SDL_GetWindowID(window->sdl) : 0; }

WindowHandle windowFromId(uint32_t id) {
    for (PlatformWindow* w : liveWindows)
        if (SDL_GetWindowID(w->sdl) == id) return w;
    return nullptr;
}

// Used by the GL service, which shares the window record.
SDL_Window* sdlWindowOf(WindowHandle window) { return window ? window->sdl : nullptr; }

} // namespace tdl
