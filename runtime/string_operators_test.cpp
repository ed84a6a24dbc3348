// Tests of the concatenation and comparison operators: the named forms, the C++ operator
// overloads for every kind of number operand (checked at compile time and run time), and the
// comparison rules for texts with texts and with numbers.
#include "runtime/string_operators.h"

#include "testing/text_values.h"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <utility>

using namespace tdl;

namespace {

using tdl::testing::text;

// Appends byte by byte so a zero byte inside bytes is kept, giving values whose length runs past
// their first zero byte.
StringValue bytesValue(const std::string& bytes) {
    StringValue v;
    for (char c : bytes)
        stringAppendChar(v, c);
    return v;
}

// Holds when a + b compiles and yields exactly StringValue; negated in the static_asserts below to
// show that no overload accepts a type.
template <class A, class B>
concept Concatenates = requires(A a, B b) {
    { a + b } -> std::same_as<StringValue>;
};

template <class B>
concept AppendsTo = requires(StringValue& s, B b) {
    { s += b } -> std::same_as<StringValue&>;
};

// All six relations must compile and return int32_t, the 1 or 0 of the text operators, rather than
// bool.
template <class A, class B>
concept ComparesAsInt = requires(A a, B b) {
    { a == b } -> std::same_as<int32_t>;
    { a != b } -> std::same_as<int32_t>;
    { a < b } -> std::same_as<int32_t>;
    { a > b } -> std::same_as<int32_t>;
    { a <= b } -> std::same_as<int32_t>;
    { a >= b } -> std::same_as<int32_t>;
};

// Only textEqual and textLess are probed; the macro defines all six named forms together.
template <class A, class B>
concept HasNamedComparison = requires(A a, B b) {
    { textEqual(a, b) } -> std::same_as<int32_t>;
    { textLess(a, b) } -> std::same_as<int32_t>;
};

using SV = const StringValue&;

// Every number type is accepted on either side, with a StringValue result; char as a byte.
template <class T> constexpr bool concatenatesBothWays() {
    // Checks a StringValue on the left, on the right, and the += form.
    return Concatenates<SV, T> && Concatenates<T, SV> && AppendsTo<T>;
}
// char matches only the same_as<char> overloads, since TextNumber excludes it, so it concatenates
// as one byte.
static_assert(concatenatesBothWays<char>());
static_assert(concatenatesBothWays<int>() && concatenatesBothWays<long>());
static_assert(concatenatesBothWays<long long>() && concatenatesBothWays<unsigned>());
static_assert(concatenatesBothWays<unsigned long>() && concatenatesBothWays<unsigned long long>());
static_assert(concatenatesBothWays<short>() && concatenatesBothWays<unsigned char>());
static_assert(concatenatesBothWays<signed char>() && concatenatesBothWays<bool>());
static_assert(concatenatesBothWays<float>() && concatenatesBothWays<double>());
static_assert(Concatenates<SV, const char*> && Concatenates<const char*, SV> &&
              Concatenates<SV, SV>);
static_assert(Concatenates<SV, const char (&)[4]> && AppendsTo<const char*> && AppendsTo<SV>);
// TextNumber excludes long double and the wide character types, and the char overloads take
// exactly char, so nothing accepts these.
static_assert(!Concatenates<SV, long double> && !Concatenates<SV, wchar_t>);
static_assert(!Concatenates<char32_t, SV> && !AppendsTo<char8_t>);

// The C-string pairings keep their built-in meaning; no operator of ours takes them over.
static_assert(
    std::same_as<decltype(std::declval<const char (&)[4]>() + 5), const char*>); // "abc" + 5
// Two C string pointers still compare as bool, so == on them stays the built-in pointer
// comparison.
static_assert(
    std::same_as<decltype(std::declval<const char*>() == std::declval<const char*>()), bool>);

// Comparisons: every pairing with a StringValue through operators, every C-string pairing
// through the named functions; a char is refused, since neither reading is clearly meant.
template <class T> constexpr bool comparesBothWays() {
    // Checks operators with a StringValue on either side and the named forms with a C string on
    // either side.
    return ComparesAsInt<SV, T> && ComparesAsInt<T, SV> && HasNamedComparison<const char*, T> &&
           HasNamedComparison<T, const char*>;
}
static_assert(comparesBothWays<int>() && comparesBothWays<long>() && comparesBothWays<long long>());
static_assert(comparesBothWays<unsigned>() && comparesBothWays<unsigned long long>());
static_assert(comparesBothWays<short>() && comparesBothWays<float>() && comparesBothWays<double>());
static_assert(ComparesAsInt<SV, SV> && ComparesAsInt<SV, const char*> &&
              ComparesAsInt<const char*, SV>);
static_assert(HasNamedComparison<const char*, const char*>);
// The comparison overloads have no char form and TextNumber excludes char, so a char on either
// side fails to compile.
static_assert(!ComparesAsInt<SV, char> && !ComparesAsInt<char, SV>);
static_assert(!HasNamedComparison<const char*, char> && !ComparesAsInt<SV, long double>);

// How each type is routed.
static_assert(std::same_as<decltype(textNumber(1)), int32_t>);
// Types smaller than int32, bool among them, widen to int32.
static_assert(std::same_as<decltype(textNumber(short{1})), int32_t>);
static_assert(std::same_as<decltype(textNumber(true)), int32_t>);
static_assert(std::same_as<decltype(textNumber(static_cast<unsigned char>(1))), int32_t>);
// unsigned int is four bytes and unsigned, so it takes int64, which holds every one of its values.
static_assert(std::same_as<decltype(textNumber(1u)), int64_t>);
static_assert(std::same_as<decltype(textNumber(1l)), int64_t>);
static_assert(std::same_as<decltype(textNumber(1ll)), int64_t>);
static_assert(std::same_as<decltype(textNumber(1ul)), uint64_t>);
static_assert(std::same_as<decltype(textNumber(1ull)), uint64_t>);
static_assert(std::same_as<decltype(textNumber(1.0f)), float>);
// The widening keeps the value: 4294967295u stays 4294967295 as int64 rather than wrapping.
static_assert(textNumber(4294967295u) == 4294967295);

} // namespace

