// Clock service over clock_gettime, nanosleep and clock_nanosleep.
#include "platform/clock.h"

#include <cerrno>
#include <cmath>
#include <sched.h>
#include <time.h>

namespace tdl {

int64_t monotonicCounterFrequency() {
    timespec now;
    return clock_gettime(CLOCK_MONOTONIC, &now) == 0 ? 1000000000 : 0;
}

double monotonicMilliseconds() {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0.0;
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

uint32_t tickCountMilliseconds() {
    timespec now;
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0 && clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        return 0;
    }
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void sleepMilliseconds(uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec left;
    left.tv_sec = static_cast<time_t>(ms / 1000u);
    left.tv_nsec = static_cast<long>(ms % 1000u) * 1000000L;
    // nanosleep leaves the remaining time in `left` when a signal interrupts it.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void sleepUntilMonotonicMilliseconds(double deadlineMs) {
    if (!(deadlineMs > 0.0)) return; // NaN, or a time before the counter's origin
    // Far beyond any run (about 31,700 years), and small enough for every conversion below.
    constexpr double LATEST_DEADLINE_MS = 1e15;
    if (deadlineMs > LATEST_DEADLINE_MS) deadlineMs = LATEST_DEADLINE_MS;
    // Rounded up to the nanosecond, so the wake-up is never before the deadline asked for.
    const double wholeSeconds = std::floor(deadlineMs / 1000.0);
    double nanoseconds = std::ceil((deadlineMs - wholeSeconds * 1000.0) * 1e6);
    timespec deadline;
    deadline.tv_sec = static_cast<time_t>(wholeSeconds);
    if (nanoseconds >= 1e9) {
        deadline.tv_sec += 1;
        nanoseconds -= 1e9;
    }
    deadline.tv_nsec = static_cast<long>(nanoseconds);
    // An absolute deadline: after a signal the same call simply resumes the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

} // namespace tdl
