// The game language's math in degrees (never failing: out-of-range arguments give fixed
// results), the FORMAT commands, number-text lengths, character codes, the one-character
// text and the rectangle overlap test.
#pragma once

#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;
constexpr double RADIANS_TO_DEGREES = 57.29577951308232;

// Room of each FORMAT result: 128 characters reserved, so capacity 144 and at most 143
// characters; longer output is cut there.
constexpr uint32_t FORMAT_RESERVE = 128;

// Math. A NaN argument gives NaN (the limit comparisons are false for it), except where a
// fixed result is stated.
double sinDegrees(double x);
double cosDegrees(double x);
double tanDegrees(double x);
double asinDegrees(double x);            // 90 for x >= 1, -90 for x <= -1
double acosDegrees(double x);            // 0 for x >= 1, 180 for x <= -1
double atan2Degrees(double y, double x); // -180..180
double powDouble(double base, double exponent);
double fmodDouble(double x, double y); // 0 when y is 0, else fmod (the sign of x)
double floorDouble(double x);
double ceilDouble(double x);
double sqrtDouble(double x); // NaN for negative x
double logDouble(double x);  // base e
// Remainder of the truncating division, with the sign of a; 0 when b is 0, and 0 for
// INT32_MIN by -1 (the mathematical result; the division itself would overflow).
int32_t intMod(int32_t a, int32_t b);

// Lengths of a number's text by the shared number-to-text rules (minus sign included).
int32_t textLengthOfDouble(double value);
int32_t textLengthOfInt(int32_t value);

// FORMAT: the value printed with printf's %W.Df, %Wd and %Wlld rules, W and D being width
// and decimals truncated toward zero: right-aligned in W columns with blanks, a negative W
// aligns left, a text longer than |W| is not cut; D digits after the point, rounded (exact
// ties to even). Negative decimals count as 0; NaN prints "nan", infinities "inf"/"-inf".
// The output is cut at 143 characters, whatever the width. Each kind writes into its own
// static text and returns a copy of it.
StringValue formatDoubleWidth(double width, double decimals, double value);
StringValue formatIntWidth(double width, double decimals, int32_t value);   // decimals ignored
StringValue formatInt64Width(double width, double decimals, int64_t value); // decimals ignored

// Character codes: bytes read as unsigned 0..255; 0 for the empty text and for positions
// outside 0..length-1.
int32_t firstCharCode(StringValue text);
int32_t charCodeAt(StringValue text, int32_t position);
// A text of length 1 holding the low 8 bits of code (code 0 gives one NUL byte).
StringValue oneCharString(int32_t code);

// 1 when the two boxes share at least one coordinate on both axes. On each axis a box
// covers p..p+s-1 for s > 0, p alone for s = 0 and p+s+1..p for s < 0, so touching boxes
// overlap. Computed in 64 bits, so no position and size overflow.
int32_t boxesOverlap(int32_t x1, int32_t y1, int32_t w1, int32_t h1, int32_t x2, int32_t y2,
                     int32_t w2, int32_t h2);

// Exit-time destructors of this file's static texts; the first use of each text puts its
// destructor on the exit list. Each leaves its text empty and reusable.
void destroyOneCharScratch();
void destroyFormatDoubleScratch();
void destroyFormatIntScratch();
void destroyFormatInt64Scratch();
// The same for the command line and program name texts of the calls-by-name service, whose
// own statics are also destroyed at exit; each leaves its text empty and reusable.
void destroyCommandLineString();
void destroyProgramNameString();

} // namespace tdl
