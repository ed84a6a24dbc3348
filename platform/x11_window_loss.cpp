// The engine window destroyed under the program by another X client (a window manager's
// destroy action, `xdotool windowclose`). Xlib's default error handler ends the process at the
// first request that names the dead window, and the video layer's own handler passes every
// error on to it; the video layer itself ignores the window's DestroyNotify. Here both become
// the window's loss (platform/window.cpp), which the event service turns into a close
// message, so the run ends through the engine's one end of the run.
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/x11_calls.h"

namespace tdl {

// platform/window.cpp: true when the X window is, or was, an engine window now gone (a
// live one is marked lost by the call).
bool noteX11WindowGone(unsigned long xWindow);
// platform/window.cpp: true when the X window is, or was, an engine window now gone.
bool x11WindowWasLost(unsigned long xWindow);

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);

ErrorHandler previousHandler = nullptr; // the video layer's, which ends in Xlib's default
ErrorHandler xlibDefaultHandler = nullptr;
int handlerDepth = 0;

bool anyWindowLost = false;

// An error that names an engine window which no longer exists is the window's loss, or a
// consequence of it (the teardown still names the dead window), and is dropped. Once a window
// is lost, so is any error that a window or drawable does not exist: the video layer takes
// the results of failed queries on the dead window (its parent, say) as windows. Every other
// error goes where it went before.
int onX11Error(Display* display, XErrorEvent* error) {
    const bool missing = error->error_code == BadWindow || error->error_code == BadDrawable;
    if (missing && noteX11WindowGone(error->resourceid)) anyWindowLost = true;
    if ((missing && anyWindowLost) || x11WindowWasLost(error->resourceid)) return 0;
    // A handler chain that leads back here (the video layer started again after ours was
    // installed) ends in Xlib's own handler instead of going round.
    ErrorHandler next = handlerDepth > 0 ? xlibDefaultHandler : previousHandler;
    if (next == nullptr) return 0;
    ++handlerDepth;
    const int result = next(display, error);
    --handlerDepth;
    return result;
}

// The X events the video layer hands on as system messages: only DestroyNotify is of use;
// none of them reaches the queue.
int SDLCALL filterSystemMessages(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT) return 1;
    const SDL_SysWMmsg* message = event->syswm.msg;
    if (message != nullptr && message->subsystem == SDL_SYSWM_X11 &&
        message->msg.x11.event.type == DestroyNotify &&
        noteX11WindowGone(message->msg.x11.event.xdestroywindow.window))
        anyWindowLost = true;
    return 0;
}

} // namespace

// Called once video has started, before any window exists (setting the event filter drops the
// events queued so far). Does nothing unless the video layer drives an X server.
void watchForX11WindowLoss() {
    static bool watching = false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (watching || driver == nullptr || SDL_strcmp(driver, "x11") != 0) return;
    const X11Calls* x = x11Calls();
    if (x == nullptr) return;
    // A null handler puts Xlib's default in place and answers the one before it.
    previousHandler = x->setErrorHandler(nullptr);
    xlibDefaultHandler = x->setErrorHandler(onX11Error);
    SDL_SetEventFilter(filterSystemMessages, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    watching = true;
}

} // namespace tdl
