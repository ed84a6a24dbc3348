// Tests of the debug marks on a real context: where their pixels land (one scene unit per
// pixel, pixel centres on half units), the state each gives back, and the colour cache they
// share with the 2D code.
#include "engine3d/debug_drawing.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "engine3d/engine3d_fixture_testlib.h"
#include "engine3d/lumora3d.h"
#include "graphics/display_window.h"
#include "graphics/primitives.h"
#include "graphics/render_state.h"

namespace tdl {
namespace {

using testing::Engine3DExtensionsTest;
using testing::modelViewDepth;
using testing::Pixel;
using testing::pixelNear;
using testing::readPixel;
using testing::startPixelView;

constexpr int32_t WHITE = 0xFFFFFF;

bool lit(Pixel p) {
    return p.r > 100 || p.g > 100 || p.b > 100;
}

class DebugDrawing : public Engine3DExtensionsTest {
  protected:
    void SetUp() override {
        Engine3DExtensionsTest::SetUp();
        if (IsSkipped()) return;
        startPixelView();
        // One unit per pixel: the picture's x and y run -32..32 over 64 pixels.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-32, 32, -32, 32, -100, 100);
        glMatrixMode(GL_MODELVIEW);
    }
};

// Each mark under lights, colour material, a line width and a point size of the game's: the
// mark itself is drawn unlit (lighting on with no light would draw it black) and everything
// is as it was afterwards, the colour at (1, 1, 1, drawAlpha).
TEST_F(DebugDrawing, MarksGiveBackTheStateTheyFound) {
    const float centre[3] = {0.5f, 0.5f, 0};
    const float a[3] = {4, 0, 0}, b[3] = {0, 4, 0}, c[3] = {0, 0, 4};
    const float far[3] = {20.5f, 0.5f, 0};
    struct Row {
        const char* what;
        std::function<void(Lumora3D&)> draw;
        int x, y; // a pixel of the mark
    } rows[] = {
        {"point", [&](Lumora3D& e) { draw3DPoint(e, centre, WHITE, 5); }, 32, 32},
        {"line", [&](Lumora3D& e) { draw3DLine(e, centre, far, WHITE, 3); }, 42, 32},
        {"sphere", [&](Lumora3D& e) { drawWireSphere(e, centre, 8, WHITE, 1); }, 40, 32},
        {"box", [&](Lumora3D& e) { drawWireBox(e, centre, a, b, c, WHITE, 1); }, 36, 32},
        {"axes", [&](Lumora3D& e) { drawAxes(e, 0.5f, 0.5f, 0); }, 42, 32},
    };
    for (const Row& row : rows) {
        glClear(GL_COLOR_BUFFER_BIT);
        for (const bool colourMaterial : {false, true}) {
            e->lightMask = 1;
            enableCapability(CAP_LIGHTING);
            if (colourMaterial)
                enableCapability(CAP_COLOUR_MATERIAL);
            else
                disableCapability(CAP_COLOUR_MATERIAL);
            enableCapability(CAP_BLEND);
            glLineWidth(2);
            glPointSize(3);
            g->drawAlpha = 0.5f;
            const int depth = modelViewDepth();
            row.draw(*e);
            EXPECT_TRUE(lit(readPixel(row.x, row.y))) << row.what;
            GLfloat value[4];
            glGetFloatv(GL_LINE_WIDTH, value);
            EXPECT_EQ(value[0], 2.0f) << row.what;
            glGetFloatv(GL_POINT_SIZE, value);
            EXPECT_EQ(value[0], 3.0f) << row.what;
            EXPECT_EQ(modelViewDepth(), depth) << row.what;
            EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << row.what;
            EXPECT_EQ(glIsEnabled(GL_COLOR_MATERIAL) == GL_TRUE, colourMaterial) << row.what;
            EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH)) << row.what;
            EXPECT_FALSE(glIsEnabled(GL_POINT_SMOOTH)) << row.what;
            glGetFloatv(GL_CURRENT_COLOR, value);
            EXPECT_EQ(value[0], 1.0f) << row.what;
            EXPECT_EQ(value[3], 0.5f) << row.what;
        }
        const bool wire = row.what == std::string("sphere") || row.what == std::string("box");
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_FALSE, wire)
            << row.what << ": wires leave blending off";
    }
    e->lightMask = 0;
    disableCapability(CAP_LIGHTING);
    glLineWidth(1); // the context is shared with the tests that follow
    glPointSize(1);
}

