// OpenGL service over SDL2 (see gl.h).
#include "platform/gl.h"

#include <SDL.h>

#include <cstring>

namespace tdl {

SDL_Window* sdlWindowOf(WindowHandle window);      // platform/window.cpp
SDL_Window* sdlWindowToActOn(WindowHandle window); // platform/window.cpp

// Gives null without calling SDL when the handle has no SDL window behind it; otherwise whatever
// SDL_GL_CreateContext returns, null on failure.
GlContextHandle createGlContext(WindowHandle window) {
    SDL_Window* sdl = sdlWindowOf(window);
    return sdl ? SDL_GL_CreateContext(sdl) : nullptr;
}

bool makeGlContextCurrent(WindowHandle window, GlContextHandle context) {
    // Releasing looks the window up with sdlWindowOf, not sdlWindowToActOn, so a release still
    // reaches SDL for a window the latter would refuse. Binding a real context needs
    // sdlWindowToActOn to give a window, or it returns false and leaves the current context alone.
    if (!context) return SDL_GL_MakeCurrent(sdlWindowOf(window), nullptr) == 0;
    SDL_Window* sdl = sdlWindowToActOn(window);
    return sdl && SDL_GL_MakeCurrent(sdl, static_cast<SDL_GLContext>(context)) == 0;
}

void deleteGlContext(GlContextHandle context) {
    if (context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

void* lookupGlFunction(const char* name) {
    return name ? SDL_GL_GetProcAddress(name) : nullptr;
}

bool setSwapInterval(int interval) {
    return SDL_GL_SetSwapInterval(interval) == 0;
}

namespace {
// Counts only swaps that reached SDL_GL_SwapWindow, summed over all windows.
uint64_t swapsDone = 0;
void (*swapObserver)() = nullptr;
} // namespace

void setBufferSwapObserver(void (*observer)()) {
    swapObserver = observer;
}

void swapWindowBuffers(WindowHandle window) {
    if (SDL_Window* sdl = sdlWindowToActOn(window)) {
        // Runs before the swap, while the back buffer still holds the frame about to be shown.
        if (swapObserver != nullptr) swapObserver();
        SDL_GL_SwapWindow(sdl);
        ++swapsDone;
    }
}

uint64_t bufferSwapCount() {
    return swapsDone;
}

bool pixelFormatWorks(const PixelFormatRequest& format) {
    // Saved because creating the probe's context makes it current and so replaces the caller's
    // context.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    WindowHandle probe = createWindow("", 16, 16, format);
    bool works = false;
    if (probe) {
        GlContextHandle context = createGlContext(probe);
        works = context != nullptr;
        if (works) {
            // The visual must really have the samples asked for; a driver may round down.
            int samples = 0;
            SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
            // A request of 0 samples skips the check. Asking for 8 and getting 4 counts as not
            // working.
            if (format.samples > 0 && samples < format.samples) works = false;
        }
        // Released before deletion so no deleted context stays current.
        SDL_GL_MakeCurrent(sdlWindowOf(probe), nullptr);
        deleteGlContext(context);
        destroyWindow(probe);
    }
    // Restored only when something was current before; otherwise nothing is current afterwards.
    if (previousContext) SDL_GL_MakeCurrent(previousWindow, previousContext);
    return works;
}

bool rendererIsSoftware(const char* renderer) {
    if (!renderer) return false;
    // strncmp with length 8 matches only a prefix, so "llvmpipe x" counts but "x llvmpipe" does
    // not. The strstr test matches anywhere in the string.
    return std::strncmp(renderer, "llvmpipe", 8) == 0 ||
           std::strncmp(renderer, "softpipe", 8) == 0 ||
           std::strstr(renderer, "Software Rasterizer") != nullptr;
}

} // namespace tdl
