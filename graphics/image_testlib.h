// Test support for the image tests: one RGBA pixel of an image buffer, for comparisons,
// one-colour BMP files written by the engine's own writer, and the address space a load
// takes. Image files built byte by byte or
// by the image libraries come from testing/image_builders.h.
#pragma once

#include "graphics/image_buffer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace tdl::testing {

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

inline Rgba pixelAt(const ImageBuffer& image, int x, int y) {
    const uint8_t* p = image.pixels + (static_cast<size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A BMP file of w x h pixels in one opaque colour, written by the engine's BMP writer (a
// failure is a test failure); returns the file's path.
std::string writeOneColourBmp(const std::filesystem::path& file, int32_t w, int32_t h, uint8_t r,
                              uint8_t g, uint8_t b);

// The most address space the process held while run ran, beyond what it held when run
// began (VmPeak and VmSize of /proc/self/status): a block of a large picture's size counts
// even when none of it is touched. VmPeak is a high-water mark since the process started,
// so a growth that stays below an earlier mark counts as reaching it; run it in a fresh
// process, whose mark is close to what it holds.
int64_t addressSpaceGrowthDuring(const std::function<void()>& run);

} // namespace tdl::testing
