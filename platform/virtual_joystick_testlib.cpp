// SDL's virtual joystick for tests (see the header).
#include "platform/virtual_joystick_testlib.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace tdl {

namespace {
SDL_Joystick* sdl(void* p) {
    return static_cast<SDL_Joystick*>(p);
}
} // namespace

VirtualJoystick::VirtualJoystick(const char* name) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0 && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        ADD_FAILURE() << "joystick subsystem: " << SDL_GetError();
        return;
    }
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 6;
    desc.nbuttons = 32;
    desc.nhats = 1;
    desc.name = name;
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    if (index_ < 0) {
        ADD_FAILURE() << "virtual joystick: " << SDL_GetError();
        return;
    }
    device_ = SDL_JoystickOpen(index_);
    if (device_ == nullptr) ADD_FAILURE() << "open virtual joystick: " << SDL_GetError();
}

VirtualJoystick::~VirtualJoystick() {
    detach();
}

void VirtualJoystick::setAxis(int axis, int16_t value) {
    if (device_ != nullptr) SDL_JoystickSetVirtualAxis(sdl(device_), axis, value);
}
void VirtualJoystick::setButton(int button, bool down) {
    if (device_ != nullptr) SDL_JoystickSetVirtualButton(sdl(device_), button, down ? 1 : 0);
}
void VirtualJoystick::setHat(uint8_t mask) {
    if (device_ != nullptr) SDL_JoystickSetVirtualHat(sdl(device_), 0, mask);
}

void VirtualJoystick::detach() {
    if (device_ == nullptr) return;
    // The device index of a virtual joystick is its position among all joysticks; find it
    // again by instance id, since other devices may have come and gone.
    const SDL_JoystickID id = SDL_JoystickInstanceID(sdl(device_));
    SDL_JoystickClose(sdl(device_));
    device_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
}

} // namespace tdl
