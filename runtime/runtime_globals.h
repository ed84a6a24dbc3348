// The runtime's engine-wide variables, in one place: each with its meaning, its unit and the
// thread that owns it. The headers of the runtime's services include this one; each
// variable is defined beside the code that owns it.
#pragma once

#include <cstdint>

namespace tdl {

struct DataBlock;
struct FileReader;
struct IsaacState;
struct StringValue;
struct SubNameEntry;

// Number of the numbered file channels of the file commands (0..7).
constexpr int FILE_CHANNEL_COUNT = 8;
// Capacity of wideTextBuffer in wide characters, terminator included. The program hands it
// at most 480; longer texts are cut and terminated.
constexpr int32_t WIDE_TEXT_CAPACITY = 1024;

// ---- Runtime errors (runtime_errors.h): all 0 at start; the program entry sets all three to
// 0 again before the game's main body.

// The last non-zero error code raised; main thread.
extern int32_t lastErrorCode;
// currentSourceLine when lastErrorCode was raised (a source line); main thread.
extern int32_t errorSourceLine;
// The game's current source line, as setSourceLine last reported it; main thread.
extern int32_t currentSourceLine;

// ---- The end of the run (end_of_run_hooks.h)

// Set on the first entry of the end of the run: later requests return at once; main thread.
extern bool endOfRunUnderWay;
// 1 (initially): Escape ends the run, and so does the desktop opener; 0 or 1; main thread.
extern int32_t allowEscape;

// ---- Calls by name (sub_calls.h)

// The game's SUBs by name, ended by a null sub; set by the game before the entry; main thread.
extern const SubNameEntry* subNameTable;
// The name of the loop SUB that runs now, empty when none (starts empty); main thread.
extern StringValue currentLoopSubName;
// A loop SUB name given while one ran, taken over when that call returns; main thread.
extern StringValue pendingLoopSubName;
// 1 while the game is paused because its window lost the focus, else 0; main thread.
extern int32_t isPaused;
// 1 (initially) while losing the focus pauses the game, else 0; main thread.
extern int32_t autoPauseEnabled;

// ---- Clock (timer.h)

// 1 when the monotonic counter is the clock source, 0 when the tick count is; main thread.
extern int32_t timerUsesCounter;
// Counter ticks per second, set only together with timerUsesCounter = 1; main thread.
extern double timerCounterFrequency;
// Source reading in ms at the first clock reading, 0 = not yet (taken again); main thread.
extern double timerBaseMs;
// getTimerMs value in ms recorded at the end of start-up, 0 until then; main thread.
extern double startTimeMs;
// The tick count extended to 64 bits: the last 32-bit reading in ms, and the wraps passed so
// far (a multiple of 2^32 ms); a reading below the previous one has passed a wrap, which holds
// while the clock is read at least once per 49.7 days. Main thread.
extern uint32_t timerLastTick;
extern uint64_t timerTickHighPart;

// ---- Values and services

// The numbered file channels 0..7 of the file commands, zero (closed) at start; main thread.
extern FileReader fileChannels[FILE_CHANNEL_COUNT];
// The table READ uses, null until the first RESTORE; main thread.
extern DataBlock* currentDataBlock;
// The process-wide random generator, zero-filled at program start; main thread.
extern IsaacState isaacState;
// The buffer (UTF-16 units) that stringToWide fills, overwritten by each call; main thread.
extern char16_t wideTextBuffer[WIDE_TEXT_CAPACITY];

} // namespace tdl
