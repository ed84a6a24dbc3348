// Test support for the image tests: one-colour BMP files and address-space growth (see
// image_testlib.h).
#include "graphics/image_testlib.h"

#include "graphics/bmp_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace tdl::testing {

std::string writeOneColourBmp(const std::filesystem::path& file, int32_t w, int32_t h, uint8_t r,
                              uint8_t g, uint8_t b) {
    ImageBuffer image;
    EXPECT_TRUE(resizeImageBuffer(image, w, h));
    for (int64_t i = 0; i < int64_t{w} * h; ++i) {
        image.pixels[i * 4] = r, image.pixels[i * 4 + 1] = g, image.pixels[i * 4 + 2] = b;
        image.pixels[i * 4 + 3] = 255;
    }
    EXPECT_TRUE(writeBmpFile(file.c_str(), image));
    return file.string();
}

namespace {

// A "Name:   n kB" line of /proc/self/status, in bytes; -1 when missing.
int64_t statusBytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, name.size() + 1, name + ":") == 0)
            return std::stoll(line.substr(name.size() + 1)) * 1024;
    return -1;
}

} // namespace

int64_t addressSpaceGrowthDuring(const std::function<void()>& run) {
    const int64_t before = statusBytes("VmSize");
    const int64_t peakBefore = statusBytes("VmPeak");
    EXPECT_GT(before, 0);
    run();
    return std::max(statusBytes("VmPeak"), peakBefore) - before;
}

} // namespace tdl::testing
