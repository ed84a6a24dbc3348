// System pointer service over SDL's global mouse state and cursor.
#include "platform/pointer.h"

#include <SDL.h>

namespace tdl {

namespace {
SDL_Window* sdlWindowOf(WindowHandle window) {
    uint32_t id = windowIdOf(window);
    return id != 0 ? SDL_GetWindowFromID(id) : nullptr;
}
} // namespace

bool pointerPositionInWindow(WindowHandle window, int32_t& x, int32_t& y) {
    x = y = 0;
    SDL_Window* w = sdlWindowOf(window);
    if (w == nullptr) return false;
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    x = gx;
    y = gy;
    return screenToClient(window, x, y);
}

void warpPointerInWindow(WindowHandle window, int32_t x, int32_t y) {
    SDL_Window* w = sdlWindowOf(window);
    if (w != nullptr) SDL_WarpMouseInWindow(w, x, y);
}

void setPointerVisible(bool visible) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    if (visible) SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

} // namespace tdl