TEST(StringConcatenation, NamedFormsWithNumbers) {
    const StringValue x("x");
    struct Case {
        StringValue result;
        std::string want;
        uint32_t capacity;
    } cases[] = {
        {intPlusCString(7, "x"), "7x", 32},
        {intPlusString(-3, x), "-3x", 32},
        {int64PlusCString(INT64_MIN, "!"), "-9223372036854775808!", 80},
        {int64PlusString(10000000000, x), "10000000000x", 80},
        {floatPlusCString(0.1f, ""), "0.1000000015", 80},
        {floatPlusString(1.5f, x), "1.5x", 80},
        {doublePlusCString(0.1, ""), "0.1", 80},
        {doublePlusString(1e10, x), "1.e+010x", 80},
        {cStringPlusInt("x", -12), "x-12", 16},
        {cStringPlusInt("", 5), "5", 16},
        {cStringPlusInt(nullptr, 5), "5", 16},
        {intPlusCString(5, ""), "5", 32},
        {intPlusCString(5, nullptr), "5", 32},
        {cStringPlusInt64("n=", 12345678901), "n=12345678901", 16},
        {cStringPlusFloat("f", 0.1f), "f0.1000000015", 16},
        {cStringPlusDouble("d", 0.05), "d5.e-002", 16},
        {stringPlusInt(x, -12), "x-12", 16},
        {stringPlusInt64(x, -1), "x-1", 16},
        {stringPlusFloat(x, 0.5f), "x0.5", 16},
        {stringPlusDouble(x, 2.0), "x2", 16},
        {stringPlusDouble(StringValue(""), 100.0), "100", 16},
        // Outgrowing the start capacity doubles it (the rule alone would give 48).
        {intPlusCString(1, "0123456789012345678901234567890123456789"),
         "10123456789012345678901234567890123456789", 64},
    };
    // The expected capacity follows the left operand: 16 after a C string or StringValue start, 32
    // after int32, 80 after int64, float or double. A null C string is expected to give the same
    // text as an empty one on either side.
    for (const Case& c : cases) {
        EXPECT_EQ(text(c.result), c.want);
        // The message names the failing case by its expected text.
        EXPECT_EQ(c.result.capacity, c.capacity) << c.want;
    }
    // Building all the cases must leave the operand x as it was, capacity included.
    EXPECT_EQ(text(x), "x");
    EXPECT_EQ(x.capacity, 16u);
}

