/*
 * Tests the math commands in groups: degree trigonometry with its fixed limits, remainders,
 * number-text lengths, FORMAT widths and the 143-character cut, character codes, the box overlap
 * test, and the exit-time destructors of the static texts. Most groups are tables of inputs and
 * expected results run in a loop that streams the inputs, so a failure names its case. Some tests
 * call a command twice or call a destructor between uses, to show that each returned StringValue
 * is a copy and that a destroyed static text is rebuilt on its next use.
 */
#include "runtime/math_commands.h"

#include "runtime/sub_calls.h"
#include "testing/text_values.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace tdl;

namespace {
// NaN and infinity inputs check the results that never fail, for both math and FORMAT.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

using tdl::testing::text;
} // namespace

TEST(MathCommands, DegreeFunctionsAndLimits) {
    EXPECT_NEAR(sinDegrees(30), 0.5, 1e-15);
    EXPECT_NEAR(cosDegrees(60), 0.5, 1e-15);
    EXPECT_NEAR(tanDegrees(45), 1.0, 1e-15);
    // Exact equality pins sinDegrees to a plain product with the header's conversion constant
    // before std::sin.
    EXPECT_EQ(sinDegrees(90), std::sin(90 * 0.017453292519943295));
    struct Case {
        double (*f)(double);
        double in, out;
    } cases[] = {
        {asinDegrees, 1.5, 90},  {asinDegrees, 1, 90},    {asinDegrees, -1, -90},
        {asinDegrees, -7, -90},  {asinDegrees, 0, 0},     {acosDegrees, 2, 0},
        {acosDegrees, 1, 0},     {acosDegrees, -1, 180},  {acosDegrees, -1.01, 180},
        {acosDegrees, 0, 90},    {floorDouble, -1.5, -2}, {ceilDouble, -1.5, -1},
        {sqrtDouble, 2.25, 1.5}, {logDouble, 1, 0},
    };
    // The table includes arguments past ±1, which give the fixed 90/-90 and 0/180 results instead
    // of NaN.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.f(c.in), c.out) << c.in;
    EXPECT_NEAR(asinDegrees(0.5), 30, 1e-12);
    EXPECT_NEAR(acosDegrees(0.5), 60, 1e-12);
    EXPECT_DOUBLE_EQ(atan2Degrees(1, -1), 135);
    EXPECT_DOUBLE_EQ(atan2Degrees(0, -1), 180);
    // A negative zero y with negative x gives -180, while +0 gives 180, so the sign of zero picks
    // the end of the range.
    EXPECT_DOUBLE_EQ(atan2Degrees(-0.0, -1), -180);
    EXPECT_EQ(powDouble(2, 10), 1024);
    EXPECT_TRUE(std::isnan(sqrtDouble(-1)));
    // NaN passes through because the limit comparisons are false for it.
    for (double (*f)(double) : {sinDegrees, asinDegrees, acosDegrees, floorDouble, sqrtDouble}) {
        EXPECT_TRUE(std::isnan(f(NaN)));
    }
}

TEST(MathCommands, Remainders) {
    EXPECT_EQ(fmodDouble(5, 0), 0);
    // -0.0 compares equal to 0, so it also gives 0 instead of fmod's NaN.
    EXPECT_EQ(fmodDouble(5, -0.0), 0);
    EXPECT_EQ(fmodDouble(-7, 3), -1);
    EXPECT_EQ(fmodDouble(7.5, 2), 1.5);
    EXPECT_TRUE(std::isnan(fmodDouble(NaN, 3)));
    struct Case {
        int32_t a, b, out;
    } cases[] = {
        {7, 0, 0},          {-7, 3, -1},        {7, -3, 1},
        {7, 3, 1},          {INT32_MIN, -1, 0}, {INT32_MIN, 0, 0},
        {INT32_MIN, 3, -2}, {INT32_MAX, -1, 0}, {INT32_MIN, INT32_MIN, 0},
        {5, INT32_MIN, 5},
    };
    // INT32_MIN by 3 is -715827882*3 - 2, so -2 with the sign of a; 5 by INT32_MIN stays 5 because
    // |5| is smaller.
    for (const Case& c : cases)
        EXPECT_EQ(intMod(c.a, c.b), c.out) << c.a << " % " << c.b;
}

