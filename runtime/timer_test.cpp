/*
 * Tests the engine clock mostly against the scripted platform clock in fake_clock::script, and in
 * the two Real tests against the actual clock. The clock keeps its state in globals: the chosen
 * source, the base taken at the first reading and the tick-wrap state. SetUp and TearDown
 * therefore clear these globals and the script, so no base or wrap carries into another test.
 * Counter tests call initTimerFrequency before their first reading, because that choice decides
 * how every later reading and sleep works.
 */
#include "runtime/timer.h"

#include "runtime/clock_fake_testlib.h"

#include <gtest/gtest.h>

using namespace tdl;

namespace {

// Each test starts with clean clock state and a scripted platform clock.
class Timer : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Zeroing timerBaseMs matters most: a base left over would offset every reading in the next
    // test.
    static void reset() {
        timerUsesCounter = 0;
        timerCounterFrequency = 0.0;
        timerBaseMs = 0.0;
        startTimeMs = 0.0;
        timerLastTick = 0;
        timerTickHighPart = 0;
        fake_clock::script = fake_clock::Script{};
    }
    static fake_clock::Script& script() { return fake_clock::script; }
};

} // namespace

TEST_F(Timer, CounterSourceStartsAtZeroAndKeepsFractions) {
    script().active = true;
    script().frequency = 1000000000;
    script().counterMs = 5000.25;
    initTimerFrequency();
    EXPECT_EQ(timerUsesCounter, 1);
    EXPECT_EQ(timerCounterFrequency, 1e9);
    EXPECT_EQ(getTimerMs(), 0.0);
    // The first reading stored the counter as base, so 5012.75 - 5000.25 reads as 12.5.
    EXPECT_EQ(timerBaseMs, 5000.25);
    script().counterMs = 5012.75;
    EXPECT_EQ(getTimerMs(), 12.5);
    // Before start-up records startTimeMs, the two readings agree.
    EXPECT_EQ(getTimerMsSinceStart(), 12.5);
    startTimeMs = 2.0;
    EXPECT_EQ(getTimerMsSinceStart(), 10.5);
}

TEST_F(Timer, NoPositiveFrequencySelectsTheTickCount) {
    script().active = true;
    for (int64_t frequency : {int64_t{0}, int64_t{-5}}) {
        script().frequency = frequency;
        // Setting 1 before each call shows that initTimerFrequency clears the flag itself for both
        // 0 and -5.
        timerUsesCounter = 1;
        initTimerFrequency();
        EXPECT_EQ(timerUsesCounter, 0) << frequency;
    }
    // The first reading takes the base and reads the count again.
    script().tick = 1000;
    script().tickStep = 1;
    // The count advances by tickStep between the two reads of the first reading: 1001 - 1000 gives
    // 1.0.
    EXPECT_EQ(getTimerMs(), 1.0);
    EXPECT_EQ(timerBaseMs, 1000.0);
    script().tick = 1250;
    EXPECT_EQ(getTimerMs(), 250.0);
}

TEST_F(Timer, TickCountIsExtendedAcrossItsWrap) {
    script().active = true;
    script().tick = 0xFFFFFF00u;
    EXPECT_EQ(getTimerMs(), 0.0);
    script().tick = 0xFFFFFFFFu;
    EXPECT_EQ(getTimerMs(), 255.0);
    script().tick = 4;
    // 4 after 0xFFFFFFFF is taken as a wrap: 4 + 2^32 - (2^32 - 256) = 260.
    EXPECT_EQ(getTimerMs(), 260.0);
    script().tick = 0x80000000u;
    // 0x80000000 is above 4, so there is no second wrap: 2^32 + 2^31 - (2^32 - 256).
    EXPECT_EQ(getTimerMs(), 256.0 + 2147483648.0);
}

TEST_F(Timer, RealCounterAdvancesAcrossASleep) {
    initTimerFrequency();
    ASSERT_EQ(timerUsesCounter, 1);
    EXPECT_EQ(getTimerMs(), 0.0);
    sleepMs(20);
    EXPECT_GE(getTimerMs(), 20.0);
}

TEST_F(Timer, NegativeSleepSleepsZero) {
    script().active = true;
    sleepMs(-1);
    EXPECT_EQ(script().lastSleepMs, 0u);
    sleepMs(INT32_MIN);
    EXPECT_EQ(script().lastSleepMs, 0u);
    sleepMs(7);
    EXPECT_EQ(script().lastSleepMs, 7u);
    EXPECT_EQ(script().sleepCalls, 3);
}

TEST_F(Timer, SleepUntilAimsAtTheCounterOrSleepsTheWholeMillisecondsLeft) {
    script().active = true;
    script().frequency = 1000000000;
    script().counterMs = 5000.25;
    initTimerFrequency();
    EXPECT_EQ(getTimerMs(), 0.0);
    // With the counter: one absolute deadline on the counter's own scale.
    sleepUntilTimerMs(16.5);
    EXPECT_EQ(script().sleepUntilCalls, 1);
    // The target is moved onto the counter's own scale: 16.5 + base 5000.25 = 5016.75.
    EXPECT_EQ(script().lastDeadlineMs, 5016.75);
    EXPECT_EQ(script().sleepCalls, 0);

    // With the tick count: the whole milliseconds left, none when the time has passed.
    reset();
    script().active = true;
    script().tick = 1000;
    EXPECT_EQ(getTimerMs(), 0.0);
    sleepUntilTimerMs(7.9);
    // 7.9 ms left is cut to the whole 7.
    EXPECT_EQ(script().lastSleepMs, 7u);
    sleepUntilTimerMs(-3.0);
    // The time -3.0 has already passed, so no further sleep is made.
    EXPECT_EQ(script().sleepCalls, 1);
    EXPECT_EQ(script().sleepUntilCalls, 0);
}

TEST_F(Timer, RealSleepUntilEndsAtTheDeadline) {
    initTimerFrequency();
    const double due = getTimerMs() + 15.0;
    sleepUntilTimerMs(due);
    EXPECT_GE(getTimerMs(), due);
}
