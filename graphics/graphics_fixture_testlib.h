// Test support: a fixture holding a fresh 640 x 480 graphics object on the shared GL
// context, with the 2D defaults set, and a scratch folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "graphics/graphics_object.h"
#include "testing/scratch_folder.h"

namespace tdl::testing {

class GraphicsObjectTest : public ::testing::Test {
  protected:
    void SetUp() override;
    // The folder outlives the graphics object, whose teardown removes its files from the
    // temporary folder the test may have pointed at the scratch folder.
    ScratchFolder scratch;
    std::filesystem::path dir = scratch.root; // empty scratch folder of this test
    std::unique_ptr<OpenGLLumora> g;
};

} // namespace tdl::testing