TEST(MathCommands, TextLengths) {
    EXPECT_EQ(textLengthOfDouble(100.0), 3);
    // One third prints "0." plus ten significant digits: 12 characters.
    EXPECT_EQ(textLengthOfDouble(1.0 / 3.0), 12);
    // The exponent form "-1.234567891e-308" has sign, one digit, point, nine digits and a
    // three-digit exponent: 17.
    EXPECT_EQ(textLengthOfDouble(-1.234567891e-308), 17);
    EXPECT_EQ(textLengthOfInt(0), 1);
    EXPECT_EQ(textLengthOfInt(-42), 3);
    EXPECT_EQ(textLengthOfInt(INT32_MIN), 11);
}

// 2.5 with 0 decimals gives " 2" (the tie rounds to even); width 8.9 and decimals 2.9 truncate to
// 8 and 2; decimals -3 count as 0, so 7.6 prints "8".
TEST(MathCommands, FormatWidths) {
    struct Case {
        StringValue result;
        std::string out;
    } cases[] = {
        {formatDoubleWidth(8, 2, 3.14159), "    3.14"},
        {formatDoubleWidth(-8, 2, 3.14159), "3.14    "},
        {formatDoubleWidth(0, 2, 3.14159), "3.14"},
        {formatDoubleWidth(2, 0, 2.5), " 2"},
        {formatDoubleWidth(1, 3, -0.0005), "-0.001"},
        {formatDoubleWidth(8.9, 2.9, 1.0), "    1.00"},
        {formatDoubleWidth(4, -3, 7.6), "   8"},
        {formatDoubleWidth(6, 1, NaN), "   nan"},
        {formatDoubleWidth(-5, 1, -INF), "-inf "},
        {formatIntWidth(4, 0, 7), "   7"},
        {formatIntWidth(2, 0, 123), "123"},
        {formatIntWidth(-4, 99, -7), "-7  "},
        {formatIntWidth(0, 0, INT32_MIN), "-2147483648"},
        {formatInt64Width(21, 0, INT64_MIN), " -9223372036854775808"},
        {formatInt64Width(-3, 0, 5), "5  "},
    };
    // The length field is checked too, so it must agree with the text.
    for (const Case& c : cases) {
        EXPECT_EQ(text(c.result), c.out);
        EXPECT_EQ(c.result.length, static_cast<int32_t>(c.out.size()));
    }
}

// Whatever the width and decimals, the result is the first 143 characters of the full text.
TEST(MathCommands, FormatIsCutAt143Characters) {
    // Width 200 puts 199 blanks before "5"; the first 143 characters are all blanks.
    const std::string blanks143(143, ' ');
    EXPECT_EQ(text(formatIntWidth(200, 0, 5)), blanks143);
    // A width beyond int32 truncates to INT32_MIN, as on x86: left-aligned in 2^31 columns.
    EXPECT_EQ(text(formatIntWidth(1e12, 0, 5)), "5" + std::string(142, ' '));
    // Width 143 fits exactly: 142 blanks and the digit.
    EXPECT_EQ(text(formatIntWidth(143, 0, 5)), std::string(142, ' ') + "5");
    EXPECT_EQ(text(formatIntWidth(-2147483648.0, 0, 5)), "5" + std::string(142, ' '));
    // 200 decimals of 0.5 are "0.5" and 199 zeros, cut to 143 characters.
    EXPECT_EQ(text(formatDoubleWidth(0, 200, 0.5)), "0.5" + std::string(140, '0'));
    const std::string big = text(formatDoubleWidth(0, 2, 1e300));
    EXPECT_EQ(big.size(), 143u);
    EXPECT_EQ(big.substr(0, 16), "1000000000000000");
    // Huge decimals: the exact digits of 0.1, not a rounding at some cut-off.
    EXPECT_EQ(text(formatDoubleWidth(0, 1e9, 0.1)).substr(0, 30), "0.1000000000000000055511151231");
    // The returned copy is independent of the static text it came from.
    StringValue first = formatIntWidth(3, 0, 1);
    // This call rewrites the int static text; first must still read "  1".
    StringValue second = formatIntWidth(3, 0, 2);
    EXPECT_EQ(text(first), "  1");
    EXPECT_EQ(text(second), "  2");
}

