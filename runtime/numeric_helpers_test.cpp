/*
 * Tests of the min/max helpers and the saturating truncation. signbit and isnan show that the
 * second argument wins on ties and NaN, the integer forms are checked both ways round, and a table
 * pins truncToInt32's results.
 */
#include "runtime/numeric_helpers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace tdl;

TEST(NumericHelpers, SecondArgumentWinsOnTiesAndNaN) {
    // 0.0 and -0.0 compare equal, so the second argument, -0.0, is returned.
    EXPECT_TRUE(std::signbit(maxDouble(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(maxDouble(-0.0, 0.0)));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(maxDouble(1.0, nan)));
    EXPECT_EQ(maxDouble(nan, 1.0), 1.0);
    EXPECT_EQ(minDouble(nan, 2.0), 2.0);
    EXPECT_TRUE(std::isnan(minDouble(2.0, nan)));
    // 0.1f widens to slightly above 0.1, so the double 0.1 is the minimum.
    EXPECT_EQ(minDoubleFloat(0.1, 0.1f), 0.1);
    EXPECT_EQ(minDoubleFloat(0.5, 0.25f), 0.25);
}

TEST(NumericHelpers, IntForms) {
    EXPECT_EQ(maxInt(3, 7), 7);
    EXPECT_EQ(maxInt(7, 3), 7);
    EXPECT_EQ(minInt(3, 7), 3);
    EXPECT_EQ(minInt(-1, -5), -5);
    EXPECT_EQ(maxIntDouble(3, 3.9), 3);
    EXPECT_EQ(maxIntDouble(3, 4.2), 4);
    EXPECT_EQ(maxIntDouble(0, -0.5), 0);
    // NaN truncates to INT32_MIN, which loses to 5.
    EXPECT_EQ(maxIntDouble(5, std::nan("")), 5);
}

TEST(NumericHelpers, TruncationSaturates) {
    struct Case {
        double in;
        int32_t out;
    } cases[] = {
        {0.0, 0},
        {-0.9, 0},
        {2.9, 2},
        {-2.9, -2},
        {2147483647.9, INT32_MAX},
        {-2147483648.9, INT32_MIN},
        {2147483648.0, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {1e300, INT32_MIN},
        {-1e300, INT32_MIN},
        {std::numeric_limits<double>::infinity(), INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(truncToInt32(c.in), c.out) << c.in;
}
