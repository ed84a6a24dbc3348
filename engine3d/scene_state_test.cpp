// Tests of the lights, lighting effects, fog, culling and depth test, on a real context:
// lit and fogged pixels against the fixed-function formulas, the GL light parameters, the
// matrix stack around every light call, and the refused values GL would raise errors for.
#include "engine3d/scene_state.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine3d/engine3d_fixture_testlib.h"
#include "engine3d/lumora3d.h"
#include "graphics/render_state.h"
#include "testing/scratch_folder.h"

namespace tdl {
namespace {

using testing::ScratchFolder;

using testing::Engine3DGlTest;
using testing::modelViewDepth;
using testing::PIXEL_VIEW_SIZE;
using testing::pixelNear;
using testing::readPixel;
using testing::startPixelView;

constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
// Red 200, green 100, blue 50.
constexpr int32_t LIGHT_COLOUR = (50 << 16) | (100 << 8) | 200;
// GL's defaults: material ambient 0.2 under the scene ambient 0.2.
constexpr float AMBIENT = 0.2f * 0.2f;

int lit(int component, float cosine) {
    return int(std::lround((AMBIENT + cosine * float(component) / 255.0f) * 255.0f));
}

// A white square from (x0, y0) to (x1, y1) at depth z with one normal, split into n x n
// quads so that per-vertex lighting samples the surface finely.
void drawSquare(float x0, float y0, float x1, float y1, float z, float nx, float ny, float nz,
                int n = 1) {
    glColor4f(1, 1, 1, 1);
    invalidateColourCache(colourCache2D);
    glNormal3f(nx, ny, nz);
    glBegin(GL_QUADS);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float ax = x0 + (x1 - x0) * float(i) / float(n);
            const float bx = x0 + (x1 - x0) * float(i + 1) / float(n);
            const float ay = y0 + (y1 - y0) * float(j) / float(n);
            const float by = y0 + (y1 - y0) * float(j + 1) / float(n);
            glVertex3f(ax, ay, z);
            glVertex3f(bx, ay, z);
            glVertex3f(bx, by, z);
            glVertex3f(ax, by, z);
        }
    glEnd();
}

GLfloat lightValue(GLenum light, GLenum what, int index = 0) {
    GLfloat v[4] = {};
    glGetLightfv(light, what, v);
    return v[index];
}

class SceneState : public Engine3DGlTest {
  protected:
    void SetUp() override {
        Engine3DGlTest::SetUp();
        if (IsSkipped()) return;
        startPixelView();
        for (int i = 0; i < GL_LIGHT_COUNT; ++i)
            glDisable(GL_LIGHT0 + i);
        glShadeModel(GL_SMOOTH);
        // GL's default material and scene ambient, whatever tests before left; the lit
        // surface's diffuse colour then follows glColor (white), as the renderer draws.
        disableCapability(CAP_COLOUR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
        const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1}, none[4] = {0, 0, 0, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        enableCapability(CAP_COLOUR_MATERIAL);
    }
};

// Three faces under one directional light shining along -z: one facing it, one turned 60
// degrees away, one facing away. Each shows the ambient plus the light's colour times the
// cosine of its angle.
TEST_F(SceneState, DirectionalLightShadesFacesByTheCosine) {
    setLight(*e, 0, LIGHT_COLOUR, 0, 0, 0, 0, 0, -1, 180, 0);
    const float s60 = std::sin(60.0f * float(M_PI) / 180.0f);
    drawSquare(-1, -1, -0.34f, 1, 0, 0, 0, 1);
    drawSquare(-0.34f, -1, 0.34f, 1, 0, s60, 0, 0.5f);
    drawSquare(0.34f, -1, 1, 1, 0, 0, 0, -1);
    EXPECT_TRUE(pixelNear(readPixel(10, 32), lit(200, 1), lit(100, 1), lit(50, 1), 2));
    EXPECT_TRUE(pixelNear(readPixel(32, 32), lit(200, 0.5f), lit(100, 0.5f), lit(50, 0.5f), 2));
    EXPECT_TRUE(pixelNear(readPixel(54, 32), lit(0, 0), lit(0, 0), lit(0, 0), 2));
}

// A spot light one unit in front of a square, pointing at it with a cone of 20 degrees: the
// centre is lit, a point 42 degrees off the axis gets only the ambient. A negative cone is 0
// (GL refuses it and would keep the old cone); NaN switches the light off. Light 9 is GL's
// light 1.
TEST_F(SceneState, SpotLightLightsInsideItsConeOnly) {
    setLight(*e, 9, 0xFFFFFF, 0, 0, 1, 0, 0, -1, 20, 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_EQ(e->lightMask, 1 << 1);
    drawSquare(-1, -1, 1, 1, 0, 0, 0, 1, 32);
    EXPECT_TRUE(pixelNear(readPixel(32, 32), 255, 255, 255, 3));
    const int ambient = lit(0, 0);
    EXPECT_TRUE(pixelNear(readPixel(61, 32), ambient, ambient, ambient, 2));

    setLight(*e, 1, 0xFFFFFF, 0, 0, 1, 0, 0, -1, -5, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(lightValue(GL_LIGHT1, GL_SPOT_CUTOFF), 0.0f);
    setLight(*e, 1, 0xFFFFFF, 0, 0, 1, 0, 0, -1, NAN_F, 0);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    EXPECT_EQ(e->lightMask, 0);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

// What each kind of light sends to GL, in the space of the current model-view matrix.
TEST_F(SceneState, LightKindsSetTheirGlParameters) {
    struct Row {
        const char* what;
        float p[3], d[3], cutoff;
        float position[4];
        float spotCutoff;
        float specularRed; // the colour's red, or 0 where no specular light is given
    } rows[] = {
        {"default", {0, 0, 0}, {0, 0, 0}, 45, {0, 0, 1, 0}, 180, 0},
        {"directional", {5, 5, 5}, {0, -1, 0}, 180, {0, 1, 0, 0}, 180, 0},
        {"directional, long direction", {0, 0, 0}, {0, 0, -4}, 180, {0, 0, 1, 0}, 180, 0},
        {"point", {1, 2, 3}, {0, 0, 1}, 120, {1, 2, 3, 1}, 180, 1},
        {"spot", {1, 2, 3}, {0, 0, -2}, 30, {1, 2, 3, 1}, 30, 1},
        {"spot, no direction", {1, 2, 3}, {0, 0, 0}, 90, {1, 2, 3, 1}, 90, 1},
        {"spot, negative cone", {1, 2, 3}, {0, 0, 0}, -30, {1, 2, 3, 1}, 0, 1},
    };
    for (const Row& row : rows) {
        setLight(*e, 2, 0x0000FF, row.p[0], row.p[1], row.p[2], row.d[0], row.d[1], row.d[2],
                 row.cutoff, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(lightValue(GL_LIGHT2, GL_POSITION, i), row.position[i]) << row.what << i;
        EXPECT_EQ(lightValue(GL_LIGHT2, GL_SPOT_CUTOFF), row.spotCutoff) << row.what;
        EXPECT_EQ(lightValue(GL_LIGHT2, GL_DIFFUSE, 0), 1.0f) << row.what;
        EXPECT_EQ(lightValue(GL_LIGHT2, GL_SPECULAR, 0), row.specularRed) << row.what;
    }
    // A spot light's direction is normalised; a zero one is passed on as it is.
    setLight(*e, 2, 0xFF, 1, 2, 3, 0, 0, -2, 30, 0);
    EXPECT_EQ(lightValue(GL_LIGHT2, GL_SPOT_DIRECTION, 2), -1.0f);
    setLight(*e, 2, 0xFF, 1, 2, 3, 0, 0, 0, 30, 0);
    EXPECT_EQ(lightValue(GL_LIGHT2, GL_SPOT_DIRECTION, 2), 0.0f);
    // The camera light from the origin, as the 3D frame start leaves the eye, is the default.
    setCameraLight(*e, 3, 0xFFFFFF);
    EXPECT_EQ(lightValue(GL_LIGHT3, GL_POSITION, 2), 1.0f);
    EXPECT_EQ(lightValue(GL_LIGHT3, GL_POSITION, 3), 0.0f);
}

TEST_F(SceneState, LightingStaysOnWhileAnyLightIsOn) {
    setLight(*e, 0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 45, 0);
    setLight(*e, 5, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 45, 0);
    EXPECT_EQ(e->lightMask, (1 << 0) | (1 << 5));
    setLight(*e, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    setLight(*e, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0); // 13 & 7 = 5
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(e->lightMask, 0);
}

// Every path of a light call leaves the model-view stack as deep as it found it, the debug
// marks included.
TEST_F(SceneState, LightCallsLeaveTheMatrixStackAsFound) {
    glTranslatef(1, 2, 3);
    const int depth = modelViewDepth();
    float before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    struct Row {
        int32_t n;
        float p[3], d[3], cutoff;
        int32_t debug;
    } rows[] = {
        {0, {0, 0, 0}, {0, 0, 0}, 45, 1},    {0, {1, 0, 0}, {0, 0, 1}, 180, 1},
        {0, {1, 0, 0}, {0, 0, 1}, 120, 1},   {0, {1, 0, 0}, {0, 0, 1}, 30, 1},
        {0, {1, 0, 0}, {0, 0, 1}, 0, 1},     {0, {1, 0, 0}, {0, 0, 1}, -10, 1},
        {0, {1, 0, 0}, {0, 0, 1}, NAN_F, 1}, {-2, {1, 0, 0}, {0, 0, 1}, 30, 1},
    };
    for (const Row& row : rows) {
        setLight(*e, row.n, 0xFFFFFF, row.p[0], row.p[1], row.p[2], row.d[0], row.d[1], row.d[2],
                 row.cutoff, row.debug);
        EXPECT_EQ(modelViewDepth(), depth) << row.cutoff;
        glGetFloatv(GL_MODELVIEW_MATRIX, after);
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(after[i], before[i]) << row.cutoff;
    }
    setCameraLight(*e, 1, 0xFFFFFF);
    EXPECT_EQ(modelViewDepth(), depth);
}

uint8_t shadowCalls[4];
int shadowCallCount = 0;
void recordShadowPass(Lumora3D&, uint8_t on) {
    if (shadowCallCount < 4) shadowCalls[shadowCallCount] = on;
    ++shadowCallCount;
}

// Negative light numbers switch effects and touch no GL light; the shadow effect opens and
// closes the pass through the hook, and without stencil bits it opens nothing (said once).
TEST_F(SceneState, EffectsSwitchTheirKindAndTheShadowPass) {
    ScratchFolder scratch;
    scratch.useAsTemporaryFolder();
    const ShadowPassSetter savedHook = setShadowPassHook;
    setShadowPassHook = recordShadowPass;
    shadowCallCount = 0;

    g->stencilBits = 8;
    setLight(*e, -3, 0x123456, 1, 2, 3, 0, 0, 0, 1, 0);
    EXPECT_EQ(e->effectOn, 1);
    EXPECT_EQ(e->effectKind, 3);
    EXPECT_EQ(e->effectColour, 0x123456);
    EXPECT_EQ(e->effectLight[2], 3.0f);
    setLight(*e, -3, 0, 9, 9, 9, 0, 0, 0, 0, 0);
    EXPECT_EQ(e->effectOn, 0);
    EXPECT_EQ(e->effectKind, 3);
    EXPECT_EQ(e->effectLight[0], 1.0f) << "an effect switched off keeps its light";
    ASSERT_EQ(shadowCallCount, 2);
    EXPECT_EQ(shadowCalls[0], 1);
    EXPECT_EQ(shadowCalls[1], 0);

    g->stencilBits = 0;
    setLight(*e, -3, 0, 0, 0, 0, 0, 0, 0, 1, 0);
    setLight(*e, -3, 0, 0, 0, 0, 0, 0, 0, 1, 0);
    setLight(*e, -3, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(shadowCallCount, 3) << "only the close reaches the pass";
    EXPECT_EQ(shadowCalls[2], 0);
    const std::string log = scratch.read("ErrorLog.txt");
    const std::string line = "no stencil buffer: shadows off\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "said once";

    setLight(*e, -1, 0, 0, 0, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(e->effectKind, 1);
    setLight(*e, -7, 0, 0, 0, 0, 0, 0, 0, 0.000001f, 0);
    EXPECT_EQ(e->effectKind, 2);
    EXPECT_EQ(e->effectOn, 0);
    EXPECT_EQ(e->lightMask, 0);
    setShadowPassHook = savedHook;
}

// Fog over a white square at eye distance 5: linear fog mixes by (end - 5) / (end - start),
// exponential fog by e^-(density * 5); a negative density is 0 (no fog), where GL would
// refuse it and keep the old one.
TEST_F(SceneState, FogMixesByDistance) {
    e->nearPlane = 0;
    e->farPlane = 20;
    struct Row {
        const char* what;
        int32_t exponential;
        float a, b;
        float objectShare; // share of the square's colour in the pixel
    } rows[] = {
        {"linear, half way", 0, 0, 10, 0.5f},
        {"linear, clipping distances", 0, 0, 0, 0.75f},
        {"exponential", 1, 0.1f, 0, std::exp(-0.5f)},
        {"exponential, negative density", 1, -0.3f, 0, 1.0f},
    };
    for (const Row& row : rows) {
        glFogf(GL_FOG_DENSITY, 0.7f);                        // what a refused density would leave
        setFog(*e, 0xFF0000, row.exponential, row.a, row.b); // blue fog
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawSquare(-1, -1, 1, 1, -5, 0, 0, 1);
        const int share = int(std::lround(255.0f * row.objectShare));
        EXPECT_TRUE(pixelNear(readPixel(32, 32), share, share, 255, 2)) << row.what;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << row.what;
    }
    GLfloat colour[4];
    glGetFloatv(GL_FOG_COLOR, colour);
    EXPECT_EQ(colour[2], 1.0f);
    EXPECT_EQ(colour[3], 0.0f);
    setFog(*e, -1, 0, 0, 0);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
}

// A triangle wound clockwise on the screen: drawn with clockwise front faces, culled with
// counter-clockwise ones; any other mode only records itself.
TEST_F(SceneState, CullModeChoosesTheFrontWinding) {
    const auto drawClockwise = [] {
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        invalidateColourCache(colourCache2D);
        glBegin(GL_TRIANGLES);
        glVertex3f(-1, -1, 0);
        glVertex3f(0, 1, 0);
        glVertex3f(1, -1, 0);
        glEnd();
        return readPixel(32, 20).r;
    };
    disableCapability(CAP_COLOUR_MATERIAL);
    setCullMode(*e, 1);
    EXPECT_EQ(drawClockwise(), 255);
    setCullMode(*e, -1);
    EXPECT_EQ(drawClockwise(), 0);
    EXPECT_EQ(e->cullMode, -1);
    setCullMode(*e, 2);
    EXPECT_EQ(e->cullMode, 2);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW);
    EXPECT_EQ(drawClockwise(), 0);
    setCullMode(*e, 0);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(drawClockwise(), 255);
}

TEST_F(SceneState, DepthTestUsesLess) {
    glDepthFunc(GL_ALWAYS);
    invalidateRenderStateCache();
    setDepthTest(*e, 1);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint function = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    EXPECT_EQ(function, GL_LESS);
    setDepthTest(*e, 0);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    // The game's own depth function with the cache still recording GL_LESS: every call sends
    // it again, and the record stays true (a later request for another function reaches GL).
    setDepthTest(*e, 1);
    glDepthFunc(GL_ALWAYS);
    setDepthTest(*e, 1);
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    EXPECT_EQ(function, GL_LESS);
    setDepthFunction(GL_LEQUAL);
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    EXPECT_EQ(function, GL_LEQUAL);
    setDepthFunction(GL_LESS);
}

} // namespace
} // namespace tdl
