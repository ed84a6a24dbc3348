/*
 * Tests for the number and text conversions, each driven by a table of inputs and expected texts
 * or values. Small helpers wrap the C-buffer functions so results compare as std::string. Double
 * texts are checked through both doubleToText and gcvtText, and integer texts in decimal and other
 * bases. Then come the three text-to-number scans and the StringValue constructors, appends and
 * parses, including the capacity each constructor leaves.
 */
#include "runtime/number_text.h"

#include <cfloat>
#include <cstring>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace tdl;

namespace {

// Besides returning the text, this checks that the length doubleToText reports equals strlen of
// what it wrote, so every table row also tests the returned length.
std::string engineText(double v) {
    char out[DOUBLE_TEXT_SIZE];
    const int32_t n = doubleToText(v, out);
    EXPECT_EQ(n, static_cast<int32_t>(std::string(out).size()));
    return out;
}

// Returns the raw gcvtText output with its trailing "." kept, which is how the two double forms
// are told apart.
std::string gcvt(double v) {
    char out[DOUBLE_TEXT_SIZE];
    gcvtText(v, out);
    return out;
}

// int64ToText returns its destination, which the check confirms. INT64_TEXT_SIZE leaves room for a
// 64-digit base-2 text plus its terminator.
std::string baseText(int64_t v, int32_t base) {
    char out[INT64_TEXT_SIZE];
    EXPECT_EQ(int64ToText(v, out, base), out);
    return out;
}

// Expected result for the overflow rows of the double parse and the value behind the "inf" texts.
constexpr double INF = std::numeric_limits<double>::infinity();

} // namespace

