// The X library calls the platform layer makes itself, on the video layer's own connection to
// the X server (internal to platform/): the window's class, its place and the input focus
// (platform/window.cpp), the server's key map (platform/keyboard.cpp) and the error handler
// that turns a window destroyed by another client into its loss (platform/x11_window_loss.cpp).
// The library is the one the video layer loaded; the engine neither links nor loads it itself.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct SDL_Window;

namespace tdl {

struct X11Calls {
    decltype(&XFlush) flush;
    decltype(&XSetClassHint) setClassHint;
    decltype(&XGetInputFocus) getInputFocus;
    decltype(&XGetGeometry) getGeometry;
    decltype(&XTranslateCoordinates) translateCoordinates;
    decltype(&XMoveResizeWindow) moveResizeWindow;
    decltype(&XBell) bell;
    decltype(&XQueryKeymap) queryKeymap;
    decltype(&XKeysymToKeycode) keysymToKeycode;
    decltype(&XDisplayKeycodes) displayKeycodes;
    decltype(&XSetErrorHandler) setErrorHandler;
};

// The calls, looked up once from the X library the video layer has loaded, which then stays
// loaded for the process (the lookup holds a reference to it), so they stay valid through the
// video layer's end and a new start. Null while no X library is loaded (the video layer drives
// no X server) or when it lacks one of them; a later call looks again.
const X11Calls* x11Calls();

// A window of the video layer as the X server knows it: its display (the video layer's
// connection) and its X window.
struct X11Window {
    Display* display = nullptr;
    Window window = 0;
};

// From SDL's window-manager information; display null (and window 0) for a null window and
// for one that is no X11 window.
X11Window x11WindowOf(SDL_Window* sdl);

} // namespace tdl
