// The engine's millisecond clock and sleep: one clock source chosen at start-up (the
// monotonic counter, or the 32-bit tick count extended across its wrap), readings in
// milliseconds as doubles relative to the first reading.
#pragma once
#include "runtime/runtime_globals.h"

#include <cstdint>

namespace tdl {

// Chooses the clock source: the counter when its frequency is above 0, else the tick count.
// Called by the start-up sequence before anything reads the clock.
void initTimerFrequency();

// Milliseconds since the first clock reading. With the counter the first reading returns
// exactly 0 and later ones carry fractions; with the tick count readings step in whole
// milliseconds (the first reads the count twice, so it may already be 1 or more). The tick
// count is extended past its 32-bit wrap, so the clock never runs backwards.
double getTimerMs();

// getTimerMs minus startTimeMs (the same as getTimerMs before start-up records it).
double getTimerMsSinceStart();

// Suspends the calling thread for ms milliseconds; a negative duration sleeps 0.
void sleepMs(int32_t ms);

// Suspends the calling thread until getTimerMs would read `timerMs`, or later; returns at
// once when that time has passed. With the counter this is one sleep to an absolute
// deadline on the counter itself; with the tick count, a sleep of the whole milliseconds
// left.
void sleepUntilTimerMs(double timerMs);

} // namespace tdl
