// The test-controlled force-feedback service of the input tests: records what the engine
// asks of it and counts the effects a device holds.
#pragma once
#include "platform/haptic.h"

#include <vector>

namespace tdl {

struct FakeHaptic {
    bool available = true;               // joysticks get a haptic device
    bool refuseEffects = false;          // createConstantForce fails
    int opened = 0, closed = 0;          // haptic devices opened and closed
    int liveEffects = 0;                 // created and not yet destroyed
    int nextEffect = 0;                  // id of the next effect
    int stopAlls = 0;                    // stopAllHapticEffects calls
    std::vector<ConstantForce> created;  // every effect created, in order
    std::vector<int> runs;               // effect ids started
    std::vector<uint32_t> runIterations; // their iteration counts
};
extern FakeHaptic fakeHaptic;

} // namespace tdl
