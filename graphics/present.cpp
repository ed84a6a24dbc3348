// Present, frame pacing and the message pump (see present.h).
#include "graphics/present.h"

#include <GL/gl.h>

#include "graphics/backgrounds.h"
#include "graphics/display_window.h"
#include "graphics/offscreen_screens.h"
#include "runtime/timer.h"

namespace tdl {

namespace {
// All three are null until frame installs them; a null handler drops taken messages, and null
// checks or lookup mean none.
EngineMessageHandler engineMessageHandler = nullptr;
WaitPassChecks waitPassChecks = nullptr;
MessageHookLookup messageHookLookup = nullptr;
} // namespace

void setEngineMessageHandler(EngineMessageHandler handler) {
    engineMessageHandler = handler;
}
void setWaitPassChecks(WaitPassChecks checks) {
    waitPassChecks = checks;
}
void setMessageHookLookup(MessageHookLookup lookup) {
    messageHookLookup = lookup;
}
MessageHook currentMessageHook() {
    // Before a lookup is installed there is no hook, and the pump then uses its take-only loop.
    return messageHookLookup != nullptr ? messageHookLookup() : nullptr;
}

void pumpWhileWaiting(OpenGLLumora* g) {
    if (waitPassChecks != nullptr) waitPassChecks();
    if (g != nullptr) pumpMessages(*g, currentMessageHook());
    sleepMs(WAIT_PASS_SLEEP_MS);
}

double framePeriodFor(int32_t framesPerSecond) {
    // 60 fps gives 16.67 ms; 0 or a negative rate falls back to 2.0 ms.
    return framesPerSecond > 0 ? 1000.0 / framesPerSecond : 2.0;
}

void clearFrame(OpenGLLumora& g) {
    // Columns are read as a signed byte, so values above 127 count as no background and take the
    // clear path; on the background path only a flagged depth clear is done.
    if (static_cast<int8_t>(g.backgrounds[0].columns) > 0) {
        if (g.clearDepthNextFrame) {
            g.clearDepthNextFrame = 0;
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        drawBackground(g, 0);
        return;
    }
    // Both flags are merged into one glClear; the depth flag is reset after a single use.
    if (g.clearColourEachFrame || g.clearDepthNextFrame) {
        GLbitfield mask = g.clearColourEachFrame ? GL_COLOR_BUFFER_BIT : 0;
        if (g.clearDepthNextFrame) {
            mask |= GL_DEPTH_BUFFER_BIT;
            g.clearDepthNextFrame = 0;
        }
        glClear(mask);
    }
}

double waitUntilDue(double due, const PacingServices& services) {
    // With due 100 the wake-up deadline is 98.7, and the loop returns at the first reading of 99
    // or later.
    const double wakeAt = due - PACING_LEAVE_BEFORE_DUE_MS - PACING_SPIN_MARGIN_MS;
    for (;;) {
        // A pump result of 0 ends the wait at once with -1, and presentFrame then leaves the due
        // time as it was.
        if (services.pump() == 0) return -1.0;
        const double now = services.now();
        if (due - now <= PACING_LEAVE_BEFORE_DUE_MS) return now;
        // One sleep, then the spin: every later pass finds the wake-up time behind it.
        if (now < wakeAt) services.sleepUntil(wakeAt);
    }
}

double nextDueTime(double due, double period, double now) {
    // With due 100 and period 16, a wait ending at 110 gives 116, at 120 gives 132, and at 140
    // gives 156.
    double next = due + period;
    if (now > next) next += period;
    if (now > next) next = now + period;
    return next;
}

int32_t presentFrame(OpenGLLumora& g, MessageHook hook) {
    endOffscreenScreen(g);
    // The current window every time: the window may have been made anew since the last swap.
    swapWindowBuffers(g.window);
    clearFrame(g);
    const PacingServices services{
        [&g, hook] { return pumpMessages(g, hook); },
        [] { return getTimerMs(); },
        [](double timerMs) { sleepUntilTimerMs(timerMs); },
    };
    const double now = waitUntilDue(g.nextFrameDue, services);
    if (now < 0.0) return 0;
    // The next due time is advanced from the previous due time rather than from now, so small
    // lateness does not shift later frames.
    g.nextFrameDue = nextDueTime(g.nextFrameDue, g.framePeriod, now);
    return 1;
}

MessageSource engineMessageSource() {
    return MessageSource{
        [](WindowHandle w, EngineMessage& m) { return peekMessage(w, m); },
        [](WindowHandle w, EngineMessage& m) { return takeMessage(w, m); },
        [](const EngineMessage& m) {
            if (engineMessageHandler != nullptr) engineMessageHandler(m);
        },
    };
}

int32_t pumpMessagesFrom(WindowHandle window, MessageHook hook, const MessageSource& source) {
    EngineMessage message;
    if (!hook) {
        while (source.take(window, message))
            source.handle(message);
        return 1;
    }
    // With a hook each message is first peeked, and the hook runs before the take; a take that
    // finds the queue empty handles nothing.
    while (source.peek(window, message)) {
        hook();
        if (source.take(window, message)) source.handle(message);
    }
    return 1;
}

int32_t pumpMessages(OpenGLLumora& g, MessageHook hook) {
    // The static source is built once, on the first call.
    static const MessageSource source = engineMessageSource();
    return pumpMessagesFrom(g.window, hook, source);
}

void setClearColour(OpenGLLumora& g, int32_t colour) {
    // -1 turns off the per-frame colour clear but keeps the last glClearColor.
    if (colour == -1) {
        g.clearColourEachFrame = 0;
        return;
    }
    g.clearColourEachFrame = 1;
    const auto c = static_cast<uint32_t>(colour);
    const float alpha = c == g.transparentColour ? 0.0f : 1.0f;
    // The low byte is red: 0x00FF8000 gives red 0, green 0x80 / 255 (about 0.502) and blue 1.0.
    glClearColor(static_cast<float>(c & 0xFF) / 255.0f,
                 static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                 static_cast<float>((c >> 16) & 0xFF) / 255.0f, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
}

void setFrameRateLimit(OpenGLLumora& g, int32_t framesPerSecond, uint8_t verticalSync) {
    // The swap interval is set only when the driver supplies the function, but the frame period is
    // always set.
    if (glExtensions.wglSwapIntervalEXT) glExtensions.wglSwapIntervalEXT(verticalSync ? 1 : 0);
    g.framePeriod = framePeriodFor(framesPerSecond);
}

} // namespace tdl
