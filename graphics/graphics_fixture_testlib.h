// Test support: a fixture holding a fresh 640 x 480 graphics object on the shared GL
// context, with the 2D defaults set, and a scratch folder named after the running test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "graphics/graphics_object.h"

namespace tdl::testing {

class GraphicsObjectTest : public ::testing::Test {
protected:
    void SetUp() override;
    std::unique_ptr<OpenGLLumora> g;
    std::filesystem::path dir;  // emptied scratch folder of this test
};

} // namespace tdl::testing
