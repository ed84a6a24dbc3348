// Clock service: the high-resolution monotonic counter (in place of the performance
// counter), the 32-bit millisecond tick count, a plain sleep and a sleep to a deadline.
#pragma once
#include <cstdint>

namespace tdl {

// Ticks per second of the monotonic counter: 1e9 (nanoseconds) when CLOCK_MONOTONIC can be
// read, 0 when it cannot, in which case the engine falls back to the tick count.
int64_t monotonicCounterFrequency();

// The monotonic counter in milliseconds from an arbitrary fixed point, as
// seconds * 1000.0 + nanoseconds / 1e6 (no integer product that could overflow). Never
// decreases while the process runs; 0.0 when the counter cannot be read.
double monotonicMilliseconds();

// Milliseconds since system start (suspended time included) as an unsigned 32-bit count,
// which wraps after 2^32 ms (about 49.7 days); callers extend it across the wrap.
uint32_t tickCountMilliseconds();

// Suspends the calling thread for ms milliseconds; a signal that interrupts the sleep does
// not shorten it. 0 returns after giving up the processor once.
void sleepMilliseconds(uint32_t ms);

// Suspends the calling thread until the monotonic counter reaches `deadlineMs` (on the
// scale of monotonicMilliseconds), an absolute deadline, so the time spent before the call
// does not add to the wait; a signal does not cut it short. Returns at once when the
// deadline has passed. The kernel wakes the thread at the deadline or a little after it
// (timer slack and scheduling, usually tens of microseconds), never before.
void sleepUntilMonotonicMilliseconds(double deadlineMs);

} // namespace tdl
