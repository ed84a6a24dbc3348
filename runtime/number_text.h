// Number and text conversions shared by the whole engine: integers in decimal or any base,
// doubles by the engine's 10-significant-digit rule, and the strict text-to-number scans
// (the atoi, atof and 64-bit decimal rules), on C strings and on StringValues.
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

namespace tdl {

// Room a caller provides for the number texts below, terminator included. The longest texts
// are 11 characters for an int32, 20 for an int64 in decimal, 64 for an int64 in base 2 and
// 17 for a double ("-1.234567891e-308").
constexpr int DOUBLE_TEXT_SIZE = 32;
constexpr int INT64_TEXT_SIZE = 65;

// Writes the Windows _gcvt text of v for 10 significant digits: the ten correctly rounded
// digits (exact ties to even), fixed notation when the decimal exponent after rounding lies
// in -1..9 or v is zero, else one digit, ".", the rest and "e" with a signed three-digit
// exponent; trailing fraction zeros are removed but the point stays ("100.", "0.5",
// "1.e+010", "5.e-002"), and ten digits before the point leave no point at all.
// Choices where _gcvt has no portable text: -0.0 is written as zero ("0."), infinities as
// "inf" and "-inf", every NaN as "nan". out needs DOUBLE_TEXT_SIZE bytes; returns the length.
int32_t gcvtText(double v, char* out);

// The engine's text of a double: gcvtText, then ".0" becomes "0" and otherwise one trailing
// "." is removed ("100", "0", "1.e+010"). out needs DOUBLE_TEXT_SIZE bytes; returns the length.
int32_t doubleToText(double v, char* out);

// Decimal text of an int32 ("-2147483648"); out needs 12 bytes. Returns the length.
int32_t intToText(int32_t v, char* out);

// Digits of v in base 2..36 (lower-case letters past 9) and a terminator, into destination
// (INT64_TEXT_SIZE bytes). Base 10 writes a "-" for negative values; any other base reads the
// 64 bits as unsigned. A base outside 2..36 writes the empty text. Returns destination.
char* int64ToText(int64_t v, char* destination, int32_t base);

// Text to numbers. Each reads up to the first zero byte; a null pointer reads as empty.
// All skip leading blanks (space and codes 9 to 13) and take one optional sign.

// The atoi rule: decimal digits up to the first other character, no digits give 0. Values
// beyond the int32 range saturate to INT32_MAX or INT32_MIN, as the Windows runtime's atoi.
int32_t cStringToInt(const char* text);

// The atof rule, decimal only (no hex, "inf", "nan" or locale decimal point): digits with an
// optional "." fraction and an optional exponent ("e" or "E", optional sign, digits; an "e"
// without digits ends the number before it). Correctly rounded; values too large become
// +/-HUGE_VAL, values too small +/-0. No number gives 0.0.
double cStringToDouble(const char* text);

// The engine's 64-bit decimal parse: digits accumulate in arithmetic that wraps modulo 2^64,
// "-" negates with wrapping, so the digits of 2^63 give INT64_MIN. No digits give 0.
int64_t parseInt64(const char* text);

// Number texts as StringValues. Each constructor builds the text into a new buffer (reserves
// 15 for an int32, 63 for an int64, a float or a double: capacities 32 and 80) and then
// replaces whatever value held; a float is widened exactly to double first, so 0.1f gives
// "0.1000000015".
void stringFromInt(StringValue& value, int32_t v);
void stringFromInt64(StringValue& value, int64_t v);
void stringFromFloat(StringValue& value, float v);
void stringFromDouble(StringValue& value, double v);

// The 32-bit pattern of v in lower-case hexadecimal without leading zeros ("ff", "ffffffff"),
// in a new value reserved for 16 characters (capacity 32).
StringValue intToHexText(int32_t v);

// Appends the number's text as the constructor of the same type writes it; returns target.
StringValue& stringAppendInt(StringValue& target, int32_t v);
StringValue& stringAppendInt64(StringValue& target, int64_t v);
StringValue& stringAppendFloat(StringValue& target, float v);
StringValue& stringAppendDouble(StringValue& target, double v);

// The text rules above applied to a value's text, up to its first zero byte.
int32_t stringToInt(const StringValue& value);
double stringToDouble(const StringValue& value);
int64_t parseInt64(const StringValue& value);

} // namespace tdl
