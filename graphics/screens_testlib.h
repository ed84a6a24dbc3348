// Test support for the off-screen screens, grabs, read-back and collision: a graphics object
// on the shared GL context with the framebuffer entry points loaded and restored after each
// test, and small helpers over images and the diagnostic log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics/graphics_object.h"
#include "graphics/image_buffer.h"
#include "graphics/offscreen_screens.h"
#include "testing/scratch_folder.h"

namespace tdl::testing {

class ScreensTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // The diagnostic log's text written since SetUp.
    std::string logText() const;
    void clearLog() const;
    // Makes sprite id from a w x h image whose pixel (x, y) is colour(x, y) as RGBA.
    void makeSprite(int32_t id, int32_t w, int32_t h, uint32_t (*colour)(int x, int y));

    std::unique_ptr<OpenGLLumora> g;
    ScratchFolder scratch;
    FramebufferEntryPoints savedEntryPoints;
};

// Pixel (x, y) of an image as 0xAABBGGRR.
uint32_t imagePixel(const ImageBuffer& image, int x, int y);

} // namespace tdl::testing
