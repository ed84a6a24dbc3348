// Test support: a 640 x 480 graphics object with the 2D defaults on one hidden window's GL
// context (made once per test binary), and a 3D object constructed on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine3d/lumora3d.h"
#include "graphics/graphics_object.h"

namespace tdl::testing {

// Makes the shared context current; false when no context could be made.
bool makeEngine3DTestContext();

class Engine3DTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<OpenGLLumora> g;
    std::unique_ptr<Lumora3D> e;
};

// The GL matrix of a mode (GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX).
void readGlMatrix(unsigned mode, float out[16]);

} // namespace tdl::testing
