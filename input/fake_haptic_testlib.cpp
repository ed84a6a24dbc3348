// Link-time stand-in for the force-feedback service in the input tests (see the header).
#include "input/fake_haptic_testlib.h"

namespace tdl {

FakeHaptic fakeHaptic;

// The record is empty; only its address matters, as the handle that openJoystickHaptic returns and
// closeHaptic deletes.
struct PlatformHaptic {
    int unused = 0;
};

// Returns null without a joystick or while fakeHaptic.available is false. Each handle it does
// return adds one to opened.
HapticHandle openJoystickHaptic(JoystickHandle joystick) {
    if (joystick == nullptr || !fakeHaptic.available) return nullptr;
    ++fakeHaptic.opened;
    return new PlatformHaptic{};
}

void closeHaptic(HapticHandle haptic) {
    if (haptic == nullptr) return;
    ++fakeHaptic.closed;
    delete haptic;
}

// Returns -1 for a null device or while refuseEffects is set. Otherwise it records the force and
// hands out ids 0, 1, 2 and so on.
int createConstantForce(HapticHandle haptic, const ConstantForce& force) {
    if (haptic == nullptr || fakeHaptic.refuseEffects) return -1;
    fakeHaptic.created.push_back(force);
    ++fakeHaptic.liveEffects;
    return fakeHaptic.nextEffect++;
}

// runs and runIterations grow together, so index i of each describes the same start. A negative id
// is refused.
bool runHapticEffect(HapticHandle haptic, int effect, uint32_t iterations) {
    if (haptic == nullptr || effect < 0) return false;
    fakeHaptic.runs.push_back(effect);
    fakeHaptic.runIterations.push_back(iterations);
    return true;
}

// Only a real device with a valid id lowers liveEffects.
void destroyHapticEffect(HapticHandle haptic, int effect) {
    if (haptic != nullptr && effect >= 0) --fakeHaptic.liveEffects;
}

void stopAllHapticEffects(HapticHandle haptic) {
    if (haptic != nullptr) ++fakeHaptic.stopAlls;
}

} // namespace tdl