// Every double-to-text example, in one table: the engine's texts after the "." rule.
TEST(NumberText, DoubleToText) {
    // A float literal in this table is widened to double when the row is built, so 0.1f checks the
    // exact widened value and its text "0.1000000015".
    struct Case {
        double in;
        const char* out;
    } cases[] = {
        {100.0, "100"},
        {0.0, "0"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {1.0 / 3.0, "0.3333333333"},
        {1234567890.0, "1234567890"},
        {1.0e10, "1.e+010"},
        {0.05, "5.e-002"},
        {12.75, "12.75"},
        {1.5f, "1.5"},
        {0.1f, "0.1000000015"},
        {0.1, "0.1"},
        {2.0, "2"},
        {-100.0, "-100"},
        {1.0e9, "1000000000"},
        {123456789.0, "123456789"},
        {123.456, "123.456"},
        {-0.123456789012, "-0.123456789"},
        // Rounding decides the notation: the exponent is the one after rounding.
        {9999999999.5, "1.e+010"},
        {9999999999.4, "9999999999"},
        {0.099999999996, "0.1"},
        {0.09999999999, "9.999999999e-002"},
        {2.5e-5, "2.5e-005"},
        {-1.0e-300, "-1.e-300"},
        {9007199254740992.0, "9.007199255e+015"},
        {DBL_MAX, "1.797693135e+308"},
        {-DBL_MIN, "-2.225073859e-308"},
        {std::numeric_limits<double>::denorm_min(), "4.940656458e-324"},
        // Exact ties at the tenth digit round to even.
        {123456789.25, "123456789.2"},
        {123456789.75, "123456789.8"},
        {10000000005.0, "1.e+010"},
        {10000000015.0, "1.000000002e+010"},
        // The sign of zero is dropped; infinities and NaN have plain texts.
        {-0.0, "0"},
        {INF, "inf"},
        {-INF, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    // Streaming the input after the check names the failing row in the message.
    for (const Case& c : cases)
        EXPECT_EQ(engineText(c.in), c.out) << c.in;
}

// gcvtText keeps the point that doubleToText strips: 100.0 gives "100." here and "100" above.
// 1234567890.0 has ten digits before the point, so neither form writes one.
TEST(NumberText, GcvtKeepsThePoint) {
    EXPECT_EQ(gcvt(100.0), "100.");
    EXPECT_EQ(gcvt(0.0), "0.");
    // Negative zero is written exactly like positive zero, with no sign.
    EXPECT_EQ(gcvt(-0.0), "0.");
    EXPECT_EQ(gcvt(1.0e10), "1.e+010");
    EXPECT_EQ(gcvt(1234567890.0), "1234567890");
    EXPECT_EQ(gcvt(-1.234567891e-308), "-1.234567891e-308"); // the longest text, 17 bytes
}

// Only base 10 writes a sign; other bases read the bits as unsigned. So -1 in base 16 is sixteen
// f's, and INT64_MIN in base 2 is a 1 and 63 zeros, the widest text at 64 characters.
TEST(NumberText, Int64ToTextInBases) {
    EXPECT_EQ(baseText(255, 16), "ff");
    EXPECT_EQ(baseText(-1, 16), "ffffffffffffffff");
    EXPECT_EQ(baseText(-1, 10), "-1");
    EXPECT_EQ(baseText(35, 36), "z");
    EXPECT_EQ(baseText(5, 2), "101");
    EXPECT_EQ(baseText(0, 7), "0");
    EXPECT_EQ(baseText(INT64_MIN, 10), "-9223372036854775808");
    EXPECT_EQ(baseText(INT64_MIN, 2), "1" + std::string(63, '0'));
    EXPECT_EQ(baseText(INT64_MAX, 36), "1y2p0ij32e8e7");
    // Bases outside 2..36, negative and zero ones included, give the empty text and still return
    // the buffer.
    for (int32_t base : {-10, 0, 1, 37, INT32_MIN})
        EXPECT_EQ(baseText(42, base), "") << base;
}

// out has 12 bytes, exactly what INT32_MIN's 11 characters and the terminator need. The returned
// length leaves out the terminator.
TEST(NumberText, IntToText) {
    char out[12];
    EXPECT_EQ(intToText(0, out), 1);
    EXPECT_STREQ(out, "0");
    EXPECT_EQ(intToText(INT32_MIN, out), 11);
    EXPECT_STREQ(out, "-2147483648");
    intToText(-5, out);
    EXPECT_STREQ(out, "-5");
}

// After the blanks and one sign, only digits count. A second sign, a blank after the sign, "." or
// "x" ends the number, so "0x1f" gives 0 and "3.9" gives 3. The long run of leading zeros shows
// that zeros alone do not saturate.
TEST(NumberText, TextToInt) {
    struct Case {
        const char* in;
        int32_t out;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"  42", 42},
        {"\t\n\v\f\r 5", 5},
        {"-17x", -17},
        {"+8", 8},
        {"x1", 0},
        {"+-3", 0},
        {"- 3", 0},
        {"12 34", 12},
        {"3.9", 3},
        {"0x1f", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        // Beyond the range the value saturates instead of wrapping.
        {"2147483648", INT32_MAX},
        {"-2147483649", INT32_MIN},
        {"4294967297", INT32_MAX},
        {"99999999999999999999999", INT32_MAX},
        {"-99999999999999999999999", INT32_MIN},
        {"0000000000000000000000012", 12},
    };
    // A null input is printed as "null" so the failure message never streams a null pointer.
    for (const Case& c : cases)
        EXPECT_EQ(cStringToInt(c.in), c.out) << (c.in ? c.in : "null");
}

// "1e", "1e+" and "1e-x" end before the "e", giving 1.0. "0.0000001e315" gives 1e308, because
// digits and exponent are combined before the range is judged. "1.7976931348623159e308" rounds
// past DBL_MAX to infinity, and "0e999999999" stays zero.
TEST(NumberText, TextToDouble) {
    struct Case {
        const char* in;
        double out;
    } cases[] = {
        {nullptr, 0.0},
        {"", 0.0},
        {"  12.5", 12.5},
        {"\t-3", -3.0},
        {"+4.", 4.0},
        {".5", 0.5},
        {"-.5e1", -5.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"1e-x", 1.0},
        {"2E3x", 2000.0},
        {"1,5", 1.0},
        {"0.1", 0.1},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"0.0000001e315", 1e308},
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"1.7976931348623157e308", DBL_MAX},
        // Only decimal text is a number: no hex, infinity or NaN words.
        {"0x10", 0.0},
        {"inf", 0.0},
        {"-infinity", 0.0},
        {"nan", 0.0},
        {".", 0.0},
        {"-", 0.0},
        {"e5", 0.0},
        {"+.e1", 0.0},
        // Out of range: the overflow goes to infinity, the underflow to zero.
        {"1e400", INF},
        {"-1e400", -INF},
        {"1000000e303", INF},
        {"1e999999999999999999999", INF},
        {"1.7976931348623159e308", INF},
        {"1e-400", 0.0},
        {"0.0001e-320", 0.0},
        {"1e-999999999999999999999", 0.0},
        {"0e999999999", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cStringToDouble(c.in), c.out) << (c.in ? c.in : "null");
    }
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign of "-0" and of a negative underflow is
    // checked with signbit.
    EXPECT_TRUE(std::signbit(cStringToDouble("-0")));
    EXPECT_TRUE(std::signbit(cStringToDouble("-1e-400")));
    EXPECT_FALSE(std::signbit(cStringToDouble("1e-400")));
}

// Unlike cStringToInt, this parse wraps instead of saturating. The digits of 2^63 give INT64_MIN,
// and 2^64+1 ("18446744073709551617") wraps to 1.
TEST(NumberText, ParseInt64) {
    struct Case {
        const char* in;
        int64_t out;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {" \t 77", 77},
        {"-9000000000", -9000000000},
        {"+12", 12},
        {"a12", 0},
        {"123abc", 123},
        {"+-5", 0},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", INT64_MIN},
        {"-9223372036854775808", INT64_MIN},
        {"18446744073709551617", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseInt64(c.in), c.out) << (c.in ? c.in : "null");
}

// Every row checks buf, length and capacity. An int32 and the hex text get capacity 32; an int64,
// a float and a double get 80.
TEST(NumberText, ConstructorsAndCapacities) {
    struct Case {
        StringValue value;
        const char* text;
        uint32_t capacity;
    };
    // Each lambda builds into a fresh StringValue and returns it, so every row holds its own
    // value.
    auto fromInt = [](int32_t v) {
        StringValue s;
        stringFromInt(s, v);
        return s;
    };
    auto fromInt64 = [](int64_t v) {
        StringValue s;
        stringFromInt64(s, v);
        return s;
    };
    auto fromDouble = [](double v) {
        StringValue s;
        stringFromDouble(s, v);
        return s;
    };
    auto fromFloat = [](float v) {
        StringValue s;
        stringFromFloat(s, v);
        return s;
    };
    Case cases[] = {
        {fromInt(0), "0", 32},
        {fromInt(-5), "-5", 32},
        {fromInt(INT32_MIN), "-2147483648", 32},
        {fromInt64(INT64_MIN), "-9223372036854775808", 80},
        {fromInt64(10000000000), "10000000000", 80},
        {fromDouble(100.0), "100", 80},
        {fromDouble(-1.234567891e-308), "-1.234567891e-308", 80},
        {fromFloat(1.5f), "1.5", 80},
        {fromFloat(0.1f), "0.1000000015", 80},
        {intToHexText(255), "ff", 32},
        {intToHexText(0), "0", 32},
        {intToHexText(-1), "ffffffff", 32},
        {intToHexText(INT32_MIN), "80000000", 32},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.value.buf, c.text);
        EXPECT_EQ(c.value.length, static_cast<int32_t>(std::strlen(c.text))) << c.text;
        EXPECT_EQ(c.value.capacity, c.capacity) << c.text;
    }
}

// The old text's larger buffer is not kept: the result has the int32 constructor's capacity of 32.
TEST(NumberText, ConstructorReplacesTheOldText) {
    StringValue s("a text longer than any number's text, so it had a large buffer");
    stringFromInt(s, 42);
    EXPECT_STREQ(s.buf, "42");
    EXPECT_EQ(s.length, 2);
    EXPECT_EQ(s.capacity, 32u);
}

// Each append returns its target, so stringAppendFloat's result feeds stringAppendInt64 directly.
// 2.0 adds "2" and 0.25f adds "0.25", for 11 characters in all.
TEST(NumberText, AppendNumbers) {
    StringValue s("x=");
    stringAppendInt(s, 42);
    EXPECT_STREQ(s.buf, "x=42");
    stringAppendDouble(s, 2.0);
    EXPECT_STREQ(s.buf, "x=422");
    stringAppendInt64(stringAppendFloat(s, 0.25f), -7);
    EXPECT_STREQ(s.buf, "x=4220.25-7");
    EXPECT_EQ(s.length, 11);
    // The append reserves exactly the resulting length, not the constructor's room.
    StringValue e;
    stringAppendInt(e, 7);
    // A one-character append leaves capacity 16, below the 32 the int32 constructor reserves.
    EXPECT_EQ(e.capacity, 16u);

    // Each append adds exactly the text its type's constructor makes, also for the widest.
    const double doubles[] = {
        -1.7976931348623157e308, -0.0, 1e-300, 0.1, 123456789.0, NAN, -INFINITY};
    // For each double, including -0.0, NaN and -infinity, the appended text must equal the
    // constructed one. The float pass resets appended to "<" with stringAssignCString before
    // appending.
    for (double d : doubles) {
        StringValue made, appended("<");
        stringFromDouble(made, d);
        stringAppendDouble(appended, d);
        EXPECT_EQ(std::string(appended.buf), "<" + std::string(made.buf)) << made.buf;
        stringFromFloat(made, static_cast<float>(d));
        stringAssignCString(appended, "<");
        stringAppendFloat(appended, static_cast<float>(d));
        EXPECT_EQ(std::string(appended.buf), "<" + std::string(made.buf)) << made.buf;
    }
    for (int64_t v : {INT64_MIN, INT64_MAX, int64_t{-1}, int64_t{0}}) {
        StringValue made, appended("<");
        stringFromInt64(made, v);
        stringAppendInt64(appended, v);
        EXPECT_EQ(std::string(appended.buf), "<" + std::string(made.buf));
    }
    for (int32_t v : {INT32_MIN, INT32_MAX, 0}) {
        StringValue made, appended("<");
        stringFromInt(made, v);
        stringAppendInt(appended, v);
        EXPECT_EQ(std::string(appended.buf), "<" + std::string(made.buf));
        // The length grows by exactly the number text's length.
        EXPECT_EQ(appended.length, made.length + 1);
    }
}

// A default, empty value parses as 0, like the empty C string.
TEST(NumberText, TextOfAValueToNumbers) {
    EXPECT_EQ(stringToInt(StringValue()), 0);
    EXPECT_EQ(stringToDouble(StringValue()), 0.0);
    EXPECT_EQ(parseInt64(StringValue()), 0);
    EXPECT_EQ(stringToInt(StringValue("   -12abc")), -12);
    EXPECT_EQ(stringToDouble(StringValue("  2.5e2")), 250.0);
    EXPECT_EQ(parseInt64(StringValue("\t9000000000")), 9000000000);
    // Reading stops at a zero byte inside the text.
    StringValue z("12");
    stringAppendChar(z, '\0');
    stringAppendCString(z, "34");
    // The length counts the embedded zero (5 bytes), yet each parse reads only "12".
    EXPECT_EQ(z.length, 5);
    EXPECT_EQ(stringToInt(z), 12);
    EXPECT_EQ(stringToDouble(z), 12.0);
    EXPECT_EQ(parseInt64(z), 12);
}
