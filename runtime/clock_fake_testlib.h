// A scriptable stand-in for the platform clock service, linked into the runtime tests in
// place of platform/clock.cpp. Unscripted it follows std::chrono::steady_clock and really
// sleeps, so tests that only need a working clock see one.
#pragma once
#include <cstdint>

namespace tdl::fake_clock {

struct Script {
    bool active = false;         // false: the real steady clock
    int64_t frequency = 0;       // what monotonicCounterFrequency reports
    double counterMs = 0.0;      // what monotonicMilliseconds reports
    uint32_t tick = 0;           // what tickCountMilliseconds reports
    uint32_t tickStep = 0;       // added to tick after each tick read
    int64_t sleepCalls = 0;      // number of sleepMilliseconds calls
    uint32_t lastSleepMs = 0;    // the last duration asked for
    int64_t sleepUntilCalls = 0; // number of sleepUntilMonotonicMilliseconds calls
    double lastDeadlineMs = 0.0; // the last deadline asked for
};

// The script the fake clock follows; tests set it and reset it with `script = Script{}`.
extern Script script;

} // namespace tdl::fake_clock
