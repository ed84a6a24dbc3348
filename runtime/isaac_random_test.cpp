#include "runtime/isaac_random.h"

#include <gtest/gtest.h>
#include <set>

using namespace tdl;

// The published initialisation from a zero seed table, then the published generation
// step: the first words of the reference vector.
TEST(Isaac, PublishedCoreMatchesTheReferenceVector) {
    IsaacState s;
    isaacInitialise(s, 0, 0);
    EXPECT_EQ(s.count, 256u);
    isaacGenerate(s);
    EXPECT_EQ(s.results[0], 0xf650e4c8u);
    EXPECT_EQ(s.results[1], 0xe448e96du);
    EXPECT_EQ(s.results[2], 0x98db2fb4u);
    isaacGenerate(s);
    EXPECT_EQ(s.results[0], 0x82ac484fu);
}

// Each draw is results[0] of its own generation step, not the next word of one step.
TEST(Isaac, EachDrawRunsAWholeGenerationStep) {
    isaacInitialise(isaacState, 0, 0);
    EXPECT_EQ(isaacNext(), 0xf650e4c8u);
    EXPECT_EQ(isaacNext(), 0x82ac484fu);
    EXPECT_EQ(isaacState.c, 3u);
    EXPECT_EQ(isaacState.count, 256u);
}

TEST(Isaac, EngineSeedingRepeatsAndDiffersFromThePublishedForm) {
    isaacSeed(0);
    EXPECT_EQ(isaacState.count, 256u);
    EXPECT_EQ(isaacNext(), 0x52f1b2dau);
    EXPECT_EQ(isaacNext(), 0x2bdd209eu);
    isaacSeed(12345);
    const uint32_t first = isaacNext();
    const uint32_t second = isaacNext();
    EXPECT_EQ(first, 0xc79536eeu);
    EXPECT_EQ(second, 0xf1c4793du);
    // Every re-seed starts from a zeroed state: the same seed gives the same draws.
    isaacSeed(12345);
    EXPECT_EQ(isaacNext(), first);
    EXPECT_EQ(isaacNext(), second);
    EXPECT_EQ(isaacState.count, 256u);

    seedRandom(-1);
    const uint32_t fromCommand = isaacNext();
    isaacSeed(0xFFFFFFFFu);
    EXPECT_EQ(isaacNext(), fromCommand);
}

TEST(Isaac, RandomIntOfNothingDoesNotDraw) {
    isaacSeed(7);
    IsaacState copy = isaacState;
    EXPECT_EQ(randomInt(0), 0);
    EXPECT_EQ(randomInt(-5), 0);
    EXPECT_EQ(randomInt(INT32_MIN), 0);
    EXPECT_EQ(isaacState.c, copy.c);
    isaacGenerate(copy);
    EXPECT_EQ(randomInt(1000), static_cast<int32_t>(copy.results[0] % 1001u));
}

TEST(Isaac, RandomIntCoversZeroToNInclusive) {
    isaacSeed(99);
    for (int32_t n : {1, 6}) {
        std::set<int32_t> seen;
        for (int i = 0; i < 400; ++i) {
            const int32_t r = randomInt(n);
            ASSERT_GE(r, 0);
            ASSERT_LE(r, n);
            seen.insert(r);
        }
        EXPECT_EQ(seen.size(), static_cast<size_t>(n) + 1) << n;
    }
    // n + 1 in unsigned arithmetic: the divisor 2^31, never an overflow.
    for (int i = 0; i < 8; ++i) {
        IsaacState copy = isaacState;
        isaacGenerate(copy);
        EXPECT_EQ(randomInt(INT32_MAX), static_cast<int32_t>(copy.results[0] & 0x7FFFFFFFu));
    }
}
