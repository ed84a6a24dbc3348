// Ending a frame: the buffer swap, the start of the next frame (background or clear), frame
// pacing with the message pump running, the clear colour and the frame-rate limit.
#pragma once

#include <cstdint>
#include <functional>

#include "graphics/graphics_object.h"
#include "platform/events.h"

namespace tdl {

// The game's message hook (its TDL_WIN32_MSG function), called before each message is taken.
using MessageHook = void (*)();

// Swaps, starts the next frame and waits until it is due, pumping messages. Returns 1 (0
// only if the pump failed, which it does not).
int32_t presentFrame(OpenGLLumora& g, MessageHook hook);
// Handles every message waiting for the engine window. Returns 1.
int32_t pumpMessages(OpenGLLumora& g, MessageHook hook);
// Starts a frame: background slot 0 when it holds tiles, else the clear by the flags.
void clearFrame(OpenGLLumora& g);
// Frame clear colour 0x00BBGGRR (alpha 0 for the transparent colour); -1 = no colour clear.
void setClearColour(OpenGLLumora& g, int32_t colour);
// Vertical sync on or off (when the driver has a swap interval) and the frame period.
void setFrameRateLimit(OpenGLLumora& g, int32_t framesPerSecond, uint8_t verticalSync);

// The frame period for a rate: 1000 / fps, or 2.0 ms for 0 or less.
double framePeriodFor(int32_t framesPerSecond);

// What the engine's pump does with each message it takes for the engine window: frame
// installs its handler (the typed character queued, then the window procedure) at start-up.
// Until then, and for null, taken messages are dropped.
using EngineMessageHandler = void (*)(const EngineMessage& message);
void setEngineMessageHandler(EngineMessageHandler handler);

// Where the pump gets messages and what it does with each; the engine's default is the
// event service and the installed message handler. Tests give their own.
struct MessageSource {
    std::function<bool(WindowHandle, EngineMessage&)> peek; // look, leave in the queue
    std::function<bool(WindowHandle, EngineMessage&)> take; // remove
    std::function<void(const EngineMessage&)> handle;       // typed character, then dispatch
};
MessageSource engineMessageSource();
// The pump's rule on any source: without a hook take and handle until none waits; with one,
// while a message waits call the hook, then take and handle what the take gave (the hook may
// have pumped already, so a failed take handles nothing).
int32_t pumpMessagesFrom(WindowHandle window, MessageHook hook, const MessageSource& source);

// ---- Waits that only the pump can end ---------------------------------------------------

// Work every pass of a blocking wait does besides pumping; frame installs it at start-up
// (the music loop check, then the Escape test, which may end the run). Null = none.
using WaitPassChecks = void (*)();
void setWaitPassChecks(WaitPassChecks checks);
// The game's message hook, looked up once per process by the function frame installs at
// start-up; null until then, or when the game has none.
using MessageHookLookup = MessageHook (*)();
void setMessageHookLookup(MessageHookLookup lookup);
MessageHook currentMessageHook();

// Each pass sleeps this long, so a wait does not take a whole core.
constexpr int32_t WAIT_PASS_SLEEP_MS = 1;
// One pass of a wait for state that only the pump changes (mouse buttons arrive as pointer
// messages): the installed checks, the message pump with the game's hook (none without a
// graphics object), then a sleep of WAIT_PASS_SLEEP_MS. A wait calls it between its reads.
void pumpWhileWaiting(OpenGLLumora* g);

// The pacing wait leaves at the first clock reading at most PACING_LEAVE_BEFORE_DUE_MS before
// the due time. It sleeps in one piece, to an absolute deadline PACING_SPIN_MARGIN_MS before
// that, and spins (pumping messages) only for the margin, which absorbs the scheduler's
// late wake-ups.
constexpr double PACING_LEAVE_BEFORE_DUE_MS = 1.0;
constexpr double PACING_SPIN_MARGIN_MS = 0.3;

// The pacing wait on injected services: pump, read the clock, sleep to a time on that clock
// or spin, until at most PACING_LEAVE_BEFORE_DUE_MS before `due`. Returns the reading that
// ended the loop, or a negative value when the pump returned 0.
struct PacingServices {
    std::function<int32_t()> pump;
    std::function<double()> now;
    std::function<void(double)> sleepUntil; // returns once `now` reads at least the argument
};
double waitUntilDue(double due, const PacingServices& services);
// The next due time after a wait that ended at `now`: one period on, or two when the frame
// came more than a period late, or now + period when later still.
double nextDueTime(double due, double period, double now);

} // namespace tdl
