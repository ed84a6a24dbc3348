// Test helper: typed text and control keys pushed into SDL's queue (see typed_input_testlib.h).
#include "platform/typed_input_testlib.h"

#include <SDL.h>

namespace tdl::testing {

void pushTypedText(WindowHandle window, const char* utf8) {
    // Zero-initialising leaves the timestamp and every field not set below at 0.
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = windowIdOf(window);
    // The copy is cut to fit SDL's 32-byte text buffer, which is why callers are held to 31 bytes.
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
}

void pushControlKeyDown(WindowHandle window, char control) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = windowIdOf(window);
    e.key.state = SDL_PRESSED;
    // Only the four control codes the header names have a key; for any other code the function
    // returns before anything is pushed.
    switch (control) {
    case 8:
        e.key.keysym = {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, 0};
        break;
    case 9:
        e.key.keysym = {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, 0};
        break;
    case 13:
        e.key.keysym = {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, 0};
        break;
    case 27:
        e.key.keysym = {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0};
        break;
    default:
        return;
    }
    SDL_PushEvent(&e);
}

} // namespace tdl::testing
