// Test support for the image tests: one-colour BMP files (see image_testlib.h).
#include "graphics/image_testlib.h"

#include "graphics/bmp_codec.h"

#include <gtest/gtest.h>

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

} // namespace tdl::testing