TEST(MathCommands, CharacterCodes) {
    EXPECT_EQ(firstCharCode(StringValue()), 0);
    EXPECT_EQ(firstCharCode(StringValue("AB")), 65);
    // A byte above 127 reads as 233, not as a negative char.
    EXPECT_EQ(firstCharCode(StringValue("\xe9")), 233);
    EXPECT_EQ(charCodeAt(StringValue("AB"), 1), 66);
    // Positions 2 and -1 fall outside 0..length-1 and give 0.
    EXPECT_EQ(charCodeAt(StringValue("AB"), 2), 0);
    EXPECT_EQ(charCodeAt(StringValue("AB"), -1), 0);
    EXPECT_EQ(charCodeAt(StringValue("x\xe9"), 1), 233);

    // 321 is 256 + 65, so the low 8 bits give 65, "A".
    const StringValue a = oneCharString(321);
    EXPECT_EQ(text(a), "A");
    const StringValue nul = oneCharString(0);
    // A C-string view would see an empty text, so length and the byte are checked directly.
    EXPECT_EQ(nul.length, 1);
    EXPECT_EQ(nul.buf[0], '\0');
    // The low 8 bits of -1 are 255.
    EXPECT_EQ(text(oneCharString(-1)), "\xff");
    EXPECT_EQ(text(a), "A"); // a copy, not the static text
    // After its destructor ran, the static text is rebuilt on the next use.
    destroyOneCharScratch();
    EXPECT_EQ(text(oneCharString(66)), "B");
}

TEST(MathCommands, BoxesOverlap) {
    struct Case {
        int32_t b[8];
        int32_t out;
    } cases[] = {
        {{0, 0, 10, 10, 9, 9, 5, 5}, 1},  // share the point 9, 9
        {{0, 0, 10, 10, 10, 0, 5, 5}, 0}, // x spans 0..9 and 10..14
        {{10, 0, -10, 1, 1, 0, 1, 1}, 1}, // width -10 at 10 covers 1..10
        {{10, 0, -10, 1, 0, 0, 1, 1}, 0},
        {{10, 0, -10, 1, 10, 0, 1, 1}, 1},
        {{5, 5, 0, 0, 5, 5, 0, 0}, 1},    // two equal points
        {{5, 5, 0, 0, 0, 0, 5, 5}, 0},    // 0..4 does not reach 5
        {{0, 0, 10, 10, 3, 20, 1, 1}, 0}, // x shared, y apart
        // Positions and sizes near the int32 limits do not overflow.
        {{100, 0, INT32_MAX, 1, 200, 0, 1, 1}, 1},
        {{INT32_MAX - 1, 0, INT32_MAX, 1, INT32_MAX, 0, 1, 1}, 1},
        {{-100, 0, INT32_MIN, 1, -300, 0, 1, 1}, 1},
        {{0, 5, 1, INT32_MIN, 0, -2147483000, 1, 1}, 1},
        {{INT32_MAX, 0, INT32_MAX, 1, INT32_MIN, 0, -1, 1}, 0},
    };
    // Width -10 at 10 covers 10-10+1..10, that is 1..10. The last case puts INT32_MAX..2^32-2
    // against INT32_MIN alone: apart.
    for (const Case& c : cases) {
        const int32_t* b = c.b;
        EXPECT_EQ(boxesOverlap(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]), c.out)
            << b[0] << "," << b[2] << " / " << b[4] << "," << b[6];
    }
}

TEST(MathCommands, CommandLineAndProgramNameDestructors) {
    setCommandLine("game.exe -x");
    stringAssignCString(getProgramNameRef(), "Tile Link");
    destroyCommandLineString();
    destroyProgramNameString();
    // Capacity 0 shows that each destructor released its text's buffer.
    EXPECT_EQ(getCommandLineRef().capacity, 0u);
    EXPECT_EQ(getProgramNameRef().capacity, 0u);
    // The command line text is reusable after its destructor.
    setCommandLine("again");
    EXPECT_STREQ(getCommandLineRef().buf, "again");
}
