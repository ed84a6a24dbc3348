// Force feedback over SDL haptics: constant-force effects on a joystick's haptic device.
#include "platform/haptic.h"

#include "platform/joystick_record.h"

#include <SDL.h>

namespace tdl {

// Allocated only by openJoystickHaptic and freed only by closeHaptic, which also closes the SDL
// device.
struct PlatformHaptic {
    SDL_Haptic* haptic = nullptr;
};

HapticHandle openJoystickHaptic(JoystickHandle joystick) {
    // The haptic subsystem may not have started even when joysticks did, and then no device is
    // opened.
    if (joystick == nullptr || SDL_WasInit(SDL_INIT_HAPTIC) == 0) return nullptr;
    if (SDL_JoystickIsHaptic(joystick->joystick) != 1) return nullptr;
    SDL_Haptic* h = SDL_HapticOpenFromJoystick(joystick->joystick);
    if (h == nullptr) return nullptr;
    // A device that cannot play constant forces is closed again. Any handle returned can therefore
    // take createConstantForce effects.
    if ((SDL_HapticQuery(h) & SDL_HAPTIC_CONSTANT) == 0) {
        SDL_HapticClose(h);
        return nullptr;
    }
    return new PlatformHaptic{h};
}

void closeHaptic(HapticHandle haptic) {
    if (haptic == nullptr) return;
    // If the haptic subsystem has already quit, the SDL device is not closed, but the wrapper is
    // still freed.
    if (SDL_WasInit(SDL_INIT_HAPTIC) != 0) SDL_HapticClose(haptic->haptic);
    delete haptic;
}

int createConstantForce(HapticHandle haptic, const ConstantForce& force) {
    if (haptic == nullptr) return -1;
    // Zero-initialized so every field not set below (timing, envelope) is 0.
    SDL_HapticEffect effect{};
    effect.type = SDL_HAPTIC_CONSTANT;
    effect.constant.type = SDL_HAPTIC_CONSTANT;
    effect.constant.direction.type = SDL_HAPTIC_CARTESIAN;
    effect.constant.direction.dir[0] = force.directionX;
    effect.constant.direction.dir[1] = force.directionY;
    effect.constant.length = force.lengthMs;
    effect.constant.level = force.level;
    const int id = SDL_HapticNewEffect(haptic->haptic, &effect);
    // Any negative SDL result becomes -1, which runHapticEffect and destroyHapticEffect then
    // ignore.
    return id >= 0 ? id : -1;
}

bool runHapticEffect(HapticHandle haptic, int effect, uint32_t iterations) {
    if (haptic == nullptr || effect < 0) return false;
    return SDL_HapticRunEffect(haptic->haptic, effect, iterations == 0 ? 1 : iterations) == 0;
}

void destroyHapticEffect(HapticHandle haptic, int effect) {
    if (haptic != nullptr && effect >= 0) SDL_HapticDestroyEffect(haptic->haptic, effect);
}

void stopAllHapticEffects(HapticHandle haptic) {
    if (haptic != nullptr) SDL_HapticStopAll(haptic->haptic);
}

} // namespace tdl
