// Test support: a 640 x 480 graphics object with the 2D defaults on one hidden window's GL
// context (made once per test binary), and a 3D object constructed on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine3d/lumora3d.h"
#include "graphics/gl_extensions.h"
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

// The 3D fixture for tests that check GL: errors left by earlier tests are taken at the
// start, and the test fails when GL records an error by its end.
class Engine3DGlTest : public Engine3DTest {
  protected:
    void SetUp() override;
    void TearDown() override;
};

// Engine3DGlTest with the extension entry points of the context fetched into glExtensions,
// and the table as it was put back afterwards.
class Engine3DExtensionsTest : public Engine3DGlTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    GlExtensionTable savedExtensions;
    bool fetched = false;
};

// The GL matrix of a mode (GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX).
void readGlMatrix(unsigned mode, float out[16]);

// A small picture for pixel tests: the viewport size x size pixels at the window's corner,
// an orthographic projection of x and y -1..1 and z -100..100 (eye z 100..-100), the
// model-view identity, and the colour and depth cleared to black and far.
inline constexpr int PIXEL_VIEW_SIZE = 64;
void startPixelView();
// One pixel of the back buffer, bottom-up coordinates, as {r, g, b, a}.
struct Pixel {
    int r = 0, g = 0, b = 0, a = 0;
};
Pixel readPixel(int x, int y);
// The pixel's components each within `tolerance` of the wanted ones (alpha not compared).
::testing::AssertionResult pixelNear(Pixel got, int r, int g, int b, int tolerance);
// The model-view stack depth.
int modelViewDepth();

// Opens the build of slot with a strip of three vertices, (0, 0, 0), (1, 0, 0) and (0, 1, 0)
// in red, white and green; the build stays open.
void beginStripObject(Lumora3D& e, int32_t slot);

} // namespace tdl::testing
