// Math in degrees, FORMAT, character codes, the overlap test and the exit-time destructors
// of the static texts.
#include "runtime/math_commands.h"

#include "runtime/number_text.h"
#include "runtime/numeric_helpers.h"
#include "runtime/sub_calls.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tdl {

// ---- Math ----

double sinDegrees(double x) {
    return std::sin(x * DEGREES_TO_RADIANS);
}
double cosDegrees(double x) {
    return std::cos(x * DEGREES_TO_RADIANS);
}
double tanDegrees(double x) {
    return std::tan(x * DEGREES_TO_RADIANS);
}

double asinDegrees(double x) {
    if (x >= 1) return 90.0;
    if (x <= -1) return -90.0;
    return std::asin(x) * RADIANS_TO_DEGREES;
}

double acosDegrees(double x) {
    if (x >= 1) return 0.0;
    if (x <= -1) return 180.0;
    return std::acos(x) * RADIANS_TO_DEGREES;
}

double atan2Degrees(double y, double x) {
    return std::atan2(y, x) * RADIANS_TO_DEGREES;
}
double powDouble(double base, double exponent) {
    return std::pow(base, exponent);
}
double fmodDouble(double x, double y) {
    return y == 0 ? 0.0 : std::fmod(x, y);
}
double floorDouble(double x) {
    return std::floor(x);
}
double ceilDouble(double x) {
    return std::ceil(x);
}
double sqrtDouble(double x) {
    return std::sqrt(x);
}
double logDouble(double x) {
    return std::log(x);
}

int32_t intMod(int32_t a, int32_t b) {
    // b == -1 always leaves remainder 0; testing it keeps INT32_MIN % -1 from trapping.
    if (b == 0 || b == -1) return 0;
    return a % b;
}

// ---- Number texts ----

int32_t textLengthOfDouble(double value) {
    char text[DOUBLE_TEXT_SIZE];
    return doubleToText(value, text);
}

int32_t textLengthOfInt(int32_t value) {
    char text[12];
    return intToText(value, text);
}

// ---- Static texts ----

namespace {

// A static text created empty on first use, which puts its named destructor on the exit
// list then. The holder itself has no destructor: the named one does the work.
union ExitText {
    StringValue value;
    explicit ExitText(void (*destroy)()) : value() { std::atexit(destroy); }
    ~ExitText() {}
};

// The static text whose exit-time destructor is Destroy.
template <void (*Destroy)()> StringValue& exitText() {
    static ExitText text(Destroy);
    return text.value;
}

StringValue& oneCharText() {
    return exitText<destroyOneCharScratch>();
}
StringValue& formatDoubleText() {
    return exitText<destroyFormatDoubleScratch>();
}
StringValue& formatIntText() {
    return exitText<destroyFormatIntScratch>();
}
StringValue& formatInt64Text() {
    return exitText<destroyFormatInt64Scratch>();
}

// ---- FORMAT ----

// Decimals beyond the longest exact fraction of a double (1074 digits) only add zeros, so
// this limit never changes a digit of the output.
constexpr int32_t MAX_DECIMALS = 1100;
// The longest unpadded text: sign, 309 integer digits, point and MAX_DECIMALS digits.
constexpr int FIXED_TEXT_SIZE = 1 + 309 + 1 + MAX_DECIMALS + 1;

// Writes text padded to width columns (blanks before it for a positive width, after it for
// a negative one) into the static result, cut at its capacity less the terminator, and
// returns a copy of the result.
StringValue writeFormatted(StringValue& result, const char* text, int32_t length, int32_t width) {
    char* buf = stringReserveBuffer(result, static_cast<int32_t>(FORMAT_RESERVE));
    const int64_t room = static_cast<int64_t>(result.capacity) - 1;
    const int64_t columns = width < 0 ? -static_cast<int64_t>(width) : width;
    const int64_t pad = columns > length ? columns - length : 0;
    int64_t n = 0;
    // Copies count bytes of `bytes`, or count blanks when bytes is null, up to the room left.
    auto put = [&](const char* bytes, int64_t count) {
        const int64_t take = count < room - n ? count : room - n;
        if (take <= 0) return;
        if (bytes != nullptr) {
            std::memcpy(buf + n, bytes, static_cast<size_t>(take));
        } else {
            std::memset(buf + n, ' ', static_cast<size_t>(take));
        }
        n += take;
    };
    if (width >= 0) put(nullptr, pad);
    put(text, length);
    if (width < 0) put(nullptr, pad);
    buf[n] = '\0';
    stringRecomputeLength(result);
    return result;
}

} // namespace

