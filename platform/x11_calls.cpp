// The X library calls of the platform layer (see x11_calls.h).
#include "platform/x11_calls.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <type_traits>

namespace tdl {

const X11Calls* x11Calls() {
    static X11Calls calls{};
    static bool loaded = false;
    if (loaded) return &calls;
    // RTLD_NOLOAD only finds a libX11 already in the process, taking a reference to it; nothing is
    // loaded when the video layer drives no X server.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (x11 == nullptr) return nullptr;
    bool complete = true;
    // Casts each symbol to its field's type; a missing one clears complete, but the remaining
    // lookups still run.
    auto lookUp = [x11, &complete](const char* name, auto& call) {
        call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(x11, name));
        complete = complete && call != nullptr;
    };
    lookUp("XFlush", calls.flush);
    lookUp("XSetClassHint", calls.setClassHint);
    lookUp("XGetInputFocus", calls.getInputFocus);
    lookUp("XGetGeometry", calls.getGeometry);
    lookUp("XTranslateCoordinates", calls.translateCoordinates);
    lookUp("XMoveResizeWindow", calls.moveResizeWindow);
    lookUp("XBell", calls.bell);
    lookUp("XQueryKeymap", calls.queryKeymap);
    lookUp("XKeysymToKeycode", calls.keysymToKeycode);
    lookUp("XDisplayKeycodes", calls.displayKeycodes);
    lookUp("XSetErrorHandler", calls.setErrorHandler);
    if (!complete) {
        // Drops the reference just taken; loaded stays false, so the next call repeats the whole
        // lookup.
        dlclose(x11);
        return nullptr;
    }
    loaded = true; // the handle is kept: the library stays loaded from here on
    return &calls;
}

X11Window x11WindowOf(SDL_Window* sdl) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the caller's SDL version in info.version.
    SDL_VERSION(&info.version);
    if (sdl == nullptr || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    return {info.info.x11.display, info.info.x11.window};
}

} // namespace tdl
