// Tests of the 3D commands on a real context: the argument conversions, the command state
// (cull mode around billboards, texture pair and samplers), the matrix, face and ramp arrays,
// slot numbers outside the table, projection both ways, and one scene driven by commands
// alone, checked by its pixels and by a picking ray.
#include "engine3d/commands3d.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine3d/engine3d_fixture_testlib.h"
#include "engine3d/lumora3d.h"
#include "engine3d/mesh_renderer.h"
#include "engine3d/mesh_scenes_testlib.h"
#include "engine3d/object_build.h"
#include "engine3d/stencil_shadows.h"
#include "graphics/fonts.h"
#include "graphics/gl_extensions.h"
#include "graphics/image_buffer.h"
#include "graphics/sprite_store.h"
#include "graphics/text_drawing.h"
#include "platform/gl.h"
#include "runtime/fatal_path_testlib.h"
#include "testing/scratch_folder.h"

namespace tdl {
namespace {

using testing::addCornerFrame;
using testing::Pixel;
using testing::pixelNear;
using testing::readPixel;
using testing::ScratchFolder;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t WIDE_SPRITE = 40000; // above the 16-bit range the ids once went through
// The window centre in GL's bottom-up rows.
constexpr int CENTRE_X = 320;
constexpr int CENTRE_Y = 240;

int32_t debugModeForTests = 0;

class Commands3D : public testing::Engine3DExtensionsTest {
  protected:
    void SetUp() override {
        Engine3DExtensionsTest::SetUp();
        if (IsSkipped()) return;
        savedGraphics = graphicsEngine;
        savedHook = engine3DDebugModeHook;
        graphicsEngine = g.get();
        engine3D = e.get();
        debugModeForTests = 0;
        engine3DDebugModeHook = [] { return debugModeForTests; };
        init3DCommandGlobals();
        initCelRamp(true);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            deleteSprite(*g, WIDE_SPRITE);
            initCelRamp(false);
            engine3D = nullptr;
            graphicsEngine = savedGraphics;
            engine3DDebugModeHook = savedHook;
            debugModeForTests = 0;
        }
        Engine3DExtensionsTest::TearDown();
    }
    ObjectSlot& slot(int32_t n) { return e->slots[static_cast<uint32_t>(n)]; }
    // A 3D frame of the whole 640 x 480 window looking from (0, 0, 10) at the origin.
    void startScene() {
        start3DCommand(1, 100, 60);
        setCameraCommand(0, 0, 10, 0, 0, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Sprite `id` of one colour, 64 x 64 pixels: its texture holds nothing else.
    void makeSprite(int32_t id, uint8_t r, uint8_t gr, uint8_t b) {
        ImageBuffer image;
        ASSERT_TRUE(resizeImageBuffer(image, 64, 64));
        for (int i = 0; i < 64 * 64; ++i) {
            uint8_t* p = image.pixels + i * 4;
            p[0] = r;
            p[1] = gr;
            p[2] = b;
            p[3] = 255;
        }
        ASSERT_TRUE(createSpriteFromImage(*g, id, image, false));
    }
    // A one-strip object of the given corners, built by the commands (their vertex lines to
    // standard output are taken away).
    void buildStrip(int32_t n, const std::vector<Vec3>& corners, int32_t colour) {
        ::testing::internal::CaptureStdout();
        beginObjectCommand(n);
        setBuildNormalCommand(0, 0, 1);
        float u = 0;
        for (const Vec3& p : corners) {
            addBuildVertexCommand(p.x, p.y, p.z, u, 0.25, colour);
            u += 0.5f;
        }
        endObjectCommand();
        ::testing::internal::GetCapturedStdout();
    }
    OpenGLLumora* savedGraphics = nullptr;
    int32_t (*savedHook)() = nullptr;
};

// ---- Argument conversions

TEST_F(Commands3D, ArgumentConversions) {
    // Cull mode: the sign of the value, remembered for billboards.
    struct CullCase {
        int32_t value;
        int8_t mode;
    } culls[] = {{7, 1}, {1, 1}, {0, 0}, {-1, -1}, {INT_MIN, -1}, {INT_MAX, 1}};
    for (const CullCase& c : culls) {
        setCullModeCommand(c.value);
        EXPECT_EQ(e->cullMode, c.mode) << c.value;
        EXPECT_EQ(rememberedCullMode, c.mode) << c.value;
    }

    // Normal smoothing: the remainder by 3 with the sign of the value.
    struct SmoothingCase {
        int32_t mode;
        int32_t smoothing;
    } smoothings[] = {{2, 2}, {3, 0}, {5, 2}, {-4, -1}, {-2, -2}, {INT_MIN, -2}};
    for (const SmoothingCase& c : smoothings) {
        setNormalSmoothing(c.mode);
        EXPECT_EQ(e->smoothing, c.smoothing) << c.mode;
    }

    // Line widths and point sizes: truncated, then 1..512. NaN and values outside int32
    // truncate to INT32_MIN, as the x86 conversion did, and so give 1.
    struct SizeCase {
        double size;
        float clamped;
    } sizes[] = {{0, 1},  {1000, 512}, {512.9, 512}, {2.9, 2},
                 {-5, 1}, {NaN, 1},    {3e9, 1},     {-1e300, 1}};
    for (const SizeCase& c : sizes)
        EXPECT_EQ(clampMarkSize(c.size), c.clamped) << c.size;

    // Cel ramp entries: value * 255 truncated, the low 8 bits; NaN saturates to a multiple of
    // 256 and gives 0.
    struct RampCase {
        double value;
        uint8_t byte;
    } ramps[] = {{0, 0}, {0.5, 127}, {1, 255}, {2, 254}, {-1, 1}, {NaN, 0}, {1e300, 0}};
    for (const RampCase& c : ramps)
        EXPECT_EQ(celRampByte(c.value), c.byte) << c.value;

    // Sphere mapping and the depth test are flags; fog colour and kind are truncated.
    setSphereMapping(-9);
    EXPECT_EQ(e->sphereMapping, 1);
    setSphereMapping(0);
    EXPECT_EQ(e->sphereMapping, 0);
    setDepthTestCommand(3);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    setDepthTestCommand(0);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    setFogCommand(255.9, 1.7, 0.5, 0);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    GLint fogMode = 0;
    glGetIntegerv(GL_FOG_MODE, &fogMode);
    EXPECT_EQ(fogMode, GL_EXP);
    float fogColour[4] = {};
    glGetFloatv(GL_FOG_COLOR, fogColour);
    EXPECT_FLOAT_EQ(fogColour[0], 1.0f);
    setFogCommand(-1.5, 0, 0, 0); // truncates to -1: fog off
    EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(Commands3D, CelRampCommandFillsTheRamp) {
    DoubleArray values;
    const double list[] = {0, 0.5, 1, 2};
    dimDoubleArrayFromList(values, 4, list);
    setCelRampCommand(values);
    ASSERT_EQ(celRamp.count, 4u);
    const uint8_t want[] = {0, 127, 255, 254};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(celRamp[i], want[i]) << i;
}

TEST_F(Commands3D, EmptyCelRampEndsTheRun) {
    EXPECT_EXIT(
        {
            joinStdoutToStderr();
            DoubleArray empty;
            setCelRampCommand(empty);
            std::exit(3); // the run went on
        },
        ::testing::ExitedWithCode(0), "bounds: \\[   0\\]\naccess: \\[   0\\]\nerror: 9\n");
}

TEST_F(Commands3D, BillboardIsDrawnFacingTheViewerAndRestoresTheCullMode) {
    makeSprite(WIDE_SPRITE, 255, 0, 0);
    startScene();
    setCullModeCommand(7);
    // With clockwise fronts the counter-clockwise quad would be culled: drawn here anyway.
    drawBillboardCommand(WIDE_SPRITE, 0, -2, 0, 0.125);
    EXPECT_EQ(e->cullMode, 1);
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CW);
    EXPECT_TRUE(pixelNear(readPixel(CENTRE_X, CENTRE_Y), 255, 0, 0, 2));

    // The quad itself is culled under mode 1, so the command's switch is what drew it.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawSpriteBillboard(*g, WIDE_SPRITE, 0, -2, 0, 0.125);
    EXPECT_TRUE(pixelNear(readPixel(CENTRE_X, CENTRE_Y), 0, 0, 0, 2));

    // A negative sprite draws nothing and leaves the mode alone.
    setCullModeCommand(0);
    drawBillboardCommand(-1, 0, -2, 0, 0.125);
    EXPECT_TRUE(pixelNear(readPixel(CENTRE_X, CENTRE_Y), 0, 0, 0, 2));
    drawBillboardCommand(WIDE_SPRITE, 0, -2, 0, 0.125);
    EXPECT_EQ(e->cullMode, 0);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    end3DCommand();
}

TEST_F(Commands3D, Text3DIsDrawnInTheCurrentFont) {
    const int32_t savedFont = currentFont;
    installBuiltInFont(*g, 2);
    startScene();
    currentFont = 2;
    g->textVertices.count = 0;
    drawText3DCommand(StringValue("ab"), 0, 0, 0, 0.05, 1);
    EXPECT_EQ(g->textVertices.count, 8u); // a quad per character
    // The glyphs land around the window centre.
    std::vector<uint8_t> block(80 * 80 * 4);
    glReadPixels(CENTRE_X - 40, CENTRE_Y - 40, 80, 80, GL_RGBA, GL_UNSIGNED_BYTE, block.data());
    int lit = 0;
    for (size_t i = 0; i < block.size(); i += 4)
        lit += block[i] > 100 ? 1 : 0;
    EXPECT_GT(lit, 20);
    end3DCommand();
    deleteSprite(*g, FONT_SPRITE_BASE + 2);
    currentFont = savedFont;
}

TEST_F(Commands3D, FrameStartResetsTheCommandState) {
    setCullModeCommand(-5);
    set3DTextures(3, 4);
    e->lightMask = 5;
    e->effectOn = 1;
    start3DCommand(1, 100, 45);
    EXPECT_EQ(rememberedCullMode, 0);
    EXPECT_EQ(e->cullMode, 0);
    EXPECT_EQ(e->lightMask, 0);
    EXPECT_EQ(e->effectOn, 0);
    EXPECT_EQ(current3DTexture1, -1);
    EXPECT_EQ(current3DTexture2, -1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    end3DCommand();

    // The texture mode lasts until the frame's 2D reset.
    set3DTextureMode(1);
    EXPECT_EQ(texture3DMode, 1);
    init3DCommandGlobals();
    EXPECT_EQ(texture3DMode, 0);
}

TEST_F(Commands3D, SamplersAreSetOnlyWithACurrentShader) {
    if (!glExtensions.glGetUniformLocationARB || !glExtensions.glUniform1iARB)
        GTEST_SKIP() << "driver without shader objects";
    ScratchFolder folder;
    const std::string vertex =
        folder.write("s.vert", "#version 110\nvoid main() { gl_Position = ftransform(); }\n");
    const std::string fragment = folder.write(
        "s.frag", "#version 110\nuniform sampler2D TextureID1;\nuniform sampler2D TextureID2;\n"
                  "uniform float level;\n"
                  "void main() { gl_FragColor = texture2D(TextureID1, vec2(0.0)) + "
                  "texture2D(TextureID2, vec2(0.0)) + vec4(level); }\n");
    ASSERT_EQ(loadShaderCommand(3, StringValue(vertex.c_str()), StringValue(fragment.c_str())), 1);
    EXPECT_EQ(loadShaderCommand(3, StringValue("missing.vert"), StringValue("missing.frag")), 0);
    ASSERT_EQ(loadShaderCommand(3, StringValue(vertex.c_str()), StringValue(fragment.c_str())), 1);
    const uint32_t program = e->shaderSlots[3].program;
    const auto getUniform =
        reinterpret_cast<PFNGLGETUNIFORMIVARBPROC>(lookupGlFunction("glGetUniformivARB"));
    const auto sampler = [program, getUniform](const char* name) {
        GLint value = -1;
        getUniform(program, glExtensions.glGetUniformLocationARB(program, name), &value);
        return value;
    };
    const auto setSamplers = [program](GLint a, GLint b) {
        glExtensions.glUseProgramObjectARB(program);
        glExtensions.glUniform1iARB(glExtensions.glGetUniformLocationARB(program, "TextureID1"), a);
        glExtensions.glUniform1iARB(glExtensions.glGetUniformLocationARB(program, "TextureID2"), b);
    };

    // Without a current shader nothing is set.
    setSamplers(5, 6);
    useShaderCommand(-1);
    set3DTextures(-1, -1);
    start3DCommand(1, 100, 45);
    EXPECT_EQ(sampler("TextureID1"), 5);
    EXPECT_EQ(sampler("TextureID2"), 6);

    for (int pass = 0; pass < 2; ++pass) {
        setSamplers(5, 6);
        useShaderCommand(3);
        if (pass == 0)
            set3DTextures(-1, -1);
        else
            start3DCommand(1, 100, 45);
        EXPECT_EQ(sampler("TextureID1"), 0) << pass;
        EXPECT_EQ(sampler("TextureID2"), 1) << pass;
    }
    // A float uniform of the current program, the value as f32.
    setShaderFloatCommand(StringValue("level"), 0.25);
    float level = -1;
    reinterpret_cast<PFNGLGETUNIFORMFVARBPROC>(lookupGlFunction("glGetUniformfvARB"))(
        program, glExtensions.glGetUniformLocationARB(program, "level"), &level);
    EXPECT_EQ(level, 0.25f);
    useShaderCommand(-1);
    EXPECT_EQ(e->currentShader, -1);
    end3DCommand();
}

TEST_F(Commands3D, LightMarksFollowTheDebugMode) {
    // A point light at the origin: its mark is drawn there in debug mode only.
    for (int32_t debug : {0, 1}) {
        debugModeForTests = debug;
        startScene();
        setLightCommand(0, 0xFFFFFF, 0, 0, 0, 0, 0, 1, 120);
        const Pixel p = readPixel(CENTRE_X, CENTRE_Y);
        if (debug != 0) {
            EXPECT_TRUE(pixelNear(p, 255, 200, 128, 3));
        } else {
            EXPECT_TRUE(pixelNear(p, 0, 0, 0, 0));
        }
        setLightCommand(0, 0, 0, 0, 0, 0, 0, 0, 0);
        end3DCommand();
    }
}

// ---- Matrices and projection

TEST_F(Commands3D, MatrixArraysAreSizedToSixteen) {
    setCameraCommand(1, 2, 3, 0, 0, 0);
    // A 4 x 4 array becomes one dimension of 16.
    DoubleArray square;
    dimDoubleArray(square, 4, 4, 0, 0);
    getCameraMatrix(square);
    EXPECT_EQ(square.dim0, 16);
    EXPECT_EQ(square.dim1, 0);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(arrayElement(square, i), static_cast<double>(e->camera[i])) << i;

    // One dimension of 16 keeps its block and is overwritten.
    DoubleArray line;
    dimDoubleArray(line, 16, 0, 0, 0);
    double* block = line.data;
    for (int32_t i = 0; i < 16; ++i)
        arrayElement(line, i) = -7;
    setTranslationCommand(4, 5, 6);
    getTransformMatrix(line);
    EXPECT_EQ(line.data, block);
    EXPECT_EQ(arrayElement(line, 12), 4.0);
    EXPECT_EQ(arrayElement(line, 13), 5.0);
    EXPECT_EQ(arrayElement(line, 14), 6.0);
    EXPECT_EQ(arrayElement(line, 0), 1.0);

    // Only a one-dimensional array of 16 is appended as a matrix.
    DoubleArray fifteen, sixteenByOne, sixteen;
    dimDoubleArray(fifteen, 15, 0, 0, 0);
    dimDoubleArray(sixteenByOne, 16, 1, 0, 0);
    dimDoubleArray(sixteen, 16, 0, 0, 0);
    for (int32_t i : {0, 5, 10, 15})
        arrayElement(sixteen, i) = 2; // scale by 2
    const int32_t level = e->currentLevel;
    multiplyTransformCommand(fifteen);
    multiplyTransformCommand(sixteenByOne);
    EXPECT_EQ(e->levels[level].matrixCount, 0);
    multiplyTransformCommand(sixteen);
    ASSERT_EQ(e->levels[level].matrixCount, 1);
    getTransformMatrix(line);
    EXPECT_EQ(arrayElement(line, 0), 2.0);

    // Push and pop move between levels; scale and rotation reach the level.
    pushTransformCommand();
    EXPECT_EQ(e->currentLevel, level + 1);
    setScaleCommand(3, 3, 3);
    addRotationCommand(90, 0, 0, 1);
    EXPECT_EQ(e->levels[level + 1].rotationCount, 1);
    EXPECT_FLOAT_EQ(e->levels[level + 1].scale[0], 3.0f);
    popTransformCommand();
    EXPECT_EQ(e->currentLevel, level);
}

TEST_F(Commands3D, WorldAndScreenPositionsRoundTrip) {
    startScene();
    // The origin lands on the window centre; a point above it on a row nearer the top.
    double sx = -1, sy = -1, sz = -1;
    worldToScreenCommand(0, 0, 0, sx, sy, sz);
    EXPECT_NEAR(sx, 320, 0.01);
    EXPECT_NEAR(sy, 240, 0.01);
    EXPECT_GT(sz, 0);
    EXPECT_LT(sz, 1);
    double ux = 0, uy = 0, uz = 0;
    worldToScreenCommand(0, 1, 0, ux, uy, uz);
    EXPECT_LT(uy, sy);

    // Window to world counts rows from 0 at the top (H - 1 - y), world to window from the
    // viewport's height (H - y): one row apart, so the row one above leads back.
    const double points[][3] = {{0, 0, 0}, {1.5, -2, 3}, {-3, 1, -20}};
    for (const auto& p : points) {
        double wx = 0, wy = 0, wz = 0;
        worldToScreenCommand(p[0], p[1], p[2], wx, wy, wz);
        double x = 99, y = 99, z = 99;
        screenToWorldCommand(wx, wy - 1, wz, x, y, z);
        EXPECT_NEAR(x, p[0], 0.01);
        EXPECT_NEAR(y, p[1], 0.01);
        EXPECT_NEAR(z, p[2], 0.05);
    }

    // A point in the eye's plane has clip w 0: the outputs keep their values.
    double kx = 7, ky = 8, kz = 9;
    worldToScreenCommand(3, 0, 10, kx, ky, kz);
    EXPECT_EQ(kx, 7);
    EXPECT_EQ(ky, 8);
    EXPECT_EQ(kz, 9);
    end3DCommand();
}

// ---- Objects

TEST_F(Commands3D, FreeSlotSearchGoesDownFromTheTop) {
    EXPECT_EQ(findFreeObjectSlot(), 4095);
    slot(4095).used = 1;
    EXPECT_EQ(findFreeObjectSlot(), 4094);
    for (int32_t n = 0; n < OBJECT_SLOT_COUNT; ++n)
        slot(n).used = 1;
    EXPECT_EQ(findFreeObjectSlot(), -1);
    slot(17).used = 0;
    EXPECT_EQ(findFreeObjectSlot(), 17);
    for (int32_t n = 0; n < OBJECT_SLOT_COUNT; ++n)
        slot(n).used = 0;
}

TEST_F(Commands3D, TrianglesAndFacesOfAnObject) {
    EXPECT_EQ(countObjectTriangles(9), 0);
    // One triangle built by the commands: v is stored negated.
    buildStrip(9, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0x123456);
    ASSERT_EQ(slot(9).used, 1);
    EXPECT_EQ(countObjectTriangles(9), 1);
    DoubleArray face;
    getObjectFace(9, 0, 0, face);
    ASSERT_EQ(face.dim0, 3);
    ASSERT_EQ(face.dim1, 9);
    const MeshFrame& frame = slot(9).surfaces[0].frames[0];
    for (int32_t corner = 0; corner < 3; ++corner) {
        const MeshVertex& v = frame.triangleVertices[static_cast<uint32_t>(corner)];
        const double want[9] = {v.position.x, v.position.y, v.position.z, v.u,       v.v,
                                0x123456,     v.normal.x,   v.normal.y,   v.normal.z};
        for (int32_t k = 0; k < 9; ++k)
            EXPECT_EQ(arrayElement(face, corner, k), want[k]) << corner << "," << k;
        EXPECT_EQ(arrayElement(face, corner, 4), -0.25);
    }

    // Two surfaces: frame 0 has 2 + 1 faces; only surface 0 has a frame 1 (1 face).
    ObjectSlot& s = slot(12);
    ASSERT_TRUE(resizeMeshArray(s.surfaces, 2));
    s.used = 1;
    addCornerFrame(s.surfaces[0], testing::rectangleCorners(0, 0, 1, 1), 0xFF);
    addCornerFrame(s.surfaces[0], {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}}, 0xFF);
    addCornerFrame(s.surfaces[1], {{7, 0, 0}, {8, 0, 0}, {7, 1, 0}}, 0xFF00);
    EXPECT_EQ(countObjectTriangles(12), 3);
    struct FaceCase {
        int32_t frame, face;
        double x; // the first corner's x; NaN: the array stays zero
    } cases[] = {
        {0, 2, 7},   {0, 1, 0},    {1, 0, 5},   {0, 3, NaN}, // face count: zero
        {1, 1, NaN}, {0, -1, NaN}, {2, 0, NaN}, {-1, 0, NaN}, {0, INT_MIN, NaN}, {INT_MAX, 0, NaN},
    };
    for (const FaceCase& c : cases) {
        getObjectFace(12, c.frame, c.face, face);
        ASSERT_EQ(face.count, 27);
        if (std::isnan(c.x)) {
            for (int32_t i = 0; i < 27; ++i)
                EXPECT_EQ(face.data[i], 0.0) << c.frame << "/" << c.face << " " << i;
        } else {
            EXPECT_EQ(arrayElement(face, 0, 0), c.x) << c.frame << "/" << c.face;
        }
    }

    // Reduced to its first triangle; scaled on every surface.
    reduceObjectCommand(12);
    EXPECT_EQ(countObjectTriangles(12), 2);
    scaleObjectCommand(12, 2, 2, 2);
    getObjectFace(12, 0, 1, face);
    EXPECT_EQ(arrayElement(face, 0, 0), 14.0);
    loadObjectCommand(StringValue(""), 12); // an empty name empties the slot
    EXPECT_EQ(slot(12).used, 0);
    EXPECT_EQ(countObjectTriangles(12), 0);
}

TEST_F(Commands3D, SlotsOutsideTheTableAreHarmless) {
    buildStrip(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0xFF);
    buildStrip(4095, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0xFF);
    ScratchFolder folder;
    const std::string saved = folder.at("saved.vxm");
    start3DCommand(1, 100, 45);
    for (int32_t n : {-1, 4096, INT_MIN, INT_MAX, -4096}) {
        SCOPED_TRACE(n);
        ::testing::internal::CaptureStdout();
        beginObjectCommand(n);
        addBuildVertexCommand(0, 0, 0, 0, 0, 0);
        endObjectCommand();
        ::testing::internal::GetCapturedStdout();
        reduceObjectCommand(n);
        scaleObjectCommand(n, 2, 2, 2);
        EXPECT_EQ(saveObjectCommand(StringValue(saved.c_str()), n), 1);
        loadObjectCommand(StringValue(saved.c_str()), n);
        drawObjectFrameCommand(n, 0);
        drawObjectBlendCommand(n, 0, 1, 0.5, 1);
        EXPECT_EQ(countObjectTriangles(n), 0);
        DoubleArray face;
        getObjectFace(n, 0, 0, face);
        EXPECT_EQ(face.count, 27);
        EXPECT_EQ(collideSphereCommand(n, 0, 100, 0, 0, 0), 0);
        EXPECT_EQ(collideBoxCommand(n, 0, 0, 0, 0, 100, 100, 100), 0);
        EXPECT_EQ(collideRayCommand(n, 0, 0, 0, 5, 0, 0, -1), 0.0);
    }
    EXPECT_FALSE(folder.has("saved.vxm"));
    EXPECT_EQ(slot(0).used, 1);
    EXPECT_EQ(slot(4095).used, 1);
    EXPECT_EQ(countObjectTriangles(0), 1);
    end3DCommand();
}

TEST_F(Commands3D, SavedObjectsLoadBackAndUnresolvedNamesLeaveTheSlotEmpty) {
    ScratchFolder folder;
    buildStrip(3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 0xFF);
    const std::string path = folder.at("quad.vxm");
    EXPECT_EQ(saveObjectCommand(StringValue(path.c_str()), 3), 1);
    ASSERT_TRUE(folder.has("quad.vxm"));
    loadObjectCommand(StringValue(path.c_str()), 4);
    EXPECT_EQ(slot(4).used, 1);
    EXPECT_EQ(countObjectTriangles(4), 2);
    loadObjectCommand(StringValue(folder.at("missing.vxm").c_str()), 4);
    EXPECT_EQ(slot(4).used, 0);
    EXPECT_EQ(slot(4).surfaces.count, 0u);
}

// ---- Collision tests and their marks

// The pixel under a world point, in GL's bottom-up rows.
Pixel pixelAtWorld(double x, double y, double z) {
    double sx = 0, sy = 0, sz = 0;
    worldToScreenCommand(x, y, z, sx, sy, sz);
    return readPixel(static_cast<int>(sx), static_cast<int>(480 - sy));
}

bool isGreen(Pixel p) {
    return p.g > 150 && p.r < 60 && p.b < 60;
}

TEST_F(Commands3D, CollisionCommandsAndTheirMarks) {
    // A square of two faces in the plane z = 2, seen from the side (camera on +x).
    ObjectSlot& s = slot(6);
    ASSERT_TRUE(resizeMeshArray(s.surfaces, 1));
    s.used = 1;
    addCornerFrame(s.surfaces[0], testing::rectangleCorners(-1, -1, 1, 1, 2), 0xFFFFFF);
    start3DCommand(1, 100, 60);
    setCameraCommand(10, 0, 0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Without debug mode nothing is drawn. The direction (0, 0, 2) is normalised: distance 4.
    EXPECT_FLOAT_EQ(collideRayCommand(6, 0, 0.5, -0.25, -2, 0, 0, 2), 4.0);
    const int32_t face = getCollisionFaceCommand();
    EXPECT_TRUE(face == 0 || face == 1) << face;
    EXPECT_TRUE(pixelNear(pixelAtWorld(0.5, -0.25, 0), 0, 0, 0, 0));

    // In debug mode the line ends at the hit: green up to z = 2, nothing beyond.
    debugModeForTests = 1;
    EXPECT_FLOAT_EQ(collideRayCommand(6, 0, 0, 0, -2, 0, 0, 2), 4.0);
    EXPECT_TRUE(isGreen(pixelAtWorld(0, 0, 1.5)));
    EXPECT_TRUE(isGreen(pixelAtWorld(0, 0, -1.5)));
    EXPECT_TRUE(pixelNear(pixelAtWorld(0, 0, 2.6), 0, 0, 0, 0));
    // A miss: red, 1000 long; the face is -1.
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(collideRayCommand(6, 0, 0, 3, -2, 0, 0, 2), 0.0);
    EXPECT_EQ(getCollisionFaceCommand(), -1);
    const Pixel red = pixelAtWorld(0, 3, 3);
    EXPECT_GT(red.r, 100);
    EXPECT_LT(red.g, 60);

    // Sphere and box: 1 on a hit, the marks red on a hit and green otherwise.
    struct Case {
        bool sphere;
        double x, y, z, size;
        int32_t hit;
    } cases[] = {
        {true, 0, 0, 2.5, 1, 1},  {true, 0, 0, 4, 1, 0},  {true, 0, 0, 2, 0.1, 1},
        {false, 0, 0, 2.5, 2, 1}, {false, 0, 0, 4, 2, 0}, {false, 0, 3, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.sphere ? "sphere" : "box") << " z " << c.z);
        glClear(GL_COLOR_BUFFER_BIT);
        const int32_t hit = c.sphere
                                ? collideSphereCommand(6, 0, c.size, c.x, c.y, c.z)
                                : collideBoxCommand(6, 0, c.x, c.y, c.z, c.size, c.size, c.size);
        EXPECT_EQ(hit, c.hit);
        // The top of the mark: the sphere's outline, the box's edge nearest the camera.
        const Pixel top = c.sphere ? pixelAtWorld(c.x, c.y + c.size, c.z)
                                   : pixelAtWorld(c.x + c.size / 2, c.y + c.size / 2, c.z);
        if (c.hit != 0) {
            EXPECT_GT(top.r, 100);
        } else {
            EXPECT_GT(top.g, 100);
        }
    }
    debugModeForTests = 0;

    // The point-in-box test takes the half sizes of the box at the current transform.
    setTranslationCommand(5, 0, 0);
    EXPECT_EQ(sphereInBoxCommand(5, 0, 0, 0.1, 1, 1, 1), 1);
    EXPECT_EQ(sphereInBoxCommand(5.8, 0, 0, 0.2, 1, 1, 1), 0);
    EXPECT_EQ(sphereInBoxCommand(5.6, 0, 0, 0.2, 1, 1, 1), 1);
    EXPECT_EQ(sphereInBoxCommand(5, 0, 0.8, 0.2, 1, 1, 2), 1);
    end3DCommand();
}

// ---- One scene, the way a game draws it

// The cube of half size 1 on the origin as a strip per triangle, wound clockwise from outside.
void buildCubeByCommands(int32_t n, int32_t colour) {
    const std::vector<Vec3> corners = testing::cubeCorners(1);
    ::testing::internal::CaptureStdout();
    beginObjectCommand(n);
    for (size_t i = 0; i < corners.size(); ++i) {
        if (i % 3 == 0 && i > 0) newStripCommand();
        addBuildVertexCommand(corners[i].x, corners[i].y, corners[i].z, 0, 0, colour);
    }
    endObjectCommand();
    ::testing::internal::GetCapturedStdout();
}

// A white textured floor square of one fan face at z = -1, x and y -6..6, as VXMA 1.1.
const char* const FLOOR_VXMA = "VXMA 1.1\n"
                               "4  0 0  1 0  1 1  0 1\n"
                               "1  255 255 255  4  0 0  3 3  2 2  1 1\n"
                               "1  4\n"
                               "-6 -6 -1  0 0 1\n"
                               " 6 -6 -1  0 0 1\n"
                               " 6  6 -1  0 0 1\n"
                               "-6  6 -1  0 0 1\n";

TEST_F(Commands3D, OneSceneDrivenByCommands) {
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    if (stencilBits == 0) GTEST_SKIP() << "no stencil buffer";
    g->stencilBits = stencilBits;
    const ShadowPassSetter savedSetter = setShadowPassHook;
    setShadowPassHook = applyShadowPass;
    ScratchFolder folder;
    const std::string floorFile = folder.write("floor.vxa", FLOOR_VXMA);
    makeSprite(WIDE_SPRITE, 0, 200, 0);

    const int32_t floor = findFreeObjectSlot();
    loadObjectCommand(StringValue(floorFile.c_str()), floor);
    ASSERT_EQ(slot(floor).used, 1);
    const int32_t cube = findFreeObjectSlot();
    ASSERT_EQ(cube, floor - 1);
    buildCubeByCommands(cube, 0x0000FF); // red
    ASSERT_EQ(countObjectTriangles(cube), 12);

    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    start3DCommand(1, 100, 60);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setCameraCommand(0, 0, 10, 0, 0, 0);
    setCullModeCommand(1);
    // A white light shining along -z lights every face that looks at the camera fully.
    setLightCommand(0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 180);
    set3DTextures(WIDE_SPRITE, -1);
    drawObjectFrameCommand(floor, 0);
    set3DTextures(-1, -1);
    drawObjectFrameCommand(cube, 0);
    // The shadow effect from up and to the right: the cube's shadow falls to its left.
    setLightCommand(-3, 0, 4, 0, 6, 0, 0, 0, 1);
    drawObjectFrameCommand(cube, 0);
    setLightCommand(-3, 0, 4, 0, 6, 0, 0, 0, 0); // closes the pass: shadows blended in

    const Pixel litFloor = pixelAtWorld(3, 3, -1);
    const Pixel shadow = pixelAtWorld(-2, 0, -1);
    const Pixel cubeFront = pixelAtWorld(0.3, 0.2, 1);
    // The floor shows its texture; the shadow blends black over it at one half.
    EXPECT_TRUE(pixelNear(litFloor, 0, 200, 0, 3));
    EXPECT_TRUE(pixelNear(shadow, 0, 100, 0, 3));
    // The cube is red, lit by the light (the ambient part is grey, the same on each channel).
    EXPECT_GT(cubeFront.r, 150);
    EXPECT_EQ(cubeFront.g, cubeFront.b);
    EXPECT_LT(cubeFront.g, 80);
    EXPECT_TRUE(pixelNear(pixelAtWorld(2.5, 0, -1), 0, 200, 0, 3)); // right of the cube: lit

    // Picking: the ray from the eye through the cube's pixel hits its front at distance 9,
    // and the face reported is the one under the pixel.
    double sx = 0, sy = 0, sz = 0;
    worldToScreenCommand(0.3, 0.2, 1, sx, sy, sz);
    double nx = 0, ny = 0, nz = 0, fx = 0, fy = 0, fz = 0;
    screenToWorldCommand(sx, sy - 1, 0, nx, ny, nz);
    screenToWorldCommand(sx, sy - 1, 1, fx, fy, fz);
    const double distance = collideRayCommand(cube, 0, nx, ny, nz, fx - nx, fy - ny, fz - nz);
    EXPECT_NEAR(distance,
                std::sqrt((nx - 0.3) * (nx - 0.3) + (ny - 0.2) * (ny - 0.2) + (nz - 1) * (nz - 1)),
                0.05);
    const int32_t face = getCollisionFaceCommand();
    ASSERT_GE(face, 0);
    DoubleArray corners;
    getObjectFace(cube, 0, face, corners);
    for (int32_t corner = 0; corner < 3; ++corner)
        EXPECT_EQ(arrayElement(corners, corner, 2), 1.0) << "corner " << corner << " off the front";
    // Its corners hold the point (barycentric weights all >= 0 in x, y).
    const double ax = arrayElement(corners, 0, 0), ay = arrayElement(corners, 0, 1);
    const double bx = arrayElement(corners, 1, 0), by = arrayElement(corners, 1, 1);
    const double cx = arrayElement(corners, 2, 0), cy = arrayElement(corners, 2, 1);
    const auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
        return (qx - px) * (ry - py) - (qy - py) * (rx - px);
    };
    const double d1 = side(ax, ay, bx, by, 0.3, 0.2), d2 = side(bx, by, cx, cy, 0.3, 0.2),
                 d3 = side(cx, cy, ax, ay, 0.3, 0.2);
    EXPECT_TRUE((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0));
    end3DCommand();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    setShadowPassHook = savedSetter;
}

} // namespace
} // namespace tdl