StringValue formatDoubleWidth(double width, double decimals, double value) {
    int32_t places = truncToInt32(decimals);
    if (places < 0) places = 0;
    if (places > MAX_DECIMALS) places = MAX_DECIMALS;
    char text[FIXED_TEXT_SIZE];
    int32_t length;
    if (std::isnan(value)) {
        std::memcpy(text, "nan", 4);
        length = 3;
    } else {
        // to_chars gives printf's %.Nf digits without any locale's decimal point.
        const std::to_chars_result r =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, places);
        length = static_cast<int32_t>(r.ptr - text);
    }
    return writeFormatted(formatDoubleText(), text, length, truncToInt32(width));
}

StringValue formatIntWidth(double width, double /*decimals*/, int32_t value) {
    char text[12];
    const int32_t length = intToText(value, text);
    return writeFormatted(formatIntText(), text, length, truncToInt32(width));
}

StringValue formatInt64Width(double width, double /*decimals*/, int64_t value) {
    char text[INT64_TEXT_SIZE];
    int64ToText(value, text, 10);
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    return writeFormatted(formatInt64Text(), text, length, truncToInt32(width));
}

// ---- Character codes ----

int32_t firstCharCode(StringValue text) {
    return static_cast<unsigned char>(text.buf[0]);
}

int32_t charCodeAt(StringValue text, int32_t position) {
    if (position < 0 || position >= text.length) return 0;
    return static_cast<unsigned char>(text.buf[position]);
}

StringValue oneCharString(int32_t code) {
    StringValue& text = oneCharText();
    if (text.length == 0) stringAssignCString(text, "x");
    text.buf[0] = static_cast<char>(code & 0xFF);
    return text;
}

// ---- Geometry ----

namespace {

struct Span {
    int64_t first;
    int64_t last;
};

Span spanOf(int32_t position, int32_t size) {
    const int64_t p = position;
    const int64_t s = size;
    if (s > 0) return {p, p + s - 1};
    if (s < 0) return {p + s + 1, p};
    return {p, p};
}

bool spansShare(Span a, Span b) {
    const int64_t first = a.first > b.first ? a.first : b.first;
    const int64_t last = a.last < b.last ? a.last : b.last;
    return first <= last;
}

} // namespace

int32_t boxesOverlap(int32_t x1, int32_t y1, int32_t w1, int32_t h1, int32_t x2, int32_t y2,
                     int32_t w2, int32_t h2) {
    return spansShare(spanOf(x1, w1), spanOf(x2, w2)) && spansShare(spanOf(y1, h1), spanOf(y2, h2))
               ? 1
               : 0;
}

// ---- Exit-time destructors ----

void destroyOneCharScratch() {
    stringDestroy(oneCharText());
}
void destroyFormatDoubleScratch() {
    stringDestroy(formatDoubleText());
}
void destroyFormatIntScratch() {
    stringDestroy(formatIntText());
}
void destroyFormatInt64Scratch() {
    stringDestroy(formatInt64Text());
}
void destroyCommandLineString() {
    stringDestroy(getCommandLineRef());
}
void destroyProgramNameString() {
    stringDestroy(getProgramNameRef());
}

} // namespace tdl
