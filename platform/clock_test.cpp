#include "platform/clock.h"

#include <sys/resource.h>

#include <chrono>
#include <limits>
#include <gtest/gtest.h>

using namespace tdl;

namespace {
// The calling thread's voluntary context switches so far: each time it blocked.
long voluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

double steadyMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

TEST(Clock, CounterIsMonotonicInMilliseconds) {
    EXPECT_EQ(monotonicCounterFrequency(), 1000000000);
    // The same clock as steady_clock, scaled to milliseconds with the fraction kept.
    const double before = steadyMs();
    const double reading = monotonicMilliseconds();
    const double after = steadyMs();
    EXPECT_GE(reading, before - 1e-3);
    EXPECT_LE(reading, after + 1e-3);
    double last = reading;
    for (int i = 0; i < 1000; ++i) {
        const double now = monotonicMilliseconds();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(Clock, SleepWaitsAtLeastTheRequestedTime) {
    const double start = monotonicMilliseconds();
    const uint32_t tickStart = tickCountMilliseconds();
    sleepMilliseconds(30);
    EXPECT_GE(monotonicMilliseconds() - start, 30.0);
    // The tick count moves with it (unsigned difference, so a wrap in between is harmless).
    EXPECT_GE(static_cast<uint32_t>(tickCountMilliseconds() - tickStart), 29u);
    const double zeroStart = monotonicMilliseconds();
    sleepMilliseconds(0);
    EXPECT_GE(monotonicMilliseconds(), zeroStart);
}

TEST(Clock, SleepUntilWakesAtTheDeadlineNotBefore) {
    const double deadline = monotonicMilliseconds() + 25.0;
    sleepUntilMonotonicMilliseconds(deadline);
    const double woke = monotonicMilliseconds();
    EXPECT_GE(woke, deadline);
    // A deadline already passed, or none at all, returns at once: the thread never blocks
    // (a sleep is a voluntary switch; the scheduler taking the processor away is not).
    const long switchesBefore = voluntarySwitches();
    sleepUntilMonotonicMilliseconds(monotonicMilliseconds() - 50.0);
    sleepUntilMonotonicMilliseconds(0.0);
    sleepUntilMonotonicMilliseconds(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(voluntarySwitches(), switchesBefore);
}
