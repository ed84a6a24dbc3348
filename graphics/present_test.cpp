// Present: due-time rule, pacing on an injected clock, the pump on a fake source, and the
// frame clear, clear colour and present on a real context.
#include "graphics/present.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "graphics/display_window.h"
#include "graphics/gl_context_testlib.h"
#include "platform/typed_input_testlib.h"
#include "runtime/timer.h"

namespace tdl {
namespace {

TEST(Pacing, FramePeriod) {
    EXPECT_DOUBLE_EQ(framePeriodFor(60), 1000.0 / 60);
    EXPECT_EQ(framePeriodFor(0), 2.0);
    EXPECT_EQ(framePeriodFor(-5), 2.0);
}

TEST(Pacing, DueTimeKeepsTheRhythmUpToOnePeriodLate) {
    const double period = 1000.0 / 60;
    struct Case {
        double now, expected;
    };
    const Case cases[] = {
        {99.5, 100 + period},         // on time
        {120.0, 100 + 2 * period},    // 20 ms late: two periods, same rhythm
        {140.0, 140.0 + period},      // 40 ms late: the rhythm restarts from now
        {100 + period, 100 + period}, // exactly one period late is not later than due
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(nextDueTime(100.0, period, c.now), c.expected) << c.now;
}

// A clock that moves 0.25 ms per reading; a sleep ends at its deadline plus `oversleep`.
struct FakeTime {
    double time = 0.0;
    double oversleep = 0.0;
    int pumps = 0;
    std::vector<double> sleeps;
    PacingServices services() {
        return {[this] {
                    ++pumps;
                    return 1;
                },
                [this] {
                    time += 0.25;
                    return time;
                },
                [this](double until) {
                    sleeps.push_back(until);
                    if (time < until + oversleep) time = until + oversleep;
                }};
    }
};

TEST(Pacing, SleepsToADeadlineThenSpinsOnlyTheMargin) {
    FakeTime t;
    t.time = 5.0;
    const double due = 1000.0 / 60;
    const double ended = waitUntilDue(due, t.services());
    // One sleep to an absolute time: the margin before the moment the wait may end.
    ASSERT_EQ(t.sleeps.size(), 1u);
    EXPECT_DOUBLE_EQ(t.sleeps[0], due - PACING_LEAVE_BEFORE_DUE_MS - PACING_SPIN_MARGIN_MS);
    EXPECT_LE(due - ended, PACING_LEAVE_BEFORE_DUE_MS);
    EXPECT_GT(due - ended, PACING_LEAVE_BEFORE_DUE_MS - 0.25);
    // The spin keeps pumping, for no more than the margin's readings.
    EXPECT_GE(t.pumps, 2);
    EXPECT_LE(t.pumps, 2 + static_cast<int>(PACING_SPIN_MARGIN_MS / 0.25) + 1);
}

TEST(Pacing, ALateWakeUpEndsTheWaitWithoutAnotherSleep) {
    FakeTime t;
    t.time = 2.0;
    t.oversleep = 3.0; // the scheduler woke the thread 3 ms after the deadline
    const double ended = waitUntilDue(20.0, t.services());
    EXPECT_EQ(t.sleeps.size(), 1u);
    EXPECT_EQ(t.pumps, 2);
    EXPECT_DOUBLE_EQ(ended, 20.0 - PACING_LEAVE_BEFORE_DUE_MS - PACING_SPIN_MARGIN_MS + 3.25);
}

TEST(Pacing, InsideTheMarginItSpinsAndWhenLateItLeavesAtOnce) {
    FakeTime t;
    t.time = 18.6; // 1.15 ms before due: inside the margin, no sleep
    EXPECT_DOUBLE_EQ(waitUntilDue(20.0, t.services()), 19.1);
    EXPECT_TRUE(t.sleeps.empty());
    t.time = 50.0;
    t.pumps = 0;
    EXPECT_DOUBLE_EQ(waitUntilDue(20.0, t.services()), 50.25);
    EXPECT_TRUE(t.sleeps.empty());
    EXPECT_EQ(t.pumps, 1);
}

TEST(Pacing, PumpFailureEndsTheWait) {
    FakeTime t;
    PacingServices failing = t.services();
    failing.pump = [] { return 0; };
    EXPECT_LT(waitUntilDue(1000.0, failing), 0.0);
    EXPECT_TRUE(t.sleeps.empty());
}

// A queue of messages and a record of what was handled.
struct FakeQueue {
    std::deque<EngineMessage> queue;
    std::vector<uint32_t> handled;
    MessageSource source() {
        return {[this](WindowHandle, EngineMessage& m) {
                    if (queue.empty()) return false;
                    m = queue.front();
                    return true;
                },
                [this](WindowHandle, EngineMessage& m) {
                    if (queue.empty()) return false;
                    m = queue.front();
                    queue.pop_front();
                    return true;
                },
                [this](const EngineMessage& m) { handled.push_back(m.kind); }};
    }
};

FakeQueue* hookQueue = nullptr;
int hookCalls = 0;
void countingHook() {
    ++hookCalls;
}
// A hook that pumps the queue itself, as a game's message function may.
void pumpingHook() {
    ++hookCalls;
    pumpMessagesFrom(nullptr, nullptr, hookQueue->source());
}

TEST(Pump, WithoutHookTakesEverything) {
    FakeQueue q;
    q.queue = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    EXPECT_EQ(pumpMessagesFrom(nullptr, nullptr, q.source()), 1);
    EXPECT_EQ(q.handled, (std::vector<uint32_t>{1, 2, 3}));
}

TEST(Pump, HookRunsBeforeEachMessage) {
    FakeQueue q;
    q.queue = {{1, 0, 0}, {2, 0, 0}};
    hookCalls = 0;
    pumpMessagesFrom(nullptr, countingHook, q.source());
    EXPECT_EQ(hookCalls, 2);
    EXPECT_EQ(q.handled, (std::vector<uint32_t>{1, 2}));
}

TEST(Pump, HookThatPumpsLeavesNothingHandledTwice) {
    FakeQueue q;
    q.queue = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    hookQueue = &q;
    hookCalls = 0;
    pumpMessagesFrom(nullptr, pumpingHook, q.source());
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(q.handled, (std::vector<uint32_t>{1, 2, 3}));
    hookQueue = nullptr;
}

class PresentGl : public ::testing::Test {
  protected:
    void SetUp() override {
        ctx = &testing::testGlContext();
        ASSERT_NE(ctx->context, nullptr);
        g = std::make_unique<OpenGLLumora>();
        g->window = ctx->window;
        g->windowWidth = 640;
        g->windowHeight = 480;
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
    }
    void TearDown() override { g->window = nullptr; }

    uint32_t pixel(int x, int y) {
        uint8_t rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return rgba[0] | rgba[1] << 8 | rgba[2] << 16 | static_cast<uint32_t>(rgba[3]) << 24;
    }

    testing::TestGlContext* ctx = nullptr;
    std::unique_ptr<OpenGLLumora> g;
};

TEST_F(PresentGl, ClearColourAndTransparentKey) {
    setClearColour(*g, 0x00FF8040);
    GLfloat value[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, value);
    EXPECT_FLOAT_EQ(value[0], 0x40 / 255.0f);
    EXPECT_FLOAT_EQ(value[1], 0x80 / 255.0f);
    EXPECT_FLOAT_EQ(value[2], 1.0f);
    EXPECT_FLOAT_EQ(value[3], 1.0f);
    EXPECT_EQ(pixel(10, 10), 0xFFFF8040u); // cleared at once
    setClearColour(*g, static_cast<int32_t>(g->transparentColour));
    glGetFloatv(GL_COLOR_CLEAR_VALUE, value);
    EXPECT_FLOAT_EQ(value[3], 0.0f);
    setClearColour(*g, -1);
    EXPECT_EQ(g->clearColourEachFrame, 0);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, value);
    EXPECT_FLOAT_EQ(value[0], 1.0f); // the GL clear colour keeps its last value
}

TEST_F(PresentGl, ClearFrameFollowsTheFlags) {
    setClearColour(*g, 0x0000FF);
    glClearColor(0, 1, 0, 1);
    g->clearDepthNextFrame = 1;
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    clearFrame(*g);
    EXPECT_EQ(pixel(5, 5), 0xFF00FF00u);
    EXPECT_EQ(g->clearDepthNextFrame, 0); // consumed
    GLfloat depth = 0;
    glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_FLOAT_EQ(depth, 1.0f);

    setClearColour(*g, -1); // no colour clear: what was drawn stays
    glClearColor(1, 0, 0, 1);
    clearFrame(*g);
    EXPECT_EQ(pixel(5, 5), 0xFF00FF00u);

    setClearColour(*g, 0);
    g->backgrounds[0].columns = 2; // background tiles replace the colour clear
    glClearColor(1, 1, 1, 1);
    g->clearDepthNextFrame = 1;
    clearFrame(*g);
    EXPECT_EQ(pixel(5, 5), 0xFF000000u);
    EXPECT_EQ(g->clearDepthNextFrame, 0);
    g->backgrounds[0].columns = 0x80; // read as signed: negative counts as empty
    clearFrame(*g);
    EXPECT_EQ(pixel(5, 5), 0xFFFFFFFFu);
}

TEST_F(PresentGl, PresentAdvancesTheDueTime) {
    // The next due time follows the clock reading the present left at, which lies between
    // the readings before and after the call: on a machine that keeps up both give one
    // period later; a loaded one may make a frame late, and the due time moves with it.
    const double period = framePeriodFor(5);
    g->framePeriod = period;
    g->nextFrameDue = getTimerMs();
    const double first = g->nextFrameDue;
    EXPECT_EQ(presentFrame(*g, nullptr), 1); // the first frame is due at once
    const double afterFirst = getTimerMs();
    const double second = g->nextFrameDue;
    EXPECT_GE(second, nextDueTime(first, period, first));
    EXPECT_LE(second, nextDueTime(first, period, afterFirst));
    EXPECT_GE(second, first + period);
    EXPECT_EQ(presentFrame(*g, nullptr), 1);
    const double afterSecond = getTimerMs();
    EXPECT_GE(afterSecond, second - 1.0); // it returned no earlier than 1 ms before due
    EXPECT_GE(g->nextFrameDue, nextDueTime(second, period, second - 1.0));
    EXPECT_LE(g->nextFrameDue, nextDueTime(second, period, afterSecond));
    EXPECT_GE(g->nextFrameDue, second + period);
}

int swapIntervalCalls = 0;
int lastSwapInterval = -1;
bool recordSwapInterval(int interval) {
    ++swapIntervalCalls;
    lastSwapInterval = interval;
    return true;
}

TEST_F(PresentGl, FrameRateLimit) {
    const GlExtensionTable saved = glExtensions;
    glExtensions.wglSwapIntervalEXT = nullptr;
    swapIntervalCalls = 0;
    g->nextFrameDue = 123.0;
    setFrameRateLimit(*g, 50, 1);
    EXPECT_DOUBLE_EQ(g->framePeriod, 20.0);
    EXPECT_EQ(swapIntervalCalls, 0);
    glExtensions.wglSwapIntervalEXT = recordSwapInterval;
    setFrameRateLimit(*g, 0, 1);
    EXPECT_EQ(lastSwapInterval, 1);
    EXPECT_EQ(g->framePeriod, 2.0);
    setFrameRateLimit(*g, 30, 0);
    EXPECT_EQ(lastSwapInterval, 0);
    EXPECT_EQ(g->nextFrameDue, 123.0);
    glExtensions = saved;
}

// The waits' pass: checks, then the pump with the looked-up hook, then a sleep. A loop on
// state only a message changes ends once the message comes through, without spinning.
int waitChecks = 0;
int waitHookCalls = 0;
bool charSeen = false;
void countWaitHook() {
    ++waitHookCalls;
}
MessageHook lookUpCountingHook() {
    return countWaitHook;
}

TEST_F(PresentGl, WaitPassChecksPumpsWithTheHookAndSleeps) {
    EngineMessage earlier;
    while (takeMessage(g->window, earlier)) {
    }
    waitChecks = waitHookCalls = 0;
    charSeen = false;
    setWaitPassChecks([] { ++waitChecks; });
    setMessageHookLookup(lookUpCountingHook);
    setEngineMessageHandler([](const EngineMessage& m) { charSeen |= m.kind == MSG_CHAR; });
    testing::pushTypedText(g->window, "a");
    int passes = 0;
    const double start = getTimerMs();
    while (!charSeen && passes < 100) {
        pumpWhileWaiting(g.get());
        ++passes;
    }
    EXPECT_TRUE(charSeen);
    EXPECT_EQ(waitChecks, passes);
    EXPECT_GE(waitHookCalls, 1);
    // Without a message the passes go on at no more than one per WAIT_PASS_SLEEP_MS.
    const int before = waitChecks;
    for (int i = 0; i < 20; ++i)
        pumpWhileWaiting(nullptr);
    EXPECT_EQ(waitChecks, before + 20);
    EXPECT_GE(getTimerMs() - start, 20.0 * WAIT_PASS_SLEEP_MS);
    setWaitPassChecks(nullptr);
    setMessageHookLookup(nullptr);
    setEngineMessageHandler(nullptr);
    EXPECT_EQ(currentMessageHook(), nullptr);
}

} // namespace
} // namespace tdl
