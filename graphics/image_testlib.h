// Test support for the image tests (header only): one RGBA pixel of an image buffer, for
// comparisons. The image files themselves come from testing/image_builders.h.
#pragma once

#include "graphics/image_buffer.h"

#include <cstddef>
#include <cstdint>

namespace tdl::testing {

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

inline Rgba pixelAt(const ImageBuffer& image, int x, int y) {
    const uint8_t* p = image.pixels + (static_cast<size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace tdl::testing