TEST(StringConcatenation, ZeroBytesAndUnchangedOperands) {
    const std::string withZero("a\0b", 3);
    StringValue z = bytesValue(withZero);
    // The buffer address is kept to show the operand is never reallocated by being concatenated.
    const char* buf = z.buf;
    // The bytes after the zero survive, so concatenation copies by the value's length, not up to
    // the first zero byte.
    EXPECT_EQ(text(stringPlusInt(z, 1)), withZero + "1");
    EXPECT_EQ(text(intPlusString(1, z)), "1" + withZero);
    EXPECT_EQ(text(z + 2.5), withZero + "2.5");
    EXPECT_EQ(text(7 + z), "7" + withZero);
    EXPECT_EQ(text(z + z), withZero + withZero);
    EXPECT_EQ(z.buf, buf);
    EXPECT_EQ(text(z), withZero);
    EXPECT_EQ(z.capacity, 16u);
}

TEST(StringConcatenation, OperatorsByOperandType) {
    const StringValue x("x");
    struct Case {
        StringValue result;
        std::string want;
    } cases[] = {
        {x + 'a', "xa"},
        {'a' + x, "ax"},
        {x + '\0', std::string("x\0", 2)},
        {x + 5, "x5"},
        {5 + x, "5x"},
        {x + 5L, "x5"},
        {x + -5LL, "x-5"},
        {x + static_cast<long long>(INT64_MIN), "x-9223372036854775808"},
        {x + 4294967295u, "x4294967295"},
        {4294967295u + x, "4294967295x"},
        {x + UINT64_MAX, "x18446744073709551615"},
        {UINT64_MAX + x, "18446744073709551615x"},
        {x + 9223372036854775808ull, "x9223372036854775808"},
        {x + 10000000000000000000ul, "x10000000000000000000"},
        {x + static_cast<short>(-3), "x-3"},
        {x + static_cast<unsigned char>(200), "x200"},
        {x + static_cast<signed char>(-1), "x-1"},
        {x + true, "x1"},
        {x + 0.1f, "x0.1000000015"},
        {x + 0.1, "x0.1"},
        {2.0 + x, "2x"},
        {x + "yz", "xyz"},
        {"yz" + x, "yzx"},
        {x + x, "xx"},
        {StringValue("a") + 1 + "b" + 2.5 + 'c', "a1b2.5c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.result), c.want);
    // x has been on both sides of many cases and must still be unchanged.
    EXPECT_EQ(text(x), "x");

    // The number on the left decides the start capacity: 32 for int32, 80 for the others.
    EXPECT_EQ((5 + x).capacity, 32u);
    EXPECT_EQ((static_cast<short>(5) + x).capacity, 32u);
    // long takes int64 and so the 80 start.
    EXPECT_EQ((5L + x).capacity, 80u);
    // unsigned int also takes int64, hence 80 rather than 32.
    EXPECT_EQ((5u + x).capacity, 80u);
    EXPECT_EQ((5.0f + x).capacity, 80u);
}

TEST(StringConcatenation, AppendOperatorsByOperandType) {
    StringValue s;
    s += 'a';
    // 97 is an int, so it appends the digits 97, unlike the char 'a' before it.
    s += 97;
    s += 4294967295u;
    // Above INT64_MAX, so it goes through the separate-value path of stringAppendUInt64.
    s += 18446744073709551615ull;
    s += -2LL;
    s += 0.5f;
    s += 0.25;
    s += "!";
    s += StringValue("?");
    // unsigned char is a number widened to int32, giving the digit 7 rather than a byte.
    s += static_cast<unsigned char>(7);
    EXPECT_EQ(text(s), "a97429496729518446744073709551615-20.50.25!?7");

    StringValue self("ab");
    // Source and target are the same value; the result must be the text doubled.
    self += self;
    EXPECT_EQ(text(self), "abab");
    self += self.buf + 1; // a C string inside the target, which must grow
    EXPECT_EQ(text(self), "ababbab");
}

TEST(StringComparison, TextOrderAndEquality) {
    const StringValue abc("abc");
    const std::string zeroText("a\0b", 3);
    // With an embedded zero, == goes by length and bytes while the other relations use strcmp,
    // which stops at the zero; so against "a" this value is neither == nor !=, yet both <= and >=
    // hold.
    const StringValue z = bytesValue(zeroText);
    const StringValue a("a");
    // Separate arrays with the same text: textEqual must compare contents, where built-in == would
    // compare the two addresses.
    char left[] = "ab";
    char right[] = "ab"; // same text, different address
    struct Case {
        int32_t got;
        int32_t want;
        const char* what;
    } cases[] = {
        {StringValue("abc") < "abd", 1, "abc < abd"},
        {StringValue("ab") < abc, 1, "ab < abc"},
        {"" < a, 1, "empty < a"},
        {StringValue("\x80") > "z", 1, "high byte > z"},
        {abc >= "abc", 1, "abc >= abc"},
        {abc != "abc", 0, "abc != abc"},
        {abc == StringValue("abc"), 1, "abc == abc"},
        {"abc" == abc, 1, "C string == value"},
        {abc == "ABC", 0, "case matters"},
        {StringValue() == StringValue(""), 1, "empty == empty"},
        {z == "a", 0, "a0b == a (lengths differ)"},
        {z != "a", 0, "a0b != a (text order equal)"},
        {z < "a", 0, "a0b < a"},
        {z > "a", 0, "a0b > a"},
        {z <= "a", 1, "a0b <= a"},
        {z >= "a", 1, "a0b >= a"},
        {z == a, 0, "a0b == value a"},
        {"a" == z, 0, "a == a0b"},
        {cStringEqualsString("a", z), 0, "cStringEqualsString a, a0b"},
        {cStringEqualsString("abc", abc), 1, "cStringEqualsString abc"},
        {textEqual(left, right), 1, "two C strings compare text, not addresses"},
        {textLess("abc", "abd"), 1, "named <"},
        {textGreaterEqual("b", "a"), 1, "named >="},
        {textNotEqual("a", "a"), 0, "named !="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;

    EXPECT_LT(stringCompareCString(abc, "abd"), 0);
    EXPECT_EQ(stringCompareCString(abc, "abc"), 0);
    // strcmp compares bytes as unsigned values, so the high byte sorts above 'a'.
    EXPECT_GT(stringCompareCString(StringValue("\xff"), "a"), 0);
    // strcmp stops at z's zero byte, leaving only "a" to compare.
    EXPECT_EQ(stringCompareCString(z, "a"), 0);
}

TEST(StringComparison, TextWithNumbers) {
    // With NaN, holds gives 0 for every relation but NOT_EQUAL; a NaN on the left goes through the
    // mirrored relation, so nan >= text is evaluated as text <= nan.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 3000000000 exceeds INT32_MAX, so its cases pass int64_t and route through parseInt64.
    const StringValue big("3000000000");
    struct Case {
        int32_t got;
        int32_t want;
        const char* what;
    } cases[] = {
        {StringValue("12") == 12, 1, "12 == 12"},
        {StringValue("1.5") == 1, 1, "int32 reads the text by atoi"},
        {StringValue("1.5") == static_cast<short>(1), 1, "short as int32"},
        {StringValue("1.5") == 1LL, 1, "long long reads the text by parseInt64"},
        {StringValue("1.5") == 1.0, 0, "double reads the fraction"},
        {StringValue("12abc") == 12, 1, "12abc == 12"},
        {StringValue("abc") == 0, 1, "abc == 0"},
        {StringValue("0x1F") == 0, 1, "0x1F == 0"},
        {StringValue(" -7") < 0, 1, " -7 < 0"},
        {12 == StringValue("12"), 1, "12 == text 12"},
        {5 < StringValue("7"), 1, "5 < text 7"},
        {5 > StringValue("7"), 0, "5 > text 7"},
        {7 >= StringValue("7"), 1, "7 >= text 7"},
        {big > int64_t{2999999999}, 1, "int64 beyond int32"},
        {big == int64_t{3000000000}, 1, "int64 equal"},
        {int64_t{3000000001} > big, 1, "int64 on the left"},
        {StringValue("-1") == int64_t{-1}, 1, "-1 == -1 int64"},
        {StringValue("") == int64_t{0}, 1, "empty == 0 int64"},
        {StringValue("12abc") == 12LL, 1, "12abc == 12 long long"},
        {StringValue("0.1") == 0.1f, 0, "0.1 == 0.1f"},
        {StringValue("0.1") < 0.1f, 1, "0.1 < 0.1f"},
        {0.1f > StringValue("0.1"), 1, "0.1f > 0.1"},
        {StringValue("0.5") == 0.5f, 1, "0.5 == 0.5f"},
        {StringValue("1e3") == 1000.0, 1, "1e3 == 1000.0"},
        {StringValue("1") == nan, 0, "== NaN"},
        {StringValue("1") != nan, 1, "!= NaN"},
        {StringValue("1") < nan, 0, "< NaN"},
        {StringValue("1") > nan, 0, "> NaN"},
        {StringValue("1") <= nan, 0, "<= NaN"},
        {nan >= StringValue("1"), 0, "NaN >="},
        {nan != StringValue("1"), 1, "NaN !="},
        {StringValue("4294967295") == 4294967295u, 1, "unsigned int compares in 64 bits"},
        {StringValue("-1") < 0u, 1, "-1 < 0u"},
        {StringValue("-1") < UINT64_MAX, 1, "-1 < UINT64_MAX"},
        {StringValue("-1") == UINT64_MAX, 0, "-1 == UINT64_MAX"},
        {StringValue("9223372036854775807") < 9223372036854775808ull, 1, "INT64_MAX < 2^63"},
        {StringValue("5") == 5ull, 1, "5 == 5ull"},
        {textEqual("12abc", 12), 1, "named C string == int"},
        {textLess(5, "7"), 1, "named int < C string"},
        {textGreater("3000000000", int64_t{2999999999}), 1, "named int64"},
        {textLessEqual("0.1", 0.1f), 1, "named float"},
        {textNotEqual(nan, "1"), 1, "named NaN"},
    };
    // Each case reports its label when got differs from want.
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(StringComparison, ThreeWayWithNumbers) {
    EXPECT_EQ(stringCompareInt(StringValue("5"), 7), -1);
    EXPECT_EQ(stringCompareInt(StringValue("7"), 7), 0);
    EXPECT_EQ(stringCompareInt(StringValue("9"), 7), 1);
    // "x" has no leading digits and reads as 0 under the atoi rule, so it compares equal to 0.
    EXPECT_EQ(stringCompareInt(StringValue("x"), 0), 0);
    EXPECT_EQ(stringCompareDouble(StringValue("0.5"), 0.25), 1);
    EXPECT_EQ(stringCompareDouble(StringValue("-2"), 0.0), -1);
    EXPECT_EQ(stringCompareDouble(StringValue("1e3"), 1000.0), 0);
    // NaN makes both threeWay tests fail, so the result is 0 rather than a sign.
    EXPECT_EQ(stringCompareDouble(StringValue("1"), std::nan("")), 0);
}
