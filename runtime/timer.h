// The engine's millisecond clock and sleep: one clock source chosen at start-up (the
// monotonic counter, or the 32-bit tick count extended across its wrap), readings in
// milliseconds as doubles relative to the first reading.
#pragma once
#include <cstdint>

namespace tdl {

// 1 when the monotonic counter is the clock source, 0 when the tick count is.
extern int32_t timerUsesCounter;
// Counter ticks per second; set only together with timerUsesCounter = 1.
extern double timerCounterFrequency;
// Source reading in milliseconds taken at the first clock reading; 0 = not taken yet (the
// test is made on every reading, so a base of exactly 0 is taken again).
extern double timerBaseMs;
// A getTimerMs value recorded by the start-up sequence; 0 until then.
extern double startTimeMs;
// The tick count extended to 64 bits: the last 32-bit reading, and the wraps passed so far
// (a multiple of 2^32 ms). Every reading below the previous one has passed a wrap, which
// holds as long as the clock is read at least once per 49.7 days. Main thread.
extern uint32_t timerLastTick;
extern uint64_t timerTickHighPart;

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
