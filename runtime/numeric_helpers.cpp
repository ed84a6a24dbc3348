// Minimum and maximum helpers and the saturating truncation.
#include "runtime/numeric_helpers.h"

namespace tdl {

int32_t truncToInt32(double x) {
    // The range test is written so that NaN fails it.
    if (x > -2147483649.0 && x < 2147483648.0) {
        return static_cast<int32_t>(x);
    }
    return INT32_MIN;
}

double maxDouble(double a, double b) {
    return a > b ? a : b;
}
double minDouble(double a, double b) {
    return b > a ? a : b;
}

double minDoubleFloat(double a, float b) {
    const double wide = static_cast<double>(b);
    return wide > a ? a : wide;
}

int32_t maxInt(int32_t a, int32_t b) {
    return b >= a ? b : a;
}
int32_t minInt(int32_t a, int32_t b) {
    return b <= a ? b : a;
}

int32_t maxIntDouble(int32_t a, double x) {
    const int32_t t = truncToInt32(x);
    return t >= a ? t : a;
}

} // namespace tdl
