// The joystick service's device record, shared by the joystick reads and the force-feedback
// service (both in platform/; nothing outside the platform layer sees SDL).
#pragma once

#include "platform/joystick.h"

#include <SDL.h>

namespace tdl {

struct PlatformJoystick {
    SDL_Joystick* joystick = nullptr;
};

} // namespace tdl
