#include "runtime/grow_array.h"

#include <gtest/gtest.h>

using namespace tdl;

TEST(GrowArray, ReserveRule) {
    struct Case {
        uint32_t step, minimum, have, n, capacity;
    } cases[] = {
        {128, 512, 0, 2, 512},     // first request takes the minimum
        {128, 512, 0, 512, 512},   // minimum covers n
        {128, 512, 512, 511, 512}, // kept while capacity exceeds n
        {128, 512, 512, 512, 512}, // capacity == n: reallocated, the minimum still covers it
        {128, 512, 512, 513, 640}, // 128 * (513 / 128 + 1)
        {128, 512, 0, 600, 640},   {1, 4, 4, 32, 33}, // the mouse table: 32 records give 33
        {16, 8, 8, 9, 16},
    };
    for (const Case& c : cases) {
        GrowArray<int> a(c.step, c.minimum);
        if (c.have) {
            ASSERT_TRUE(a.reserve(c.have - 1));
        }
        ASSERT_EQ(a.capacity, c.have);
        ASSERT_TRUE(a.reserve(c.n));
        EXPECT_EQ(a.capacity, c.capacity) << c.step << " " << c.minimum << " " << c.n;
    }
}

TEST(GrowArray, PushKeepsElementsAcrossGrowth) {
    GrowArray<int> a(1, 1);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(a.push(i));
    ASSERT_EQ(a.count, 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a[i], i);
    a.release();
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0u);
}

// Appending one by one through reserveDoubling moves the elements a bounded number of times
// in all: the capacity changes only logarithmically often, each time at least doubling.
TEST(GrowArray, DoublingReserveGrowsGeometrically) {
    GrowArray<int> a(16, 8);
    uint32_t changes = 0;
    for (uint32_t n = 0; n < 100000; ++n) {
        const uint32_t before = a.capacity;
        ASSERT_TRUE(a.reserveDoubling(a.count + 1));
        if (a.capacity != before) {
            ++changes;
            EXPECT_GE(a.capacity, before * 2);
        }
        a[a.count++] = static_cast<int>(n);
    }
    EXPECT_LE(changes, 16u);
    for (uint32_t n = 0; n < a.count; ++n)
        ASSERT_EQ(a[n], static_cast<int>(n));
}

TEST(GrowArray, ExactReserveHoldsNoSpareRoom) {
    GrowArray<int> a(128, 512);
    ASSERT_TRUE(a.reserveExactly(3));
    EXPECT_EQ(a.capacity, 3u);
    a[a.count++] = 7;
    ASSERT_TRUE(a.reserveExactly(2)); // already holds enough: kept
    EXPECT_EQ(a.capacity, 3u);
    ASSERT_TRUE(a.reserveExactly(5));
    EXPECT_EQ(a.capacity, 5u);
    EXPECT_EQ(a[0], 7);
}

TEST(GrowArray, RefusesSizesThatDoNotFit) {
    GrowArray<int> a;
    EXPECT_FALSE(a.reserve(UINT32_MAX));
    EXPECT_EQ(a.capacity, 0u);
}