// The GL material after a mark drawn with colour material: a point or a line sets the white
// before colour material goes off, so the material ends white too; the wire sphere and box
// switch colour material off first, and the material keeps the mark's colour.
TEST_F(DebugDrawing, MaterialAfterAMark) {
    const float centre[3] = {0.5f, 0.5f, 0}, far[3] = {20.5f, 0.5f, 0};
    const float a[3] = {4, 0, 0}, b[3] = {0, 4, 0}, c[3] = {0, 0, 4};
    constexpr int32_t MARK = 8440063; // red 255, green 200, blue 128
    struct Row {
        const char* what;
        std::function<void(Lumora3D&)> draw;
        bool white;
    } rows[] = {
        {"point", [&](Lumora3D& e) { draw3DPoint(e, centre, MARK, 5); }, true},
        {"line", [&](Lumora3D& e) { draw3DLine(e, centre, far, MARK, 3); }, true},
        {"sphere", [&](Lumora3D& e) { drawWireSphere(e, centre, 8, MARK, 1); }, false},
        {"box", [&](Lumora3D& e) { drawWireBox(e, centre, a, b, c, MARK, 1); }, false},
    };
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    g->drawAlpha = 0.75f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        disableCapability(CAP_COLOUR_MATERIAL);
        const float grey[4] = {0.25f, 0.25f, 0.25f, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, grey);
        row.draw(*e);
        EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
        float front[4] = {}, back[4] = {};
        glGetMaterialfv(GL_FRONT, GL_DIFFUSE, front);
        glGetMaterialfv(GL_BACK, GL_DIFFUSE, back);
        const float want[4] = {1.0f, row.white ? 1.0f : 200.0f / 255,
                               row.white ? 1.0f : 128.0f / 255, row.white ? 0.75f : 1.0f};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(front[i], want[i]) << i;
            EXPECT_FLOAT_EQ(back[i], want[i]) << i;
        }
    }
    g->drawAlpha = 1.0f;
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
}

// A line of width 5 covers about 5 pixels across; its ends are the given points.
TEST_F(DebugDrawing, LineWidthIsInPixels) {
    const float from[3] = {-20, 0.5f, 0}, to[3] = {20, 0.5f, 0};
    draw3DLine(*e, from, to, WHITE, 5);
    int covered = 0;
    for (int y = 20; y < 44; ++y)
        covered += readPixel(32, y).r > 127 ? 1 : 0;
    EXPECT_GE(covered, 4);
    EXPECT_LE(covered, 6);
    EXPECT_TRUE(lit(readPixel(13, 32)));
    EXPECT_FALSE(lit(readPixel(9, 32)));
    // Widths and sizes GL refuses draw 1 pixel wide instead of raising an error.
    draw3DLine(*e, from, to, WHITE, 0);
    draw3DPoint(*e, from, WHITE, std::numeric_limits<float>::quiet_NaN());
    drawWireBox(*e, from, from, to, to, WHITE, -3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The arrows lie along the world axes from the given point under the camera's matrix: the
// object transform current in GL does not move them, the camera does. A vertex buffer left
// bound and two sprites bound on both texture units change nothing.
TEST_F(DebugDrawing, AxesFollowTheCameraOnly) {
    ASSERT_NE(glExtensions.glBindBufferARB, nullptr);
    GLuint buffer = 0;
    glExtensions.glGenBuffersARB(1, &buffer);
    glExtensions.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    const float zeros[96] = {};
    glExtensions.glBufferDataARB(GL_ARRAY_BUFFER_ARB, sizeof zeros, zeros, GL_STATIC_DRAW_ARB);
    GLuint textures[2];
    glGenTextures(2, textures);
    const unsigned char black[4] = {0, 0, 0, 255};
    for (GLuint t : textures) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    }
    g->sprites[1].tex = textures[0];
    g->sprites[2].tex = textures[1];
    bindSpriteTexture(*g, 1, 2, 0);

    glTranslatef(-16, -16, 0); // an object transform the arrows must not take
    drawAxes(*e, 0.5f, 0.5f, 0);
    EXPECT_TRUE(pixelNear(readPixel(42, 32), 255, 0, 0, 60)) << "x: red";
    EXPECT_TRUE(pixelNear(readPixel(32, 42), 0, 255, 0, 60)) << "y: green";
    EXPECT_FALSE(lit(readPixel(26, 16)));
    EXPECT_FALSE(lit(readPixel(53, 32))) << "20 units long";
    // Texturing is back on both units.
    glExtensions.glActiveTextureARB(GL_TEXTURE1_ARB);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glExtensions.glActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

    glClear(GL_COLOR_BUFFER_BIT);
    const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -16, 0, 1};
    std::copy(camera, camera + 16, e->camera);
    drawAxes(*e, 0.5f, 0.5f, 0);
    EXPECT_TRUE(pixelNear(readPixel(42, 16), 255, 0, 0, 60));
    EXPECT_FALSE(lit(readPixel(42, 32)));

    glExtensions.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glExtensions.glDeleteBuffersARB(1, &buffer);
    bindSpriteTexture(*g, -1, -1, 0);
    deleteTextures(2, textures);
    g->sprites[1].tex = g->sprites[2].tex = 0;
}

