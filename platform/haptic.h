// Force-feedback service over SDL haptics: a joystick's haptic device and constant-force
// effects on it. Kept apart from the joystick reads so tests can stand in for it alone.
// Main thread only.
#pragma once

#include "platform/joystick.h"

#include <cstdint>

namespace tdl {

struct PlatformHaptic;                // opaque; owned by this service
using HapticHandle = PlatformHaptic*; // null = the device has no force feedback

// A constant force: level -32768..32767 (0 is no force), direction as a Cartesian vector
// (x to the right, y down; only the ratio counts), length in milliseconds (> 0).
struct ConstantForce {
    int16_t level = 0;
    int32_t directionX = 0;
    int32_t directionY = 0;
    uint32_t lengthMs = 0;
};

// Opens the haptic device of a joystick that can play constant forces; null otherwise.
HapticHandle openJoystickHaptic(JoystickHandle joystick);
void closeHaptic(HapticHandle haptic); // null is ignored
// Creates an effect on the device; its id, or -1 when the device refused it.
int createConstantForce(HapticHandle haptic, const ConstantForce& force);
// Starts an effect; iterations 0 is taken as 1. False when it could not start.
bool runHapticEffect(HapticHandle haptic, int effect, uint32_t iterations);
// Destroys an effect the device holds (ids below 0 are ignored).
void destroyHapticEffect(HapticHandle haptic, int effect);
// Stops every effect playing on the device.
void stopAllHapticEffects(HapticHandle haptic);

} // namespace tdl
