// Number and text conversions: the _gcvt emulation for doubles, integer digit loops and the
// strict decimal scans behind the atoi, atof and 64-bit rules.
#include "runtime/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace tdl {

namespace {

constexpr int SIGNIFICANT_DIGITS = 10;

bool isBlank(unsigned char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Skips the leading blanks and one optional sign; returns the first byte after them.
const char* skipBlanksAndSign(const char* p, bool& negative) {
    negative = false;
    while (isBlank(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    return p;
}

// Writes the digits of magnitude (lowest first, then reversed) in base, with an optional "-".
int32_t writeUnsigned(uint64_t magnitude, bool negative, uint32_t base, char* out) {
    char digits[64];
    int count = 0;
    do {
        const uint32_t d = static_cast<uint32_t>(magnitude % base);
        digits[count++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        magnitude /= base;
    } while (magnitude != 0);
    int32_t n = 0;
    if (negative) out[n++] = '-';
    while (count > 0)
        out[n++] = digits[--count];
    out[n] = '\0';
    return n;
}

// Magnitude of a signed value as unsigned, so INT64_MIN gives 2^63 without overflow.
uint64_t magnitudeOf(int64_t v) {
    return v < 0 ? ~static_cast<uint64_t>(v) + 1 : static_cast<uint64_t>(v);
}

// Reserves used by the number constructors; they fix the capacities of the results.
constexpr uint32_t INT_RESERVE = 15;
constexpr uint32_t WIDE_RESERVE = 63;
constexpr uint32_t HEX_RESERVE = 16;

// Builds a new value reserved for `reserve` bytes, lets `write` put its text into the
// buffer (the outside-write protocol), then moves it into value, releasing the old buffer
// only after the new text is complete.
template <typename Writer>
void constructNumberText(StringValue& value, uint32_t reserve, Writer write) {
    StringValue text;
    stringReserve(text, reserve, false);
    write(text.buf);
    stringRecomputeLength(text);
    value = std::move(text);
}

} // namespace

int32_t gcvtText(double v, char* out) {
    if (std::isnan(v)) {
        std::memcpy(out, "nan", 4);
        return 3;
    }
    int32_t n = 0;
    if (v < 0) out[n++] = '-';
    const double magnitude = std::fabs(v);
    if (std::isinf(magnitude)) {
        std::memcpy(out + n, "inf", 4);
        return n + 3;
    }

    // Ten correctly rounded digits and the exponent after rounding, in the "%.9e" shape
    // "d.ddddddddde+XX"; to_chars is locale-independent.
    char sci[DOUBLE_TEXT_SIZE];
    const std::to_chars_result r = std::to_chars(
        sci, sci + sizeof sci, magnitude, std::chars_format::scientific, SIGNIFICANT_DIGITS - 1);
    char digits[SIGNIFICANT_DIGITS];
    digits[0] = sci[0];
    std::memcpy(digits + 1, sci + 2, SIGNIFICANT_DIGITS - 1);
    const char* e = sci + 1 + SIGNIFICANT_DIGITS; // the 'e'
    int exponent = 0;
    std::from_chars(e + 2, r.ptr, exponent);
    if (e[1] == '-') exponent = -exponent;
    if (magnitude == 0) exponent = 0;

    // Significant digits left once trailing zeros are dropped (at least the first).
    int used = SIGNIFICANT_DIGITS;
    while (used > 1 && digits[used - 1] == '0')
        --used;

    if (exponent >= -1 && exponent < SIGNIFICANT_DIGITS) {
        if (exponent < 0 || magnitude == 0) {
            // Below 1 (or zero): "0." and the digits after the point.
            out[n++] = '0';
            out[n++] = '.';
            if (magnitude != 0) {
                std::memcpy(out + n, digits, used);
                n += used;
            }
        } else {
            const int before = exponent + 1;
            std::memcpy(out + n, digits, before);
            n += before;
            if (before < SIGNIFICANT_DIGITS) {
                out[n++] = '.';
                for (int i = before; i < used; ++i)
                    out[n++] = digits[i];
            }
        }
    } else {
        out[n++] = digits[0];
        out[n++] = '.';
        for (int i = 1; i < used; ++i)
            out[n++] = digits[i];
        out[n++] = 'e';
        out[n++] = exponent < 0 ? '-' : '+';
        const int absExponent = exponent < 0 ? -exponent : exponent;
        out[n++] = static_cast<char>('0' + absExponent / 100);
        out[n++] = static_cast<char>('0' + absExponent / 10 % 10);
        out[n++] = static_cast<char>('0' + absExponent % 10);
    }
    out[n] = '\0';
    return n;
}

int32_t doubleToText(double v, char* out) {
    int32_t n = gcvtText(v, out);
    if (n == 2 && out[0] == '.' && out[1] == '0') {
        out[0] = '0';
        out[1] = '\0';
        return 1;
    }
    if (n > 0 && out[n - 1] == '.') out[--n] = '\0';
    return n;
}

int32_t intToText(int32_t v, char* out) {
    return writeUnsigned(magnitudeOf(v), v < 0, 10, out);
}

char* int64ToText(int64_t v, char* destination, int32_t base) {
    if (base < 2 || base > 36) {
        destination[0] = '\0';
        return destination;
    }
    if (base == 10) {
        writeUnsigned(magnitudeOf(v), v < 0, 10, destination);
    } else {
        writeUnsigned(static_cast<uint64_t>(v), false, static_cast<uint32_t>(base), destination);
    }
    return destination;
}

int32_t cStringToInt(const char* text) {
    if (text == nullptr) return 0;
    bool negative;
    const char* p = skipBlanksAndSign(text, negative);
    // The magnitude saturates just past the int32 range, so long digit runs cannot wrap.
    constexpr uint64_t LIMIT = uint64_t{1} << 31;
    uint64_t magnitude = 0;
    for (; isDigit(static_cast<unsigned char>(*p)); ++p) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
        if (magnitude > LIMIT) magnitude = LIMIT + 1;
    }
    if (negative) {
        return magnitude >= LIMIT ? INT32_MIN : -static_cast<int32_t>(magnitude);
    }
    return magnitude >= LIMIT ? INT32_MAX : static_cast<int32_t>(magnitude);
}

double cStringToDouble(const char* text) {
    if (text == nullptr) return 0.0;
    bool negative;
    const char* start = skipBlanksAndSign(text, negative);
    const char* p = start;

    // Mantissa: digits, an optional point, digits; at least one digit in all.
    // decimalExponent tracks the power of ten of the first non-zero digit, to tell an
    // overflow from an underflow when the value is out of range.
    bool anyDigit = false;
    bool nonZero = false;
    int64_t leadPosition = 0; // digits before the point up to the first non-zero one
    int64_t beforePoint = 0;
    for (; isDigit(static_cast<unsigned char>(*p)); ++p) {
        anyDigit = true;
        if (*p != '0' && !nonZero) nonZero = true;
        if (nonZero) ++beforePoint;
    }
    if (*p == '.') {
        ++p;
        for (; isDigit(static_cast<unsigned char>(*p)); ++p) {
            anyDigit = true;
            if (!nonZero) {
                if (*p != '0')
                    nonZero = true;
                else
                    --leadPosition;
            }
        }
    }
    if (!anyDigit) return 0.0;

    // Exponent only when "e" is followed by digits; its value saturates far beyond the
    // range where any double exists.
    const char* end = p;
    int64_t exponent = 0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (*q == '+' || *q == '-') {
            negativeExponent = *q == '-';
            ++q;
        }
        if (isDigit(static_cast<unsigned char>(*q))) {
            for (; isDigit(static_cast<unsigned char>(*q)); ++q) {
                if (exponent < 100000000) exponent = exponent * 10 + (*q - '0');
            }
            if (negativeExponent) exponent = -exponent;
            end = q;
        }
    }

    double value = 0.0;
    const std::from_chars_result r = std::from_chars(start, end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Out of range: the power of ten of the first significant digit decides.
        const int64_t magnitudeExponent =
            (beforePoint > 0 ? beforePoint - 1 : leadPosition - 1) + exponent;
        value = magnitudeExponent > 0 ? HUGE_VAL : 0.0;
    } else if (r.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

int64_t parseInt64(const char* text) {
    if (text == nullptr) return 0;
    bool negative;
    const char* p = skipBlanksAndSign(text, negative);
    uint64_t value = 0;
    for (; isDigit(static_cast<unsigned char>(*p)); ++p) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
    }
    if (negative) value = ~value + 1;
    return static_cast<int64_t>(value);
}

void stringFromInt(StringValue& value, int32_t v) {
    constructNumberText(value, INT_RESERVE, [v](char* buf) { intToText(v, buf); });
}

void stringFromInt64(StringValue& value, int64_t v) {
    constructNumberText(value, WIDE_RESERVE, [v](char* buf) { int64ToText(v, buf, 10); });
}

void stringFromDouble(StringValue& value, double v) {
    constructNumberText(value, WIDE_RESERVE, [v](char* buf) { doubleToText(v, buf); });
}

void stringFromFloat(StringValue& value, float v) {
    stringFromDouble(value, static_cast<double>(v));
}

StringValue intToHexText(int32_t v) {
    StringValue text;
    char* buf = stringReserveBuffer(text, static_cast<int32_t>(HEX_RESERVE));
    writeUnsigned(static_cast<uint32_t>(v), false, 16, buf);
    stringRecomputeLength(text);
    return text;
}

namespace {
// Appends the text that the constructor of the number's type builds: the same writer fills a
// buffer on the stack as large as the constructor's (a text has no zero byte inside, so its
// C-string measure is the length the constructor's value gets), and no value is allocated.
template <typename Writer> StringValue& appendNumberText(StringValue& target, Writer write) {
    char text[80]; // the growth rule's capacity for the widest reserve, 63 bytes
    static_assert(sizeof text >= ((WIDE_RESERVE + 1) & ~15u) + 16);
    write(text);
    text[sizeof text - 1] = 0;
    return stringAppendCString(target, text);
}
} // namespace

StringValue& stringAppendInt(StringValue& target, int32_t v) {
    return appendNumberText(target, [v](char* buf) { intToText(v, buf); });
}
StringValue& stringAppendInt64(StringValue& target, int64_t v) {
    return appendNumberText(target, [v](char* buf) { int64ToText(v, buf, 10); });
}
StringValue& stringAppendFloat(StringValue& target, float v) {
    return appendNumberText(target, [v](char* buf) { doubleToText(static_cast<double>(v), buf); });
}
StringValue& stringAppendDouble(StringValue& target, double v) {
    return appendNumberText(target, [v](char* buf) { doubleToText(v, buf); });
}

int32_t stringToInt(const StringValue& value) {
    return cStringToInt(value.buf);
}
double stringToDouble(const StringValue& value) {
    return cStringToDouble(value.buf);
}
int64_t parseInt64(const StringValue& value) {
    return parseInt64(value.buf);
}

} // namespace tdl
