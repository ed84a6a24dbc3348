// Concatenation of a text with a number, and the comparisons of texts with texts and numbers.
// Each concatenation makes the left operand the new value, then appends the right one.
#include "runtime/string_operators.h"

#include "runtime/number_text.h"

#include <cstring>

namespace tdl {

namespace {

// First the left operand becomes the new value.
void startWith(StringValue& v, int32_t n) {
    stringFromInt(v, n);
}
void startWith(StringValue& v, int64_t n) {
    stringFromInt64(v, n);
}
// The unsigned form goes to stringFromUInt64 below, which also writes values above INT64_MAX; the
// other number overloads go straight to the value's own writers.
void startWith(StringValue& v, uint64_t n) {
    stringFromUInt64(v, n);
}
void startWith(StringValue& v, float n) {
    stringFromFloat(v, n);
}
void startWith(StringValue& v, double n) {
    stringFromDouble(v, n);
}
void startWith(StringValue& v, const char* text) {
    stringFromCString(v, text);
}
void startWith(StringValue& v, const StringValue& text) {
    stringCopy(v, text);
}

// Then the right operand is appended by the matching append.
void appendTo(StringValue& v, int32_t n) {
    stringAppendInt(v, n);
}
void appendTo(StringValue& v, int64_t n) {
    stringAppendInt64(v, n);
}
// Goes to stringAppendUInt64 below, which appends values above INT64_MAX through a separate value.
void appendTo(StringValue& v, uint64_t n) {
    stringAppendUInt64(v, n);
}
void appendTo(StringValue& v, float n) {
    stringAppendFloat(v, n);
}
void appendTo(StringValue& v, double n) {
    stringAppendDouble(v, n);
}
void appendTo(StringValue& v, const char* text) {
    stringAppendCString(v, text);
}
void appendTo(StringValue& v, const StringValue& text) {
    stringAppend(v, text);
}

// Overload resolution on the two operand types picks the startWith and appendTo pair; for
// concatenate(7, "x") the int32 start gives "7" and the C-string append makes "7x". startWith must
// run first because it replaces whatever the value held.
template <class Left, class Right> StringValue concatenate(const Left& left, const Right& right) {
    StringValue result;
    startWith(result, left);
    appendTo(result, right);
    return result;
}

// Whether the relation holds between a and b; with NaN only NOT_EQUAL holds.
template <class N> int32_t holds(N a, N b, TextRelation relation) {
    switch (relation) {
    case TextRelation::EQUAL:
        return a == b ? 1 : 0;
    case TextRelation::NOT_EQUAL:
        return a != b ? 1 : 0;
    case TextRelation::LESS:
        return a < b ? 1 : 0;
    case TextRelation::GREATER:
        return a > b ? 1 : 0;
    case TextRelation::LESS_EQUAL:
        return a <= b ? 1 : 0;
    case TextRelation::GREATER_EQUAL:
        return a >= b ? 1 : 0;
    }
    // Reached only by a relation value outside the six enumerators, which then holds for nothing.
    return 0;
}

template <class N> int32_t threeWay(N a, N b) {
    // When a or b is NaN both tests fail and the result is 0, so an unordered pair reads as equal.
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

// ---- Concatenation with a number ----

StringValue intPlusCString(int32_t left, const char* right) {
    return concatenate(left, right);
}
StringValue intPlusString(int32_t left, const StringValue& right) {
    return concatenate(left, right);
}
StringValue int64PlusCString(int64_t left, const char* right) {
    return concatenate(left, right);
}
StringValue int64PlusString(int64_t left, const StringValue& right) {
    return concatenate(left, right);
}
StringValue floatPlusCString(float left, const char* right) {
    return concatenate(left, right);
}
StringValue floatPlusString(float left, const StringValue& right) {
    return concatenate(left, right);
}
StringValue doublePlusCString(double left, const char* right) {
    return concatenate(left, right);
}
StringValue doublePlusString(double left, const StringValue& right) {
    return concatenate(left, right);
}
StringValue cStringPlusInt(const char* left, int32_t right) {
    return concatenate(left, right);
}
StringValue cStringPlusInt64(const char* left, int64_t right) {
    return concatenate(left, right);
}
StringValue cStringPlusFloat(const char* left, float right) {
    return concatenate(left, right);
}
StringValue cStringPlusDouble(const char* left, double right) {
    return concatenate(left, right);
}
StringValue stringPlusInt(const StringValue& left, int32_t right) {
    return concatenate(left, right);
}
StringValue stringPlusInt64(const StringValue& left, int64_t right) {
    return concatenate(left, right);
}
StringValue stringPlusFloat(const StringValue& left, float right) {
    return concatenate(left, right);
}
StringValue stringPlusDouble(const StringValue& left, double right) {
    return concatenate(left, right);
}

void stringFromUInt64(StringValue& value, uint64_t v) {
    // Up to INT64_MAX the signed writer gives the same digits.
    if (v <= static_cast<uint64_t>(INT64_MAX)) {
        stringFromInt64(value, static_cast<int64_t>(v));
        return;
    }
    // All but the last digit fit an int64; the last digit follows.
    stringFromInt64(value, static_cast<int64_t>(v / 10));
    // For UINT64_MAX, v / 10 is 1844674407370955161, written as int64, and v % 10 is 5, appended
    // as an int32 digit, giving 18446744073709551615; the quotient stays below INT64_MAX for every
    // v.
    stringAppendInt(value, static_cast<int32_t>(v % 10));
}

StringValue& stringAppendUInt64(StringValue& target, uint64_t v) {
    if (v <= static_cast<uint64_t>(INT64_MAX))
        return stringAppendInt64(target, static_cast<int64_t>(v));
    // stringFromUInt64 makes its target the new value, so the digits are built in a separate value
    // and then appended, keeping the text target already had.
    StringValue digits;
    stringFromUInt64(digits, v);
    return stringAppend(target, digits);
}

StringValue uint64PlusString(uint64_t left, const StringValue& right) {
    return concatenate(left, right);
}
StringValue stringPlusUInt64(const StringValue& left, uint64_t right) {
    return concatenate(left, right);
}

// ---- Comparison ----

int32_t relateTexts(const char* left, const char* right, TextRelation relation) {
    // The strcmp sign is related to 0: for "abc" and "abd" it is negative, so LESS gives 1 and
    // GREATER gives 0.
    return holds(std::strcmp(left, right), 0, relation);
}

int32_t relateTextToNumber(const char* text, int32_t number, TextRelation relation) {
    // The text is read as int32 and then compared; "12abc" reads as 12, so EQUAL with 12 gives 1.
    return holds(cStringToInt(text), number, relation);
}

int32_t relateTextToNumber(const char* text, int64_t number, TextRelation relation) {
    return holds(parseInt64(text), number, relation);
}

int32_t relateTextToNumber(const char* text, uint64_t number, TextRelation relation) {
    const int64_t value = parseInt64(text);
    // A negative parsed value is below every unsigned number, so order is -1 without a cast that
    // would wrap it; a non-negative one converts exactly. For "-1" against UINT64_MAX, order is -1
    // and EQUAL gives 0.
    const int32_t order = value < 0 ? -1 : threeWay(static_cast<uint64_t>(value), number);
    return holds(order, 0, relation);
}

int32_t relateTextToNumber(const char* text, double number, TextRelation relation) {
    // Float callers widen to double first, so 0.1f is compared as its exact double and the text
    // "0.1" lies below it.
    return holds(cStringToDouble(text), number, relation);
}

int32_t cStringEqualsString(const char* left, const StringValue& right) {
    // Equality is symmetric, so the operands are swapped into the StringValue-first form.
    return stringEqualsCString(right, left);
}

int32_t stringCompareCString(const StringValue& left, const char* right) {
    // strcmp stops at the first zero byte of buf, so a value holding "a", a zero byte and "b"
    // compares equal to "a" here.
    return std::strcmp(left.buf, right);
}

int32_t stringCompareInt(const StringValue& left, int32_t right) {
    return threeWay(cStringToInt(left.buf), right);
}

int32_t stringCompareDouble(const StringValue& left, double right) {
    // NaN on either side makes threeWay give 0.
    return threeWay(cStringToDouble(left.buf), right);
}

} // namespace tdl
