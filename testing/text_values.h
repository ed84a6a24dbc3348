// Test support: text values as standard strings, for comparisons and messages, and random
// bytes made from a seed.
#pragma once

#include "runtime/string_value.h"

#include <cstddef>
#include <string>

namespace tdl::testing {

// The value's bytes (embedded zero bytes included).
std::string text(const StringValue& value);

// n bytes of every value, the same for the same seed.
std::string randomBytes(size_t n, unsigned seed);

} // namespace tdl::testing
