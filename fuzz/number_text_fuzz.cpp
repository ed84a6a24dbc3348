// Differential fuzzing of the number texts: the strict decimal scans against the C
// library's strtod and strtol on the decimal inputs both accept, and the double text
// read back within its ten significant digits.
#include "runtime/number_text.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tdl;

namespace {

bool isBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// True when strtod reads the text as a plain decimal number or as nothing: no hex prefix
// and no word (inf, nan) after the blanks and the sign.
bool plainDecimal(const char* p) {
    while (isBlank(*p)) ++p;
    if (*p == '+' || *p == '-') ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return false;
    return !((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'));
}

void checkDoubleText(double v) {
    char text[DOUBLE_TEXT_SIZE];
    const int32_t n = doubleToText(v, text);
    if (n <= 0 || n > 17 || static_cast<size_t>(n) != std::strlen(text)) std::abort();
    if (text[n - 1] == '.') std::abort();
    if (!std::isfinite(v)) return;
    const double back = cStringToDouble(text);
    // The ten rounded digits of the largest doubles ("1.797693135e+308") lie above DBL_MAX.
    if (std::isinf(back) && std::fabs(v) >= 1.7976931345e308) return;
    const double tolerance = std::fabs(v) * 5.000001e-10 + 5e-324;
    if (!(std::fabs(back - v) <= tolerance)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size); // ends at a zero byte
    const char* s = text.c_str();

    const double ours = cStringToDouble(s);
    if (plainDecimal(s)) {
        const double reference = std::strtod(s, nullptr);
        if (std::memcmp(&ours, &reference, sizeof ours) != 0) std::abort();
        const long wide = std::strtol(s, nullptr, 10);
        const int32_t clamped = wide > INT32_MAX   ? INT32_MAX
                                : wide < INT32_MIN ? INT32_MIN
                                                   : static_cast<int32_t>(wide);
        if (cStringToInt(s) != clamped) std::abort();
    }
    (void)parseInt64(s);
    checkDoubleText(ours);

    if (size >= sizeof(double)) {
        double raw;
        std::memcpy(&raw, data, sizeof raw);
        checkDoubleText(raw);
    }
    return 0;
}
