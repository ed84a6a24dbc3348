// The concatenation and comparison operators of the value types: a text (StringValue or C
// string) with a number in either order, the C++ operators wherever a StringValue is an
// operand, and named functions for the pairings C++ cannot overload.
//
// C++ traps this header keeps out: "abc" + 5 is pointer arithmetic and char* == char*
// compares addresses, so operators exist only where a StringValue is an operand; a C string
// with a number or with a C string goes through the named functions (cStringPlusInt,
// cStringPlusCString, textLess, ...). Number operands are routed by their exact C++ type:
// int32 and the smaller integers (bool included) as int32, unsigned int, long and long long
// as int64, unsigned long and unsigned long long as unsigned 64-bit, float and double as
// themselves. A char in a concatenation is one byte ("x" + 'a' is "xa", never "x97"); a char
// in a comparison, long double and the wide character types are rejected at compile time.
#pragma once

#include "runtime/number_text.h"
#include "runtime/string_value.h"

#include <concepts>
#include <cstdint>
#include <type_traits>

namespace tdl {

// ---- Concatenation with a number: a new value, the left text then the right text ----

StringValue intPlusCString(int32_t left, const char* right);
StringValue intPlusString(int32_t left, const StringValue& right);
StringValue int64PlusCString(int64_t left, const char* right);
StringValue int64PlusString(int64_t left, const StringValue& right);
StringValue floatPlusCString(float left, const char* right);
StringValue floatPlusString(float left, const StringValue& right);
StringValue doublePlusCString(double left, const char* right);
StringValue doublePlusString(double left, const StringValue& right);
StringValue cStringPlusInt(const char* left, int32_t right);
StringValue cStringPlusInt64(const char* left, int64_t right);
StringValue cStringPlusFloat(const char* left, float right);
StringValue cStringPlusDouble(const char* left, double right);
StringValue stringPlusInt(const StringValue& left, int32_t right);
StringValue stringPlusInt64(const StringValue& left, int64_t right);
StringValue stringPlusFloat(const StringValue& left, float right);
StringValue stringPlusDouble(const StringValue& left, double right);

// Unsigned 64-bit values above INT64_MAX have no int64 text; these write all their digits.
void stringFromUInt64(StringValue& value, uint64_t v);
StringValue& stringAppendUInt64(StringValue& target, uint64_t v);
StringValue uint64PlusString(uint64_t left, const StringValue& right);
StringValue stringPlusUInt64(const StringValue& left, uint64_t right);

// ---- Comparison ----

// The relations, in the order of the operators == != < > <= >=.
enum class TextRelation { EQUAL, NOT_EQUAL, LESS, GREATER, LESS_EQUAL, GREATER_EQUAL };

// Text order: bytes as unsigned values up to the first zero byte (strcmp); 1 or 0.
int32_t relateTexts(const char* left, const char* right, TextRelation relation);
// A text against a number on its right: the text converted to the number's type (atoi rule,
// parseInt64, atof rule; a float widened to double), then compared; 1 or 0. NaN makes every
// relation but NOT_EQUAL give 0. The unsigned form compares values exactly (a negative
// text value is below every unsigned number).
int32_t relateTextToNumber(const char* text, int32_t number, TextRelation relation);
int32_t relateTextToNumber(const char* text, int64_t number, TextRelation relation);
int32_t relateTextToNumber(const char* text, uint64_t number, TextRelation relation);
int32_t relateTextToNumber(const char* text, double number, TextRelation relation);
// The relation that holds between the operands in swapped order (< becomes >).
constexpr TextRelation mirrored(TextRelation relation) {
    switch (relation) {
    case TextRelation::LESS:
        return TextRelation::GREATER;
    case TextRelation::GREATER:
        return TextRelation::LESS;
    case TextRelation::LESS_EQUAL:
        return TextRelation::GREATER_EQUAL;
    case TextRelation::GREATER_EQUAL:
        return TextRelation::LESS_EQUAL;
    default:
        return relation;
    }
}

// == of a C string and a StringValue by length and bytes, as stringEqualsCString.
int32_t cStringEqualsString(const char* left, const StringValue& right);

// Three-way compares.
int32_t stringCompareCString(const StringValue& left, const char* right); // strcmp's sign
int32_t stringCompareInt(const StringValue& left, int32_t right);         // -1, 0, 1
int32_t stringCompareDouble(const StringValue& left, double right);       // -1, 0 (or unordered), 1

// ---- Operand routing ----

// Number types that take part in text operations; char is a character, not a number.
template <class T>
concept TextNumber =
    std::is_arithmetic_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, wchar_t> &&
    !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t> &&
    !std::is_same_v<T, long double>;

// The type a number is handled as: int32_t, int64_t, uint64_t, float or double.
template <TextNumber T> constexpr auto textNumber(T v) {
    if constexpr (std::is_floating_point_v<T>) {
        return v;
    } else if constexpr (sizeof(T) < sizeof(int32_t) || (std::is_signed_v<T> && sizeof(T) == 4)) {
        return static_cast<int32_t>(v);
    } else if constexpr (std::is_signed_v<T> || sizeof(T) == 4) {
        return static_cast<int64_t>(v);
    } else {
        return static_cast<uint64_t>(v);
    }
}

// ---- Concatenation operators (at least one StringValue operand) ----

inline StringValue operator+(const StringValue& left, const StringValue& right) {
    return stringConcat(left, right);
}
inline StringValue operator+(const StringValue& left, const char* right) {
    return stringPlusCString(left, right);
}
inline StringValue operator+(const char* left, const StringValue& right) {
    return cStringPlusString(left, right);
}
// A char is one byte of text on either side. These take exactly char: a wider character or
// a long double must not reach them by a narrowing conversion.
template <std::same_as<char> C> StringValue operator+(const StringValue& left, C right) {
    StringValue result;
    stringCopy(result, left);
    stringAppendChar(result, right);
    return result;
}
template <std::same_as<char> C> StringValue operator+(C left, const StringValue& right) {
    StringValue result;
    stringAppendChar(result, left);
    stringAppend(result, right);
    return result;
}

template <TextNumber T> StringValue operator+(const StringValue& left, T right) {
    auto n = textNumber(right);
    using N = decltype(n);
    if constexpr (std::is_same_v<N, int32_t>)
        return stringPlusInt(left, n);
    else if constexpr (std::is_same_v<N, int64_t>)
        return stringPlusInt64(left, n);
    else if constexpr (std::is_same_v<N, uint64_t>)
        return stringPlusUInt64(left, n);
    else if constexpr (std::is_same_v<N, float>)
        return stringPlusFloat(left, n);
    else
        return stringPlusDouble(left, n);
}

template <TextNumber T> StringValue operator+(T left, const StringValue& right) {
    auto n = textNumber(left);
    using N = decltype(n);
    if constexpr (std::is_same_v<N, int32_t>)
        return intPlusString(n, right);
    else if constexpr (std::is_same_v<N, int64_t>)
        return int64PlusString(n, right);
    else if constexpr (std::is_same_v<N, uint64_t>)
        return uint64PlusString(n, right);
    else if constexpr (std::is_same_v<N, float>)
        return floatPlusString(n, right);
    else
        return doublePlusString(n, right);
}

// ---- Appending operators: the append family of the value ----

inline StringValue& operator+=(StringValue& target, const StringValue& source) {
    return stringAppend(target, source);
}
inline StringValue& operator+=(StringValue& target, const char* text) {
    return stringAppendCString(target, text);
}
template <std::same_as<char> C> StringValue& operator+=(StringValue& target, C c) {
    return stringAppendChar(target, c);
}

template <TextNumber T> StringValue& operator+=(StringValue& target, T v) {
    auto n = textNumber(v);
    using N = decltype(n);
    if constexpr (std::is_same_v<N, int32_t>)
        return stringAppendInt(target, n);
    else if constexpr (std::is_same_v<N, int64_t>)
        return stringAppendInt64(target, n);
    else if constexpr (std::is_same_v<N, uint64_t>)
        return stringAppendUInt64(target, n);
    else if constexpr (std::is_same_v<N, float>)
        return stringAppendFloat(target, n);
    else
        return stringAppendDouble(target, n);
}

// ---- Comparison: operators where a StringValue takes part, named forms for C strings ----

namespace textcompare {

// Two texts: == by length and bytes when a StringValue takes part, everything else (and ==
// of two C strings) by text order.
inline int32_t texts(const StringValue& a, const StringValue& b, TextRelation relation) {
    if (relation == TextRelation::EQUAL) return stringEquals(a, b);
    return relateTexts(a.buf, b.buf, relation);
}
inline int32_t texts(const StringValue& a, const char* b, TextRelation relation) {
    if (relation == TextRelation::EQUAL) return stringEqualsCString(a, b);
    return relateTexts(a.buf, b, relation);
}
inline int32_t texts(const char* a, const StringValue& b, TextRelation relation) {
    if (relation == TextRelation::EQUAL) return cStringEqualsString(a, b);
    return relateTexts(a, b.buf, relation);
}

// A text against a number on its right; a float is compared as its exact double.
template <TextNumber T> int32_t againstNumber(const char* text, T number, TextRelation relation) {
    auto n = textNumber(number);
    if constexpr (std::is_same_v<decltype(n), float>) {
        return relateTextToNumber(text, static_cast<double>(n), relation);
    } else {
        return relateTextToNumber(text, n, relation);
    }
}

} // namespace textcompare

// For each relation: the operators of the StringValue pairings, and the named function of
// the C-string pairings (two C strings, a C string and a number), whose C++ operators would
// compare addresses or do pointer arithmetic. C strings here must not be null.
#define TDL_TEXT_COMPARISON(NAME, OP, RELATION)                                                    \
    inline int32_t operator OP(const StringValue& a, const StringValue& b) {                       \
        return textcompare::texts(a, b, RELATION);                                                 \
    }                                                                                              \
    inline int32_t operator OP(const StringValue& a, const char* b) {                              \
        return textcompare::texts(a, b, RELATION);                                                 \
    }                                                                                              \
    inline int32_t operator OP(const char* a, const StringValue& b) {                              \
        return textcompare::texts(a, b, RELATION);                                                 \
    }                                                                                              \
    template <TextNumber T> int32_t operator OP(const StringValue& a, T b) {                       \
        return textcompare::againstNumber(a.buf, b, RELATION);                                     \
    }                                                                                              \
    template <TextNumber T> int32_t operator OP(T a, const StringValue& b) {                       \
        return textcompare::againstNumber(b.buf, a, mirrored(RELATION));                           \
    }                                                                                              \
    inline int32_t NAME(const char* a, const char* b) {                                            \
        return relateTexts(a, b, RELATION);                                                        \
    }                                                                                              \
    template <TextNumber T> int32_t NAME(const char* a, T b) {                                     \
        return textcompare::againstNumber(a, b, RELATION);                                         \
    }                                                                                              \
    template <TextNumber T> int32_t NAME(T a, const char* b) {                                     \
        return textcompare::againstNumber(b, a, mirrored(RELATION));                               \
    }

TDL_TEXT_COMPARISON(textEqual, ==, TextRelation::EQUAL)
TDL_TEXT_COMPARISON(textNotEqual, !=, TextRelation::NOT_EQUAL)
TDL_TEXT_COMPARISON(textLess, <, TextRelation::LESS)
TDL_TEXT_COMPARISON(textGreater, >, TextRelation::GREATER)
TDL_TEXT_COMPARISON(textLessEqual, <=, TextRelation::LESS_EQUAL)
TDL_TEXT_COMPARISON(textGreaterEqual, >=, TextRelation::GREATER_EQUAL)

#undef TDL_TEXT_COMPARISON

} // namespace tdl
