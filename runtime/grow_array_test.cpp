#include "runtime/grow_array.h"

#include <gtest/gtest.h>

using namespace tdl;

TEST(GrowArray, ReserveRule) {
    struct Case { uint32_t step, minimum, have, n, capacity; } cases[] = {
        {128, 512, 0, 2, 512},     // first request takes the minimum
        {128, 512, 0, 512, 512},   // minimum covers n
        {128, 512, 512, 511, 512}, // kept while capacity exceeds n
        {128, 512, 512, 512, 512}, // capacity == n: reallocated, the minimum still covers it
        {128, 512, 512, 513, 640}, // 128 * (513 / 128 + 1)
        {128, 512, 0, 600, 640},
        {1, 4, 4, 32, 33},         // the mouse table: 32 records give 33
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
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(a.push(i));
    ASSERT_EQ(a.count, 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a[i], i);
    a.release();
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0u);
}

TEST(GrowArray, RefusesSizesThatDoNotFit) {
    GrowArray<int> a;
    EXPECT_FALSE(a.reserve(UINT32_MAX));
    EXPECT_EQ(a.capacity, 0u);
}
