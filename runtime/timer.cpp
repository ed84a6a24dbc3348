// The millisecond clock over the platform clock service.
#include "runtime/timer.h"

#include "platform/clock.h"
#include "runtime/numeric_helpers.h"

namespace tdl {

// Set to 1 by initTimerFrequency only when the platform reports a positive counter frequency.
// Otherwise the 32-bit tick count is used.
int32_t timerUsesCounter = 0;
double timerCounterFrequency = 0.0;
// The first reading taken by getTimerMs. 0.0 means none has been taken yet, so the first call
// returns 0.
double timerBaseMs = 0.0;
double startTimeMs = 0.0;
uint32_t timerLastTick = 0;
uint64_t timerTickHighPart = 0;

namespace {

// A tick smaller than the previous one is taken as a wrap of the 32-bit counter, and 2^32 is
// added. For example, last 4294967290, now 5 gives 4294967301. Each wrap is counted only if this
// runs at least once between wraps.
double extendedTickMs() {
    const uint32_t tick = tickCountMilliseconds();
    if (tick < timerLastTick) timerTickHighPart += uint64_t{1} << 32;
    timerLastTick = tick;
    return static_cast<double>(timerTickHighPart + tick);
}

} // namespace

void initTimerFrequency() {
    timerUsesCounter = 0;
    const int64_t frequency = monotonicCounterFrequency();
    if (frequency > 0) {
        timerUsesCounter = 1;
        timerCounterFrequency = static_cast<double>(frequency);
    }
}

double getTimerMs() {
    if (timerUsesCounter != 0) {
        const double reading = monotonicMilliseconds();
        if (timerBaseMs == 0.0) timerBaseMs = reading;
        return reading - timerBaseMs;
    }
    // On the tick path the base and the current value come from two separate readings.
    if (timerBaseMs == 0.0) timerBaseMs = extendedTickMs();
    return extendedTickMs() - timerBaseMs;
}

double getTimerMsSinceStart() {
    return getTimerMs() - startTimeMs;
}

void sleepMs(int32_t ms) {
    // Negative durations become a sleep of 0.
    sleepMilliseconds(ms < 0 ? 0u : static_cast<uint32_t>(ms));
}

void sleepUntilTimerMs(double timerMs) {
    if (timerUsesCounter != 0) {
        getTimerMs(); // takes the base reading if none was taken yet
        // Adding the base turns timer time back into an absolute monotonic time. On the tick path
        // below, the remaining time goes through truncToInt32, and there is no sleep unless it is
        // positive.
        sleepUntilMonotonicMilliseconds(timerMs + timerBaseMs);
        return;
    }
    const int32_t left = truncToInt32(timerMs - getTimerMs());
    if (left > 0) sleepMilliseconds(static_cast<uint32_t>(left));
}

} // namespace tdl
