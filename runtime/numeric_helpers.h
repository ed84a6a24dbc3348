// Minimum and maximum helpers and the engine's one saturating double-to-int truncation.
// On ties and unordered comparisons (NaN) the second argument always wins, so these are
// deliberately not std::min / std::max.
#pragma once

#include <cstdint>

namespace tdl {

// Truncates toward zero like the x86 conversion did: NaN and values outside int32 give
// INT32_MIN ("integer indefinite"). Every double-to-int truncation of the engine uses it.
int32_t truncToInt32(double x);

double maxDouble(double a, double b);
double minDouble(double a, double b);
double minDoubleFloat(double a, float b);
int32_t maxInt(int32_t a, int32_t b);
int32_t minInt(int32_t a, int32_t b);
int32_t maxIntDouble(int32_t a, double x);

} // namespace tdl
