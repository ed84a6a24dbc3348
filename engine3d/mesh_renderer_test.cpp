// Tests of the mesh renderer on a real context, read back from the 64 x 64 pixel view: exact
// colours, frame choice and blending, texture offsets, both vertex sources, frames smaller
// than the draw buffer, the cel ramp (its texture, levels, outline, both uploads) and DOT3.
#include "engine3d/mesh_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine3d/engine3d_fixture_testlib.h"
#include "engine3d/lumora3d.h"
#include "engine3d/mesh_scenes_testlib.h"
#include "engine3d/scene_state.h"
#include "engine3d/transform_stack.h"
#include "graphics/render_state.h"
#include "mesh/mesh_normals.h"

namespace tdl {
namespace {

using testing::addCornerFrame;
using testing::cubeCorners;
using testing::Engine3DExtensionsTest;
using testing::Pixel;
using testing::pixelNear;
using testing::readPixel;
using testing::readPixelView;
using testing::rectangleCorners;
using testing::startPixelView;

constexpr uint32_t WHITE = 0xFFFFFF;

// Pixel centre x of column px in the view's -1..1.
float columnX(int px) {
    return (static_cast<float>(px) + 0.5f) / 32.0f - 1.0f;
}

class MeshRenderer : public Engine3DExtensionsTest {
  protected:
    void SetUp() override {
        Engine3DExtensionsTest::SetUp();
        if (IsSkipped()) return;
        if (!glExtensions.glBindBufferARB || !glExtensions.glClientActiveTextureARB ||
            !glExtensions.glMultiTexCoord2fARB)
            GTEST_SKIP() << "driver without buffer objects or multitexture";
        startPixelView();
        initCelRamp(true);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            for (MeshObjectX* s : {&surface, &other})
                clearMeshObjectX(*s, true);
            initCelRamp(false);
        }
        Engine3DExtensionsTest::TearDown();
    }
    // Buffer objects off for the client-array path: the entry point the renderer asks for.
    void withoutBuffers() {
        savedBind = glExtensions.glBindBufferARB;
        glExtensions.glBindBufferARB = nullptr;
    }
    void restoreBuffers() { glExtensions.glBindBufferARB = savedBind; }
    PFNGLBINDBUFFERARBPROC savedBind = nullptr;
    MeshObjectX surface, other;
};

TEST_F(MeshRenderer, UnlitSquareHasItsExactColour) {
    // Red 0xCC, green 0x66, blue 0x33 as a vertex colour, from the static buffer.
    addCornerFrame(surface, rectangleCorners(-0.5f, -0.5f, 0.5f, 0.5f), 0x3366CC);
    const MeshDrawResult r = drawMesh(*e, surface, 0, 0, 0, false);
    EXPECT_EQ(r.path, MeshDrawPath::PLAIN);
    EXPECT_EQ(r.vertices, 6u);
    EXPECT_NE(surface.staticVbo, 0u);
    EXPECT_TRUE(pixelNear(readPixel(32, 32), 0xCC, 0x66, 0x33, 0));
    EXPECT_TRUE(pixelNear(readPixel(4, 32), 0, 0, 0, 0));
    // The state a draw leaves: no buffer bound, arrays off, colour material off.
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
}

// Entry points wrapped to count the calls a draw makes.
int unitSwitches = 0, sizeQueries = 0;
PFNGLACTIVETEXTUREARBPROC realActiveTexture = nullptr;
PFNGLGETBUFFERPARAMETERIVARBPROC realGetBufferParameter = nullptr;
void APIENTRY countingActiveTexture(GLenum unit) {
    ++unitSwitches;
    realActiveTexture(unit);
}
void APIENTRY countingGetBufferParameter(GLenum target, GLenum name, GLint* out) {
    ++sizeQueries;
    realGetBufferParameter(target, name, out);
}

GLint envModeOf(int unit) {
    glExtensions.glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    glExtensions.glActiveTextureARB(GL_TEXTURE0_ARB);
    return mode;
}

// A plain draw repeated with nothing changed in between sends no unit switch and asks GL
// nothing: the static buffer's size is the one it was filled with (a frame 0 rebuilt larger
// since draws what the buffer holds), and both units are known to modulate. A game that sets
// its own environment mode and says so to the cache gets both units back to modulating.
TEST_F(MeshRenderer, RepeatedPlainDrawsSwitchNoUnitAndAskNothing) {
    addCornerFrame(surface, rectangleCorners(-0.5f, -0.5f, 0.5f, 0.5f), 0x3366CC);
    ASSERT_EQ(drawMesh(*e, surface, 0, 0, 0, false).path, MeshDrawPath::PLAIN);
    realActiveTexture = glExtensions.glActiveTextureARB;
    realGetBufferParameter = glExtensions.glGetBufferParameterivARB;
    glExtensions.glActiveTextureARB = countingActiveTexture;
    glExtensions.glGetBufferParameterivARB = countingGetBufferParameter;
    unitSwitches = sizeQueries = 0;
    startPixelView();
    EXPECT_EQ(drawMesh(*e, surface, 0, 0, 0, false).vertices, 6u);
    EXPECT_EQ(unitSwitches, 0);
    EXPECT_EQ(sizeQueries, 0);
    EXPECT_TRUE(pixelNear(readPixel(32, 32), 0xCC, 0x66, 0x33, 0));

    // Frame 0 rebuilt with a third triangle: the buffer filled once still holds six corners.
    MeshFrame& frame = surface.frames[0];
    for (const Vec3& p : {Vec3{-1, -1, 0}, Vec3{-1, -0.5f, 0}, Vec3{-0.5f, -0.5f, 0}}) {
        MeshVertex v = frame.nodes[0];
        v.position = p;
        ASSERT_TRUE(frame.nodes.push(v));
    }
    surface.buildTriangles();
    ASSERT_EQ(surface.drawVertices.count, 9u);
    EXPECT_EQ(drawMesh(*e, surface, 0, 0, 0, false).vertices, 6u);
    EXPECT_EQ(sizeQueries, 0);

    glExtensions.glActiveTextureARB(GL_TEXTURE1_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glExtensions.glActiveTextureARB(GL_TEXTURE0_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    invalidateRenderStateCache();
    drawMesh(*e, surface, 0, 0, 0, false);
    glExtensions.glActiveTextureARB = realActiveTexture;
    glExtensions.glGetBufferParameterivARB = realGetBufferParameter;
    EXPECT_EQ(envModeOf(1), GL_MODULATE);
    EXPECT_EQ(envModeOf(0), GL_MODULATE);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GL_TEXTURE0_ARB);
}

// Six frames of a rectangle from x = -1 to an edge that moves unevenly from frame to frame,
// so that each pair of frames blends to an edge of its own.
constexpr float FRAME_EDGES[6] = {-0.9f, -0.85f, -0.7f, -0.45f, -0.1f, 0.35f};

TEST_F(MeshRenderer, FrameChoiceAndBlendPlaceTheEdge) {
    for (float edge : FRAME_EDGES)
        addCornerFrame(surface, rectangleCorners(-1, -1, edge, 1), WHITE);
    struct Case {
        const char* what;
        int32_t a, b;
        float blend;
        bool animate;
        float edge; // where the drawn edge must lie
    } cases[] = {
        {"75 % of frame 2, 25 % of frame 4", 2, 4, 0.25f, false, -0.55f},
        {"frames 2 to 5 at 0.5: frames 3 and 4", 2, 5, 0.5f, true, -0.275f},
        {"blend 1.5 animates as 0.5", 2, 5, 1.5f, true, -0.275f},
        {"blend -0.5 animates as 0.5", 2, 5, -0.5f, true, -0.275f},
        {"frames 5 down to 2 at 0.5", 5, 2, 0.5f, true, -0.275f},
        {"frame 100 is the last", 0, 100, 0, false, 0.35f},
        {"frame -3 is the first", 0, -3, 0, false, -0.9f},
        {"no number as blend: frame b alone", 1, 3, NAN, false, -0.45f},
        {"no number as animated blend: frame 0", 0, 5, NAN, true, -0.9f},
        {"infinite blend: frame b alone", 1, 3, INFINITY, false, -0.45f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startPixelView();
        const MeshDrawResult r = drawMesh(*e, surface, c.a, c.b, c.blend, c.animate);
        EXPECT_EQ(r.vertices, 6u);
        for (int px = 0; px < 64; ++px) {
            const float x = columnX(px);
            if (std::fabs(x - c.edge) < 0.01f) continue; // the pixel the edge runs through
            const int want = x < c.edge ? 255 : 0;
            EXPECT_TRUE(pixelNear(readPixel(px, 32), want, want, want, 0)) << "column " << px;
        }
    }
}

TEST_F(MeshRenderer, TextureOffsetSwapsATwoColourTexture) {
    // A 2 x 1 texture, red then blue, nearest and repeating; u runs 0..1 over the view.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t texels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    invalidateRenderStateCache();
    const uint32_t names[1] = {texture};
    addCornerFrame(surface, rectangleCorners(-1, -1, 1, 1), WHITE);
    addCornerFrame(surface, rectangleCorners(-1, -1, 1, 1), WHITE);
    struct Case {
        float offset;
        int32_t frameB;
        float blend;
        bool swapped;
    } cases[] = {{0, 0, 0, false}, {0.5f, 0, 0, true}, {0.5f, 1, 0.5f, true}, {1.0f, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        startPixelView();
        bindSpriteTexture(*g, 0, -1, 0, names, 1);
        setTextureOffset(*e, c.offset, 0);
        drawMesh(*e, surface, 0, c.frameB, c.blend, false, names, 1);
        const int left = c.swapped ? 2 : 0, right = c.swapped ? 0 : 2;
        const Pixel l = readPixel(8, 32), r = readPixel(56, 32);
        EXPECT_EQ(left == 0 ? l.r : l.b, 255);
        EXPECT_EQ(right == 0 ? r.r : r.b, 255);
    }
    setTextureOffset(*e, 0, 0);
    bindSpriteTexture(*g, -1, -1, 0);
    deleteTextures(1, &texture);
}

TEST_F(MeshRenderer, BufferObjectsAndClientArraysGiveEqualImages) {
    // Coloured frames drawn plain from the static buffer (frame 0), plain streamed (frame 1)
    // and blended.
    addCornerFrame(surface, rectangleCorners(-0.8f, -0.6f, 0.2f, 0.7f), 0x2080F0);
    addCornerFrame(surface, rectangleCorners(-0.3f, -0.9f, 0.9f, 0.1f), 0x2080F0);
    struct Case {
        int32_t frameB;
        float blend;
        MeshDrawPath path;
    } cases[] = {
        {0, 0, MeshDrawPath::PLAIN}, {1, 0, MeshDrawPath::PLAIN}, {1, 0.3f, MeshDrawPath::GENERAL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameB + c.blend);
        startPixelView();
        EXPECT_EQ(drawMesh(*e, surface, 0, c.frameB, c.blend, false).path, c.path);
        const std::vector<uint8_t> buffered = readPixelView();
        startPixelView();
        withoutBuffers();
        EXPECT_EQ(drawMesh(*e, surface, 0, c.frameB, c.blend, false).vertices, 6u);
        restoreBuffers();
        EXPECT_EQ(readPixelView(), buffered);
        EXPECT_TRUE(pixelNear(readPixel(32, 32), 0xF0, 0x80, 0x20, 0));
    }
    EXPECT_NE(surface.staticVbo, 0u);
    EXPECT_NE(surface.streamVbo, 0u);
}

TEST_F(MeshRenderer, SmallerSecondFrameDrawsOnlyWhatItHolds) {
    // Frame 0 a square of two triangles, frame 1 one triangle: the draw buffer holds six
    // corners, frame 1 three. Every path reads and draws three.
    addCornerFrame(surface, rectangleCorners(-0.5f, -0.5f, 0.5f, 0.5f), WHITE);
    addCornerFrame(surface, {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}}, WHITE);
    ASSERT_EQ(surface.drawVertices.count, 6u);
    for (bool buffers : {true, false}) {
        SCOPED_TRACE(buffers);
        if (!buffers) withoutBuffers();
        struct Case {
            int32_t a, b;
            float blend;
        } cases[] = {{1, 1, 0}, {0, 1, 0.5f}, {1, 0, 0.5f}};
        for (const Case& c : cases) {
            startPixelView();
            const MeshDrawResult r = drawMesh(*e, surface, c.a, c.b, c.blend, false);
            EXPECT_EQ(r.vertices, 3u);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        // The plain draw of frame 1: its triangle alone, the upper-left half.
        EXPECT_EQ(drawMesh(*e, surface, 1, 1, 0, false).vertices, 3u);
        EXPECT_TRUE(pixelNear(readPixel(4, 60), 255, 255, 255, 0));
        if (!buffers) restoreBuffers();
    }
}

TEST_F(MeshRenderer, ObjectSlotsDrawTheirSurfacesWithTheirOwnTextures) {
    // Two surfaces, the left half with the slot's texture 0 (red), the right with 1 (blue).
    GLuint textures[2] = {0, 0};
    glGenTextures(2, textures);
    const uint8_t texels[2][4] = {{255, 0, 0, 255}, {0, 0, 255, 255}};
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
    invalidateRenderStateCache();
    ObjectSlot& slot = e->slots[7];
    ASSERT_TRUE(resizeMeshArray(slot.surfaces, 2));
    addCornerFrame(slot.surfaces[0], rectangleCorners(-1, -1, 0, 1), WHITE);
    addCornerFrame(slot.surfaces[1], rectangleCorners(0, -1, 1, 1), WHITE);
    slot.surfaces[0].textureLayer0 = 0;
    slot.surfaces[1].textureLayer0 = 1;
    slot.surfaces[0].textureLayer1 = slot.surfaces[1].textureLayer1 = -1;
    for (GLuint t : textures)
        ASSERT_TRUE(slot.textureNames.push(t));
    slot.perSurfaceTextures = 1;
    drawObject(*e, 7, 0, 0, 0, false);
    EXPECT_TRUE(pixelNear(readPixel(16, 32), 255, 0, 0, 0));
    EXPECT_TRUE(pixelNear(readPixel(48, 32), 0, 0, 255, 0));

    // Without per-surface textures: surface 0 alone, with the caller's binding (none).
    startPixelView();
    slot.perSurfaceTextures = 0;
    bindSpriteTexture(*g, -1, -1, 0);
    drawObject(*e, 7, 0, 0, 0, false);
    EXPECT_TRUE(pixelNear(readPixel(16, 32), 255, 255, 255, 0));
    EXPECT_TRUE(pixelNear(readPixel(48, 32), 0, 0, 0, 0));
    drawObject(*e, 4096, 0, 0, 0, false); // no such slot: nothing
    drawObject(*e, -1, 0, 0, 0, false);
    resetObjectSlot(slot, true); // deletes the slot's textures
}

TEST_F(MeshRenderer, CulledSurfaceDrawsNothing) {
    addCornerFrame(surface, rectangleCorners(-1, -1, 1, 1), WHITE, 0.5f);
    // The sphere at the origin, radius 0.5 scaled by 2, against the plane x >= d: inside
    // while it reaches the plane.
    setScaleCommand(*e, 2, 2, 2);
    e->frustumPlanes[PLANE_LEFT] = {1, 0, 0, -0.9f};
    EXPECT_EQ(drawMesh(*e, surface, 0, 0, 0, false).path, MeshDrawPath::PLAIN);
    startPixelView();
    e->frustumPlanes[PLANE_LEFT] = {1, 0, 0, -1.1f};
    EXPECT_EQ(drawMesh(*e, surface, 0, 0, 0, false).path, MeshDrawPath::CULLED);
    EXPECT_TRUE(pixelNear(readPixel(32, 32), 0, 0, 0, 0));
    setScaleCommand(*e, 1, 1, 1);
}

TEST_F(MeshRenderer, CelRampTextureSizes) {
    struct Case {
        const char* what;
        uint32_t paletteEntries;
        int32_t rampLength; // 0: the default ramp
        int width, height;
    } cases[] = {
        {"3 entries, default ramp", 3, 0, 64, 4},  {"1 entry", 1, 0, 64, 1},
        {"no entries: one grey row", 0, 0, 64, 1}, {"20 ramp bytes", 5, 20, 128, 8},
        {"200 ramp bytes", 5, 200, 512, 8},        {"100000 entries", 100000, 0, 64, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshObjectX s;
        for (uint32_t i = 0; i < c.paletteEntries; ++i)
            ASSERT_TRUE(s.palette.push(i == 1 ? MESH_GROUP_STRIP : 0x102040u + i));
        initCelRamp(true);
        if (c.rampLength > 0) {
            std::vector<uint8_t> ramp(static_cast<size_t>(c.rampLength), 200);
            setCelRamp(*e, ramp.data(), c.rampLength);
        }
        createCelRampTexture(s, false);
        ASSERT_NE(s.celRampTexture, 0u);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_FLOAT_EQ(s.celRampRowScale, 1.0f / static_cast<float>(c.height));
        std::vector<uint8_t> texels(static_cast<size_t>(w) * h * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        const uint8_t r0 = c.rampLength > 0 ? 200 : DEFAULT_CEL_RAMP[0];
        if (c.paletteEntries == 0) {
            EXPECT_EQ(texels[0], r0); // grey: red = green = blue = ramp
            EXPECT_EQ(texels[2], r0);
        } else {
            // Row 0, column 0: entry 0 (red 0x40, green 0x20, blue 0x10) scaled by the ramp.
            EXPECT_EQ(texels[0], 0x40 * r0 / 255);
            EXPECT_EQ(texels[1], 0x20 * r0 / 255);
            EXPECT_EQ(texels[2], 0x10 * r0 / 255);
            // The last row repeats entry 0 past the palette, or is its own entry.
            const size_t last = (static_cast<size_t>(h) - 1) * w * 4;
            const uint32_t lastEntry =
                static_cast<uint32_t>(h) - 1 < c.paletteEntries ? static_cast<uint32_t>(h) - 1 : 0;
            const uint32_t colour = lastEntry == 1 ? 0 : 0x102040u + lastEntry;
            if (lastEntry != 1) {
                EXPECT_EQ(texels[last + 2], ((colour >> 16) & 0xFF) * r0 / 255);
            }
        }
        if (c.paletteEntries > 1 && h > 1) {
            // Row 1 is the strip marker: grey.
            const size_t row1 = static_cast<size_t>(w) * 4;
            EXPECT_EQ(texels[row1], r0);
            EXPECT_EQ(texels[row1 + 1], r0);
            EXPECT_EQ(texels[row1 + 2], r0);
        }
        deleteTextures(1, &s.celRampTexture);
        s.celRampTexture = 0;
    }
}

TEST_F(MeshRenderer, SetCelRampDropsEveryRampTexture) {
    ObjectSlot& slot = e->slots[4095];
    ASSERT_TRUE(resizeMeshArray(slot.surfaces, 1));
    createCelRampTexture(slot.surfaces[0], false);
    ASSERT_NE(slot.surfaces[0].celRampTexture, 0u);
    setCelRamp(*e, nullptr, 0);
    EXPECT_EQ(slot.surfaces[0].celRampTexture, 0u);
    ASSERT_EQ(celRamp.count, 1u);
    EXPECT_EQ(celRamp[0], 255);
}

// A strip of a rectangle across the view, lit by a far light 60 degrees off the view axis:
// the ramp column coordinate sweeps the clamp range from left to right.
class CelShading : public MeshRenderer {
  protected:
    void SetUp() override {
        MeshRenderer::SetUp();
        if (IsSkipped()) return;
        std::vector<Vec3> corners;
        for (int k = 0; k < 16; ++k) {
            const float x0 = -1.0f + k / 8.0f, x1 = x0 + 1.0f / 8.0f;
            for (const Vec3& p : rectangleCorners(x0, -0.25f, x1, 0.25f))
                corners.push_back(p);
        }
        addCornerFrame(surface, corners, WHITE);
        computeMeshNormals(surface, true, false, false);
        const float nz = surface.frames[0].triangleVertices[0].normal.z;
        e->effectOn = 1;
        e->effectKind = 2;
        e->effectLight[0] = 866.0f;
        e->effectLight[1] = 0;
        e->effectLight[2] = -500.0f * (nz > 0 ? 1.0f : -1.0f);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            e->effectOn = 0;
            setCullMode(*e, 0);
        }
        MeshRenderer::TearDown();
    }
    std::vector<int> scanline() {
        std::vector<int> out;
        for (int px = 0; px < 64; ++px)
            out.push_back(readPixel(px, 32).r);
        return out;
    }
};

TEST_F(CelShading, ShowsTheFourLevelsOfTheDefaultRamp) {
    drawMesh(*e, surface, 0, 0, 0, false);
    const std::vector<int> line = scanline();
    // Every pixel lies on or between the ramp's levels, in order from left to right, and
    // each level shows.
    for (size_t i = 1; i < line.size(); ++i)
        EXPECT_GE(line[i], line[i - 1] - 1) << "column " << i;
    for (int level : {100, 160, 207, 255}) {
        bool seen = false;
        for (int v : line)
            seen = seen || std::abs(v - level) <= 2;
        EXPECT_TRUE(seen) << level;
    }
}

TEST_F(CelShading, BgraAndRgbaUploadsGiveEqualImages) {
    g->bgraSupported = 1;
    drawMesh(*e, surface, 0, 0, 0, false);
    const std::vector<uint8_t> bgra = readPixelView();
    deleteTextures(1, &surface.celRampTexture);
    surface.celRampTexture = 0;
    g->bgraSupported = 0;
    startPixelView();
    drawMesh(*e, surface, 0, 0, 0, false);
    EXPECT_EQ(readPixelView(), bgra);
}

TEST_F(CelShading, OutlineOnlyWithCullingWithinHalfTheRadiusAndAScale) {
    // A turned cube on grey: the outline is a black shell around it.
    MeshObjectX& cube = other;
    addCornerFrame(cube, cubeCorners(0.4f), WHITE, 0.7f);
    e->cameraEye[2] = 50.0f; // offset fovFactor * 50 * 0.003: 0.15 at 1, below half the radius
    addRotationCommand(*e, 30, 1, 0, 0);
    addRotationCommand(*e, 30, 0, 1, 0);
    struct Case {
        int32_t cullMode;
        float scale; // of the transform (dropping the turns), -1 to keep it
        float fovFactor;
        bool outline;
    } cases[] = {
        {1, -1, 1, true},  {-1, -1, 1, true},
        {0, -1, 1, false}, {1, -1, 100, false}, // offset 15: beyond half the radius
        {1, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cullMode);
        if (c.scale >= 0) setScaleCommand(*e, c.scale, c.scale, c.scale);
        e->fovFactor = c.fovFactor;
        startPixelView();
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        setCullMode(*e, c.cullMode);
        const MeshDrawResult r = drawMesh(*e, cube, 0, 0, 0, false);
        EXPECT_EQ(r.outline, c.outline ? 1 : 0);
        EXPECT_EQ(e->cullMode, c.cullMode);
        int black = 0;
        const std::vector<uint8_t> picture = readPixelView();
        for (size_t i = 0; i < picture.size(); i += 4)
            black += picture[i] < 20 && picture[i + 1] < 20 && picture[i + 2] < 20;
        if (c.outline)
            EXPECT_GT(black, 20);
        else
            EXPECT_EQ(black, 0);
    }
    glClearColor(0, 0, 0, 1);
    e->fovFactor = 0;
    e->cameraEye[2] = 0;
    popTransformCommand(*e);
}

TEST_F(MeshRenderer, FlatDot3NormalMapGivesFullColour) {
    // Colour map (200, 100, 50) on unit 1, a flat tangent-space normal map on unit 0, the
    // light straight along the normal.
    GLuint textures[2] = {0, 0};
    glGenTextures(2, textures);
    const uint8_t colourTexel[4] = {200, 100, 50, 255}, normalTexel[4] = {128, 128, 255, 255};
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     i == 0 ? colourTexel : normalTexel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
    invalidateRenderStateCache();
    addCornerFrame(surface, rectangleCorners(-1, -1, 1, 1), WHITE);
    computeMeshNormals(surface, true, true, true);
    const float nz = surface.frames[0].triangleVertices[0].normal.z;
    e->effectOn = 1;
    e->effectKind = 1;
    e->effectLight[2] = nz > 0 ? 1000.0f : -1000.0f;
    const uint32_t names[2] = {textures[0], textures[1]};
    bindSpriteTexture(*g, 0, 1, 0, names, 2);
    EXPECT_EQ(drawMesh(*e, surface, 0, 0, 0, false, names, 2).path, MeshDrawPath::GENERAL);
    EXPECT_TRUE(pixelNear(readPixel(32, 32), 200, 100, 50, 4));
    // The combiner of unit 0 goes back to modulating when the draw ends.
    EXPECT_EQ(envModeOf(0), GL_MODULATE);
    EXPECT_EQ(envModeOf(1), GL_MODULATE);
    e->effectOn = 0;
    bindSpriteTexture(*g, -1, -1, 0);
    deleteTextures(2, textures);
}

TEST(MeshRendererInverse, GaussJordanOrTheMatrixItself) {
    // A translated, scaled, turned matrix times its inverse is the identity; a singular one
    // stands for itself.
    const float m[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
    float inverse[16], product[16];
    invertForEffects(m, inverse);
    multiplyMatrices(product, m, inverse);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6f) << i;
    const float singular[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    invertForEffects(singular, inverse);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(inverse[i], singular[i]);
}

} // namespace
} // namespace tdl