// The box with half-axes (10, 0, 0), (0, 20, 0), (0, 0, 3) around a pixel centre: its
// projected edges are the columns 10 pixels either side and the rows 20 pixels either side.
TEST_F(DebugDrawing, WireBoxEdgesLieOnItsCorners) {
    const float centre[3] = {0.5f, 0.5f, 0};
    const float a[3] = {10, 0, 0}, b[3] = {0, 20, 0}, c[3] = {0, 0, 3};
    drawWireBox(*e, centre, a, b, c, WHITE, 1);
    for (const auto& [x, y] : {std::pair{22, 32}, {42, 32}, {32, 12}, {32, 52}, {22, 12}, {42, 52}})
        EXPECT_TRUE(lit(readPixel(x, y))) << x << "," << y;
    for (const auto& [x, y] : {std::pair{32, 32}, {21, 32}, {43, 32}, {32, 11}, {32, 53}})
        EXPECT_FALSE(lit(readPixel(x, y))) << x << "," << y;
}

// The subdivided icosahedron has (1, 0, 0) and (0, 0, 1) among its corners: the wires pass
// through the points radius to the right and straight in front of the centre.
TEST_F(DebugDrawing, WireSphereReachesItsRadius) {
    const float centre[3] = {0.5f, 0.5f, 0};
    drawWireSphere(*e, centre, 20, WHITE, 1);
    EXPECT_TRUE(lit(readPixel(52, 32)));
    EXPECT_TRUE(lit(readPixel(32, 32)));
    EXPECT_FALSE(lit(readPixel(55, 32)));
    EXPECT_FALSE(lit(readPixel(32, 55)));
}

// The 3D marks and the 2D drawing set the GL colour through one cache: a 2D colour sent
// between two white 3D lines must not let the second one go out in the 2D colour.
TEST_F(DebugDrawing, MarksAndTwoDDrawingShareTheColourCache) {
    const float a1[3] = {-20, 10.5f, 0}, b1[3] = {20, 10.5f, 0};
    const float a2[3] = {-20, -9.5f, 0}, b2[3] = {20, -9.5f, 0};
    g->drawAlpha = 1.0f;
    draw3DLine(*e, a1, b1, WHITE, 1);
    setDrawColour(*g, 0x0000FF); // red, as a 2D command leaves it
    draw3DLine(*e, a2, b2, WHITE, 1);
    EXPECT_TRUE(pixelNear(readPixel(32, 42), 255, 255, 255, 1));
    EXPECT_TRUE(pixelNear(readPixel(32, 22), 255, 255, 255, 1));
}

} // namespace
} // namespace tdl
