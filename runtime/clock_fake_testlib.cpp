// Link-time replacement of the platform clock service for the runtime tests: it defines
// every function of platform/clock.h, so the platform's own object is not linked.
#include "runtime/clock_fake_testlib.h"

#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace tdl {

fake_clock::Script fake_clock::script;

namespace {
using fake_clock::script;

double steadyMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

int64_t monotonicCounterFrequency() {
    return script.active ? script.frequency : 1000000000;
}

double monotonicMilliseconds() {
    return script.active ? script.counterMs : steadyMs();
}

uint32_t tickCountMilliseconds() {
    if (!script.active) return static_cast<uint32_t>(static_cast<uint64_t>(steadyMs()));
    const uint32_t tick = script.tick;
    script.tick += script.tickStep;
    return tick;
}

void sleepMilliseconds(uint32_t ms) {
    ++script.sleepCalls;
    script.lastSleepMs = ms;
    if (!script.active) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void sleepUntilMonotonicMilliseconds(double deadlineMs) {
    ++script.sleepUntilCalls;
    script.lastDeadlineMs = deadlineMs;
    if (script.active) return;
    const double left = deadlineMs - steadyMs();
    if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(left));
}

} // namespace tdl
