// Test support: text values and random bytes (see text_values.h).
#include "testing/text_values.h"

#include <random>

namespace tdl::testing {

std::string text(const StringValue& value) {
    return std::string(value.buf, static_cast<size_t>(value.length));
}

std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

} // namespace tdl::testing
