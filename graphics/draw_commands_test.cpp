// 2D drawing commands: the alpha mode, its one shared colour cache across frames, and the
// commands reaching the graphics object.
#include "graphics/draw_commands.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "graphics/graphics_fixture_testlib.h"
#include "graphics/primitives.h"

namespace tdl {
namespace {

class DrawCommands : public testing::GraphicsObjectTest {
  protected:
    void SetUp() override {
        GraphicsObjectTest::SetUp();
        if (HasFatalFailure()) return;
        g->bgraSupported = 1;
        graphicsEngine = g.get();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override { graphicsEngine = nullptr; }
    static float currentAlpha() {
        float c[4];
        glGetFloatv(GL_CURRENT_COLOR, c);
        return c[3];
    }
    static GLint blendDst() {
        GLint v = 0;
        glGetIntegerv(GL_BLEND_DST, &v);
        return v;
    }
};

TEST_F(DrawCommands, AlphaModes) {
    struct Case {
        double value;
        bool blend;
        GLint dst;
        float alpha;
    } cases[] = {
        {0.0, false, GL_ONE_MINUS_SRC_ALPHA, 1.0f}, {0.5, true, GL_ONE, 0.5f},
        {-0.5, true, GL_ONE_MINUS_SRC_ALPHA, 0.5f}, {3.0, true, GL_ONE, 1.0f},
        {-3.0, true, GL_ONE_MINUS_SRC_ALPHA, 1.0f}, {1e-60, false, GL_ONE_MINUS_SRC_ALPHA, 1.0f},
    };
    for (const Case& c : cases) {
        resetRenderState(*g);
        setAlphaMode(c.value);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blend) << c.value;
        if (c.blend) {
            EXPECT_EQ(blendDst(), c.dst) << c.value;
        }
        EXPECT_EQ(g->drawAlpha, c.alpha) << c.value;
        EXPECT_EQ(currentAlpha(), c.alpha) << c.value;
    }
}

TEST_F(DrawCommands, AlphaModePixels) {
    setAlphaMode(0);
    fillRectCommand(0, 0, 1, 1, 100); // red 100, opaque
    setAlphaMode(0.5);                // additive at half strength
    fillRectCommand(0, 0, 1, 1, 100);
    EXPECT_NEAR(readPixelCommand(0, 0), 150, 1);
    setAlphaMode(-0.5); // ordinary transparency at half strength, over black
    fillRectCommand(1, 0, 1, 1, 200);
    EXPECT_NEAR(readPixelCommand(1, 0), 100, 1);
}

TEST_F(DrawCommands, SameAlphaTwiceSendsOnce) {
    setAlphaMode(-0.5);
    glColor4f(0, 0, 0, 0); // behind the cache's back
    setAlphaMode(-0.5);
    EXPECT_EQ(currentAlpha(), 0.0f);
    EXPECT_EQ(&alphaModeColourCache, &colourCache2D);
}

// The alpha mode and the resets share one colour cache: after a frame reset turned the colour
// back to white, the same alpha mode in the next frame must reach GL again.
TEST_F(DrawCommands, AlphaModeHoldsInTheSecondFrame) {
    for (int frame = 0; frame < 2; ++frame) {
        setAlphaMode(-0.5);
        EXPECT_EQ(currentAlpha(), 0.5f) << "frame " << frame;
        fillRectCommand(0, 0, 2, 2, 0x00FF00);
        EXPECT_EQ(currentAlpha(), 0.5f) << "frame " << frame;
        resetRenderState(*g);
        EXPECT_EQ(currentAlpha(), 1.0f);
    }
}

TEST_F(DrawCommands, CommandsReachTheGraphicsObject) {
    fillRectCommand(10, 10, -3, 1, 0x0000FF);
    EXPECT_EQ(readPixelCommand(8, 10), 0x0000FF);
    EXPECT_EQ(readPixelCommand(7, 10), 0);
    setPixelCommand(20, 20, 0xABCDEF);
    EXPECT_EQ(readPixelCommand(20, 20), 0xABCDEF);
    drawLineCommand(30, 5, 32, 5, 0x00FF00);
    EXPECT_EQ(readPixelCommand(32, 5), 0x00FF00);
    setSmoothingCommand(0);
    EXPECT_EQ(g->smoothing, 0);
    setAlphaTestCommand(0.25);
    EXPECT_EQ(g->alphaTestRef, 0.25f);
    setAlphaTestCommand(1.0);
    EXPECT_EQ(g->alphaTestRef, 1.0f);

    startPolygonCommand(-1, 2);
    addPolygonVertexCommand(50, 50, 0, 0, 0x0000FF);
    addPolygonVertexCommand(58, 50, 0, 0, 0x0000FF);
    startPolygonStripCommand();
    addPolygonVertexCommand(50, 58, 0, 0, 0x0000FF);
    EXPECT_EQ(polygonVertices.count, 5u); // the strip start repeats its neighbours
    endPolygonCommand();
    EXPECT_EQ(polygonMode, 2);

    // Without a graphics object every command does nothing.
    graphicsEngine = nullptr;
    fillRectCommand(0, 0, 1, 1, 0);
    setAlphaMode(0.5);
    EXPECT_EQ(readPixelCommand(8, 10), 0);
}

} // namespace
} // namespace tdl
