// Tests of the stencil shadows: lit faces and silhouettes of known shapes, and on a real
// context with a stencil buffer the darkened floor under a cube, the cleared stencil and the
// 3D state after the pass, and the cases that leave the picture alone.
#include "engine3d/stencil_shadows.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "engine3d/engine3d_fixture_testlib.h"
#include "engine3d/lumora3d.h"
#include "engine3d/mesh_renderer.h"
#include "engine3d/mesh_scenes_testlib.h"
#include "engine3d/scene_state.h"
#include "graphics/render_state.h"
#include "mesh/triangle_lists.h"
#include "testing/scratch_folder.h"

namespace tdl {
namespace {

using testing::addCornerFrame;
using testing::cubeCorners;
using testing::Engine3DExtensionsTest;
using testing::pixelNear;
using testing::readPixel;
using testing::readPixelView;
using testing::rectangleCorners;
using testing::ScratchFolder;
using testing::startPixelView;

constexpr uint32_t WHITE = 0xFFFFFF;

struct Marks {
    uint32_t faces = 0, lit = 0, silhouettes = 0;
};

Marks mark(MeshObjectX& surface, const float light[3]) {
    buildEdgeLinks(surface);
    const GrowArray<MeshVertex>& corners = surface.frames[0].triangleVertices;
    Marks m;
    m.faces = markLitFaces(surface, corners.data, corners.count, light);
    for (uint32_t f = 0; f < surface.litFaces.count; ++f)
        m.lit += surface.litFaces[f];
    for (uint32_t i = 0; i < surface.edges.count; ++i)
        m.silhouettes += surface.edges[i].silhouette;
    return m;
}

TEST(LitFaces, CountsOfKnownShapes) {
    const Vec3 a{0, 0, 0}, b{0, 1, 0}, c{1, 1, 0}, d{1, 0, 0};
    struct Case {
        const char* what;
        std::vector<Vec3> corners;
        float light[3];
        Marks want;
    } cases[] = {
        {"cube, light at (5, 5, 5)", cubeCorners(1), {5, 5, 5}, {12, 6, 6}},
        {"a lone lit triangle: open edges are silhouettes", {a, b, c}, {0, 0, 5}, {1, 1, 3}},
        {"a lone unlit triangle", {a, b, c}, {0, 0, -5}, {1, 0, 0}},
        {"edge-on counts as lit", {a, b, c}, {0.5f, 5, 0}, {1, 1, 3}},
        {"two lit faces: the shared edge is none", {a, b, c, a, c, d}, {0, 0, 5}, {2, 2, 4}},
        {"a lit and an unlit face", {a, b, c, a, d, c}, {0, 0, 5}, {2, 1, 3}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshObjectX surface;
        addCornerFrame(surface, c.corners, WHITE);
        const Marks m = mark(surface, c.light);
        EXPECT_EQ(m.faces, c.want.faces);
        EXPECT_EQ(m.lit, c.want.lit);
        EXPECT_EQ(m.silhouettes, c.want.silhouettes);
    }
}

TEST(LitFaces, OnlyTheFacesEveryInputHolds) {
    // Frame 0 is the cube; the vertices given hold only four faces: four marked, and no edge
    // of the faces beyond them is a silhouette.
    MeshObjectX surface;
    addCornerFrame(surface, cubeCorners(1), WHITE);
    buildEdgeLinks(surface);
    const float light[3] = {5, 5, 5};
    EXPECT_EQ(markLitFaces(surface, surface.frames[0].triangleVertices.data, 12, light), 4u);
    EXPECT_EQ(surface.litFaces.count, 4u);
    for (uint32_t i = 12; i < surface.edges.count; ++i)
        EXPECT_EQ(surface.edges[i].silhouette, 0) << i;
    // Edge links missing (frame 0 rebuilt as a single face after they were made) bound it too.
    surface.edges.count = 3;
    EXPECT_EQ(markLitFaces(surface, surface.frames[0].triangleVertices.data, 36, light), 1u);
}

class StencilShadows : public Engine3DExtensionsTest {
  protected:
    void SetUp() override {
        Engine3DExtensionsTest::SetUp();
        if (IsSkipped()) return;
        GLint bits = 0;
        glGetIntegerv(GL_STENCIL_BITS, &bits);
        if (bits == 0) GTEST_SKIP() << "no stencil buffer";
        g->stencilBits = bits;
        savedHook = setShadowPassHook;
        setShadowPassHook = applyShadowPass;
        startPixelView();
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        // Floor at z = -1, cube of half size 0.25 standing on z -0.5..0, both white; the light
        // up and to the right throws the cube's shadow to the left on the floor.
        addCornerFrame(floor, rectangleCorners(-1, -1, 1, 1, -1), WHITE);
        addCornerFrame(cube, cubeCorners(0.25f, {0, 0, -0.25f}), WHITE, 0.5f);
        setCullMode(*e, 1);
        setDepthTest(*e, 1);
        drawMesh(*e, floor, 0, 0, 0, false);
        drawMesh(*e, cube, 0, 0, 0, false);
        e->effectColour = 0;
        e->effectLight[0] = 3;
        e->effectLight[2] = 6;
    }
    void TearDown() override {
        if (!IsSkipped()) {
            applyShadowPass(*e, 0);
            e->effectOn = 0;
            setCullMode(*e, 0);
            setShadowPassHook = savedHook;
            clearMeshObjectX(floor, true);
            clearMeshObjectX(cube, true);
        }
        Engine3DExtensionsTest::TearDown();
    }
    // The shadow effect on (as the light command sets it) with the pass opened, the cube's
    // volume drawn, and the pass closed.
    MeshDrawResult castCube() {
        e->effectOn = 1;
        e->effectKind = 3;
        setShadowPass(*e, 1);
        const MeshDrawResult r = drawMesh(*e, cube, 0, 0, 0, false);
        setShadowPass(*e, 0);
        e->effectOn = 0;
        return r;
    }
    bool stencilAllZero() {
        std::vector<uint8_t> s(64 * 64, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 64, 64, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, s.data());
        return std::accumulate(s.begin(), s.end(), 0) == 0;
    }
    ShadowPassSetter savedHook = nullptr;
    MeshObjectX floor, cube;
};

// Pixels: (16, 32) is floor in the shadow (x = -0.48), (56, 32) lit floor, (16, 60) floor
// beside the shadow, (32, 32) the cube's top.
TEST_F(StencilShadows, FloorUnderTheCubeDarkensHalfway) {
    const MeshDrawResult r = castCube();
    EXPECT_EQ(r.path, MeshDrawPath::SHADOW);
    EXPECT_EQ(r.vertices, 36u);
    EXPECT_GT(r.shadowQuads, 0u);
    EXPECT_TRUE(pixelNear(readPixel(16, 32), 128, 128, 128, 2));
    EXPECT_TRUE(pixelNear(readPixel(56, 32), 255, 255, 255, 0));
    EXPECT_TRUE(pixelNear(readPixel(16, 60), 255, 255, 255, 0));
    EXPECT_TRUE(pixelNear(readPixel(32, 32), 255, 255, 255, 0));
    EXPECT_TRUE(stencilAllZero());
}

// Whether the floor point (x, y, -1) sees the light (3, 0, 6) past the cube x, y in
// -0.25..0.25, z in -0.5..0: the segment between them against the box, slab by slab.
bool floorPointShadowed(double x, double y) {
    const double from[3] = {x, y, -1}, to[3] = {3, 0, 6};
    const double low[3] = {-0.25, -0.25, -0.5}, high[3] = {0.25, 0.25, 0};
    double enter = 0, leave = 1;
    for (int i = 0; i < 3; ++i) {
        const double d = to[i] - from[i];
        if (d == 0) {
            if (from[i] < low[i] || from[i] > high[i]) return false;
            continue;
        }
        double t0 = (low[i] - from[i]) / d, t1 = (high[i] - from[i]) / d;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    return enter <= leave;
}

// The floor's shadow in every cull mode and for a caster wound either way, pixel by pixel
// against the segment test above at the pixel centres. Pixels whose corners disagree lie on
// the shadow's edge and are not compared; the cube's own footprint is left out.
TEST_F(StencilShadows, ShadowInEveryCullModeForEitherWinding) {
    const double pixel = 2.0 / testing::PIXEL_VIEW_SIZE;
    const auto centre = [pixel](int i) { return -1.0 + (i + 0.5) * pixel; };
    std::vector<Vec3> reversed = cubeCorners(0.25f, {0, 0, -0.25f});
    for (size_t i = 0; i < reversed.size(); i += 3)
        std::swap(reversed[i + 1], reversed[i + 2]);
    MeshObjectX counterClockwise;
    addCornerFrame(counterClockwise, reversed, WHITE, 0.5f);
    for (const int mode : {-1, 0, 1})
        for (MeshObjectX* caster : {&cube, &counterClockwise}) {
            SCOPED_TRACE(::testing::Message()
                         << "cull mode " << mode << ", caster wound "
                         << (caster == &cube ? "clockwise" : "counter-clockwise"));
            startPixelView();
            setCullMode(*e, 0);
            drawMesh(*e, floor, 0, 0, 0, false);
            drawMesh(*e, *caster, 0, 0, 0, false);
            glFrontFace(GL_CCW); // as the 3D frame start leaves it
            setCullMode(*e, mode);
            e->effectOn = 1;
            e->effectKind = 3;
            setShadowPass(*e, 1);
            drawMesh(*e, *caster, 0, 0, 0, false);
            setShadowPass(*e, 0);
            e->effectOn = 0;
            GLint front = 0;
            glGetIntegerv(GL_FRONT_FACE, &front);
            EXPECT_EQ(front, mode == 1 ? GL_CW : GL_CCW);

            const std::vector<uint8_t> picture = readPixelView();
            int expected = 0, drawn = 0, wrong = 0;
            for (int py = 0; py < testing::PIXEL_VIEW_SIZE; ++py)
                for (int px = 0; px < testing::PIXEL_VIEW_SIZE; ++px) {
                    const double x = centre(px), y = centre(py);
                    if (std::fabs(x) < 0.25 + pixel && std::fabs(y) < 0.25 + pixel) continue;
                    const bool want = floorPointShadowed(x, y);
                    bool edge = false;
                    for (const double dx : {-0.5, 0.5})
                        for (const double dy : {-0.5, 0.5})
                            edge =
                                edge || floorPointShadowed(x + dx * pixel, y + dy * pixel) != want;
                    if (edge) continue;
                    const uint8_t red = picture[(size_t(py) * testing::PIXEL_VIEW_SIZE + px) * 4];
                    ASSERT_TRUE(red == 255 || (red >= 126 && red <= 130)) << px << ", " << py;
                    const bool dark = red < 255;
                    expected += want ? 1 : 0;
                    drawn += dark ? 1 : 0;
                    wrong += dark != want ? 1 : 0;
                }
            EXPECT_GT(expected, 200);
            EXPECT_EQ(drawn, expected);
            EXPECT_EQ(wrong, 0);
            EXPECT_TRUE(stencilAllZero());
        }
    clearMeshObjectX(counterClockwise, true);
}

TEST_F(StencilShadows, ClosingBringsBackTheSceneState) {
    e->lightMask = 1;
    enableCapability(CAP_FOG);
    castCube();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 64);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)); // cull mode 1
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    GLboolean writes[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, writes);
    EXPECT_TRUE(writes[0] && writes[1] && writes[2] && writes[3]);
    e->lightMask = 0;
    disableCapability(CAP_LIGHTING);
    disableCapability(CAP_FOG);
}

TEST_F(StencilShadows, CulledCubeStillCastsItsShadow) {
    e->frustumPlanes[PLANE_LEFT] = {1, 0, 0, -100};
    EXPECT_EQ(drawMesh(*e, cube, 0, 0, 0, false).path, MeshDrawPath::CULLED);
    castCube();
    EXPECT_TRUE(pixelNear(readPixel(16, 32), 128, 128, 128, 2));
}

TEST_F(StencilShadows, CasesThatLeaveThePictureAlone) {
    ScratchFolder scratch; // the refused opening is said in the diagnostic log
    scratch.useAsTemporaryFolder();
    struct Case {
        const char* what;
        bool transparentEffect, noStencil;
    } cases[] = {{"effect colour is the transparent colour", true, false},
                 {"no stencil bits", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> before = readPixelView();
        e->effectColour = c.transparentEffect ? static_cast<int32_t>(g->transparentColour) : 0;
        g->stencilBits = c.noStencil ? 0 : 8;
        castCube();
        EXPECT_EQ(readPixelView(), before);
        EXPECT_TRUE(stencilAllZero());
        EXPECT_EQ(e->shadowPass, 0);
    }
}

TEST_F(StencilShadows, OpeningAnOpenPassOrClosingAClosedOneDoesNothing) {
    applyShadowPass(*e, 1);
    EXPECT_EQ(e->shadowPass, 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); // a second opening would take it away
    applyShadowPass(*e, 1);
    GLboolean writes[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, writes);
    EXPECT_TRUE(writes[0]);
    applyShadowPass(*e, 0);
    EXPECT_EQ(e->shadowPass, 0);
    // Closed: a second closing draws nothing over a picture drawn after the first.
    const std::vector<uint8_t> before = readPixelView();
    glClearStencil(1);
    glClear(GL_STENCIL_BUFFER_BIT);
    applyShadowPass(*e, 0);
    EXPECT_EQ(readPixelView(), before);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
}

TEST_F(StencilShadows, EndingWithDepthClearWithoutAPassOnlyClearsDepth) {
    const std::vector<uint8_t> before = readPixelView();
    endShadowPassClearDepth(*e);
    EXPECT_EQ(readPixelView(), before);
    float depth = 0;
    glReadPixels(32, 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);
}

TEST_F(StencilShadows, CubeVolumeHasSixQuadsAndTwelveCapsPerPass) {
    const float light[3] = {5, 5, 5};
    MeshObjectX big;
    addCornerFrame(big, cubeCorners(1), WHITE);
    buildEdgeLinks(big);
    const GrowArray<MeshVertex>& corners = big.frames[0].triangleVertices;
    markLitFaces(big, corners.data, corners.count, light);
    applyShadowPass(*e, 1);
    const ShadowVolumeCounts counts =
        drawShadowVolumes(big, corners.data, corners.count, light, true);
    applyShadowPass(*e, 0);
    EXPECT_EQ(counts.quads, 6u);
    EXPECT_EQ(counts.capTriangles, 12u);
    clearMeshObjectX(big, true);
}

} // namespace
} // namespace tdl
