// Test helper: typed text and control keys pushed into SDL's queue (see typed_input_testlib.h).
#include "platform/typed_input_testlib.h"

#include <SDL.h>

#include <atomic>
#include <thread>

namespace tdl::testing {

void pushTypedText(WindowHandle window, const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = windowIdOf(window);
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
}

void pushControlKeyDown(WindowHandle window, char control) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = windowIdOf(window);
    e.key.state = SDL_PRESSED;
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

void pushSilentKeyDown(WindowHandle window, SilentKey key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = windowIdOf(window);
    e.key.state = SDL_PRESSED;
    if (key == SilentKey::LeftShift)
        e.key.keysym = {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, 0};
    else
        e.key.keysym = {SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, 0};
    SDL_PushEvent(&e);
}

void pushLeftButton(WindowHandle window, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = windowIdOf(window);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void pushWindowClose(WindowHandle window) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowIdOf(window);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
}

struct PaintTicker::State {
    std::atomic<bool> running{true};
    std::thread thread;
};

PaintTicker::PaintTicker(WindowHandle window) : state_(new State) {
    const uint32_t id = windowIdOf(window);
    State* st = state_;
    st->thread = std::thread([st, id] {
        while (st->running.load()) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = id;
            e.window.event = SDL_WINDOWEVENT_EXPOSED;
            SDL_PushEvent(&e);
            SDL_Delay(1);
        }
    });
}

PaintTicker::~PaintTicker() {
    state_->running.store(false);
    state_->thread.join();
    delete state_;
}

} // namespace tdl::testing
