// Tests of the transform stack, the camera, the projections and the 3D frame start. Matrices
// are compared exactly with ones worked out by hand in f32, or with GL's own glRotatef,
// glFrustum and glOrtho where the hand value would only restate the formula.
#include "engine3d/transform_stack.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine3d/engine3d_fixture_testlib.h"
#include "engine3d/lumora3d.h"
#include "graphics/orientation.h"
#include "graphics/render_state.h"

namespace tdl {
namespace {

using testing::Engine3DTest;
using testing::readGlMatrix;

using Matrix = std::vector<float>;

// Column-major identity: the result of an empty level, of level 0 after a pop there, and of the
// stack after setCamera or start3D.
const Matrix IDENTITY = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Sine and cosine of an angle in degrees as the stack takes them: f32 radians, double sin/cos.
float sinDeg(float degrees) {
    // The f32 product is rounded before it is widened, so these values match the stack's bit for
    // bit. That is what lets the hand-built matrices below be compared with EXPECT_EQ instead of a
    // tolerance.
    return float(std::sin(double(degrees * 0.017453292f)));
}
float cosDeg(float degrees) {
    return float(std::cos(double(degrees * 0.017453292f)));
}

// Column-major, so the offsets sit in elements 12..14, the fourth column.
Matrix translation(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}
Matrix scaling(float x, float y, float z) {
    return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
}
// Column 0 is where +x goes, (c, s), and column 1 is where +y goes, (-s, c). The expectations use
// c and s from these helpers rather than literal 0 and 1, so any rounding of the f32 angle is
// reproduced exactly.
Matrix rotationZ(float degrees) {
    const float s = sinDeg(degrees), c = cosDeg(degrees);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}
// Turns +y toward +z: column 1 is (0, c, s).
Matrix rotationX(float degrees) {
    const float s = sinDeg(degrees), c = cosDeg(degrees);
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}
// Turns +z toward +x: column 0 is (c, 0, -s) and column 2 is (s, 0, c).
Matrix rotationY(float degrees) {
    const float s = sinDeg(degrees), c = cosDeg(degrees);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}
// Returns a * b through the engine's own multiplyMatrices, output first. The MatrixProduct test
// pins that order, so every expectation built with product relies on it.
Matrix product(const Matrix& a, const Matrix& b) {
    Matrix out(16);
    multiplyMatrices(out.data(), a.data(), b.data());
    return out;
}

// The level's result is a cache that commands can leave stale. updateCurrentTransform must run
// first, or the copy could be an old matrix.
Matrix resultOf(Lumora3D& e) {
    updateCurrentTransform(e);
    const float* r = e.levels[e.currentLevel].result;
    return Matrix(r, r + 16);
}

// A vector copy makes EXPECT_EQ compare all 16 floats exactly and print both sides on failure.
Matrix asMatrix(const float* m) {
    return Matrix(m, m + 16);
}

// The first expectation keeps the offsets 1, 2, 3. The second scales them to 2*1, 3*2 and 4*3,
// which is 2, 6 and 12.
TEST(MatrixProduct, MultipliesColumnMajorMatricesWithTheRightFactorActingFirst) {
    // T * S moves a scaled point: translation column unchanged, scale on the diagonal.
    EXPECT_EQ(product(translation(1, 2, 3), scaling(2, 3, 4)),
              (Matrix{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}));
    // S * T scales the translation too.
    EXPECT_EQ(product(scaling(2, 3, 4), translation(1, 2, 3)),
              (Matrix{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1}));
}

// One table row: name labels failures, apply issues commands on a freshly reset level 0, and
// expected is the level's resulting matrix.
struct LevelCase {
    std::string name;
    std::function<void(Lumora3D&)> apply;
    Matrix expected;
};

TEST_F(Engine3DTest, LevelTransformsMatchHandBuiltProducts) {
    // m0 is a uniform scale by 2.
    const float m0[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // m1 is a translation by 1 along x.
    const float m1[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
    const std::vector<LevelCase> cases = {
        {"empty level is the identity", [](Lumora3D&) {}, IDENTITY},
        {"translation, rotation and scale are T * R * S",
         [](Lumora3D& e) {
             setTranslationCommand(e, 1, 2, 3);
             setScaleCommand(e, 2, 3, 4);
             // The rotation is added after the scale, yet the result is still T * R * S. So within
             // a level, adding a rotation does not change where the translation and scale sit in
             // the product.
             addRotationCommand(e, 90, 0, 0, 1);
         },
         Matrix{2 * cosDeg(90), 2 * sinDeg(90), 0, 0, -3 * sinDeg(90), 3 * cosDeg(90), 0, 0, 0, 0,
                4, 0, 1, 2, 3, 1}},
        {"the first rotation acts first",
         [](Lumora3D& e) {
             addRotationCommand(e, 90, 1, 0, 0);
             // Expected Rz * Rx: each new rotation goes on the left of the earlier ones, so the
             // first one added turns points first.
             addRotationCommand(e, 90, 0, 0, 1);
         },
         product(rotationZ(90), rotationX(90))},
        {"appended matrices in order, before the translation",
         [&](Lumora3D& e) {
             setTranslationCommand(e, 0, 0, 5);
             multiplyTransformCommand(e, m0);
             // Expected m0 * m1 * T. Traced on the origin: T moves it to z 5, m1 adds 1 to x, and
             // m0 doubles both, giving the offsets 2, 0, 10.
             multiplyTransformCommand(e, m1);
         },
         Matrix{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 0, 10, 1}},
        {"rotation about no axis is skipped",
         [](Lumora3D& e) { addRotationCommand(e, 45, 0, 0, 0); }, IDENTITY},
        {"rotation about a tiny axis is skipped",
         [](Lumora3D& e) { addRotationCommand(e, 45, 0, 0.0001f, 0); }, IDENTITY},
        {"a longer coordinate axis is that axis",
         [](Lumora3D& e) { addRotationCommand(e, 30, 0, 3, 0); }, rotationY(30)},
        {"a negative axis turns the other way",
         [](Lumora3D& e) { addRotationCommand(e, 30, 0, -1, 0); }, rotationY(-30)},
        {"translation after scale keeps the scale and drops rotations and matrices",
         [&](Lumora3D& e) {
             setScaleCommand(e, 2, 3, 4);
             addRotationCommand(e, 90, 0, 0, 1);
             multiplyTransformCommand(e, m1);
             // Setting a translation here clears the rotation and the appended matrix but keeps
             // the scale 2, 3, 4 set before it.
             setTranslationCommand(e, 1, 2, 3);
         },
         Matrix{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}},
        {"scale after translation keeps the translation",
         [](Lumora3D& e) {
             setTranslationCommand(e, 1, 2, 3);
             addRotationCommand(e, 90, 0, 0, 1);
             // Setting a scale after the translation drops the rotation but keeps the offsets 1,
             // 2, 3.
             setScaleCommand(e, 2, 2, 2);
         },
         Matrix{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}},
        {"the 16th rotation counts and the 17th is ignored",
         [](Lumora3D& e) {
             // Zero-degree turns about z still take rotation slots. After 15 of them the 90 degree
             // turn fills the 16th slot and the x turn is dropped. If zero-degree turns were
             // skipped, the x turn would show in the result.
             for (int i = 0; i < 15; ++i)
                 addRotationCommand(e, 0, 0, 0, 1);
             addRotationCommand(e, 90, 0, 0, 1);
             addRotationCommand(e, 90, 1, 0, 0);
         },
         rotationZ(90)},
        {"the 16th matrix counts and the 17th is ignored",
         [&](Lumora3D& e) {
             // Sixteen copies of m1 add up to x offset 16. Had the 17th, m0, counted, the offset
             // would have doubled to 32.
             for (int i = 0; i < 16; ++i)
                 multiplyTransformCommand(e, m1);
             multiplyTransformCommand(e, m0);
         },
         translation(16, 0, 0)},
    };
    for (const LevelCase& c : cases) {
        popTransformCommand(*e); // level 0 back to the identity
        c.apply(*e);
        EXPECT_EQ(resultOf(*e), c.expected) << c.name;
        // After resultOf the level is marked valid, which shows the recomputed result was stored
        // back.
        EXPECT_EQ(e->levels[0].valid, 1) << c.name;
    }
}

// The axis (1, 2, -2) has length 3 and lies off every coordinate axis. The comparison uses 1e-6
// because GL may round its own rotation differently.
TEST_F(Engine3DTest, GeneralAxisRotationMatchesGlRotate) {
    addRotationCommand(*e, 50, 1, 2, -2);
    const Matrix ours = resultOf(*e);
    // The reference is built in GL's fixed-function modelview from the identity.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(50, 1, 2, -2);
    float gl[16];
    readGlMatrix(GL_MODELVIEW_MATRIX, gl);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(ours[i], gl[i], 1e-6f) << i;
}

// Axes whose squares overflow single precision turn about the same axis as their small
// twins, to the last bit: the components are scaled before the length is taken.
TEST_F(Engine3DTest, HugeRotationAxesTurnAsTheirSmallTwins) {
    struct Case {
        float x, y, z;    // huge axis
        float sx, sy, sz; // the same direction, small
    } cases[] = {
        {1e20f, 1e20f, 0, 1, 1, 0},       {-3e38f, 0, 0, -1, 0, 0},
        {0, 0, 2e19f, 0, 0, 1},           {3e19f, 3e19f, 3e19f, 1, 1, 1},
        {4e19f, -2e19f, 4e19f, 2, -1, 2}, {0, -1e30f, 1e-30f, 0, -1, 0},
    };
    for (const Case& c : cases) {
        popTransformCommand(*e);
        // The small axis goes first, each run after a pop that resets level 0.
        addRotationCommand(*e, 50, c.sx, c.sy, c.sz);
        const Matrix small = resultOf(*e);
        popTransformCommand(*e);
        addRotationCommand(*e, 50, c.x, c.y, c.z);
        // Compared exactly, not with a tolerance.
        EXPECT_EQ(resultOf(*e), small) << c.x << " " << c.y << " " << c.z;
        // Guards against both sides matching only because both collapsed to the same turn about
        // +x.
        EXPECT_NE(small, rotationX(50)) << c.x << " " << c.y << " " << c.z;
    }
}

TEST_F(Engine3DTest, ResultIsCachedAndRecomputedFromTheBaseAfterAChange) {
    setTranslationCommand(*e, 1, 0, 0);
    addRotationCommand(*e, 90, 0, 0, 1);
    const Matrix first = resultOf(*e);
    // A second read with no command in between returns the cached matrix unchanged.
    EXPECT_EQ(resultOf(*e), first);
    // A rotation added after a draw: T * R1 * R0, not a product on top of the first result.
    addRotationCommand(*e, 90, 1, 0, 0);
    // Any new command marks the level invalid.
    EXPECT_EQ(e->levels[0].valid, 0);
    // Recomputed from the level's commands as T * Rx * Rz. A product on top of the cached T * Rz
    // would have put Rx on the right instead.
    EXPECT_EQ(resultOf(*e), product(product(translation(1, 0, 0), rotationX(90)), rotationZ(90)));

    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(translation(0, 0, -5).data());
    multiplyCurrentTransform(*e);
    float gl[16];
    readGlMatrix(GL_MODELVIEW_MATRIX, gl);
    EXPECT_EQ(asMatrix(gl), product(translation(0, 0, -5), resultOf(*e)));
}

TEST_F(Engine3DTest, PushStacksLevelsOnTheirBaseAndStopsAtLevel15) {
    setTranslationCommand(*e, 1, 0, 0);
    // A pushed level starts valid, with its result copied from the level below, so its own
    // commands compose on top of that base.
    pushTransformCommand(*e);
    EXPECT_EQ(e->currentLevel, 1);
    EXPECT_EQ(e->levels[1].valid, 1);
    EXPECT_EQ(asMatrix(e->levels[1].result), translation(1, 0, 0));
    setScaleCommand(*e, 2, 2, 2);
    // Level 1's scale acts on the right of the inherited translation.
    EXPECT_EQ(resultOf(*e), product(translation(1, 0, 0), scaling(2, 2, 2)));

    // 38 iterations, but only the pushes from levels 2 to 14 succeed. Each level sets x offset 1
    // before pushing, and the later pushes at level 15 do nothing.
    for (int level = 2; level < 40; ++level) {
        setTranslationCommand(*e, 1, 0, 0);
        pushTransformCommand(*e);
    }
    EXPECT_EQ(e->currentLevel, 15);
    // At level 15 a push changes nothing, not even the stale result of the level.
    setTranslationCommand(*e, 0, 0, 7);
    // setTranslationCommand has just invalidated level 15, so its stored result is stale at this
    // point.
    const Matrix stale = asMatrix(e->levels[15].result);
    pushTransformCommand(*e);
    EXPECT_EQ(e->currentLevel, 15);
    EXPECT_EQ(e->levels[15].valid, 0);
    EXPECT_EQ(asMatrix(e->levels[15].result), stale);
    // Levels 0 and 1 move by 1, levels 2..14 by 1 under level 1's scale 2, level 15 by 7
    // along z under that scale.
    const Matrix top = resultOf(*e);
    EXPECT_EQ(top[12], 1 + 1 + 2 * 13.0f);
    EXPECT_EQ(top[14], 2 * 7.0f);
}

TEST_F(Engine3DTest, PopReturnsToTheLevelBelowAndResetsLevel0) {
    setTranslationCommand(*e, 1, 2, 3);
    pushTransformCommand(*e);
    addRotationCommand(*e, 90, 0, 0, 1);
    // Leaving level 1 removes its rotation from the current result. Level 0's translation stays.
    popTransformCommand(*e);
    EXPECT_EQ(e->currentLevel, 0);
    EXPECT_EQ(resultOf(*e), translation(1, 2, 3));
    EXPECT_EQ(e->levels[1].rotationCount, 1); // left behind, kept until reopened
    popTransformCommand(*e);
    EXPECT_EQ(e->currentLevel, 0);
    const TransformLevel& l = e->levels[0];
    EXPECT_EQ(asMatrix(l.result), IDENTITY);
    EXPECT_EQ(l.valid, 1);
    EXPECT_EQ(l.matrixCount, 0);
    EXPECT_EQ(l.rotationCount, 0);
    EXPECT_EQ(l.translation[0], 0.0f);
    EXPECT_EQ(l.scale[0], 1.0f);
    EXPECT_EQ(resultOf(*e), IDENTITY);
}

TEST_F(Engine3DTest, LookAtBuildsAndLoadsTheViewMatrix) {
    struct Case {
        float eye[3], target[3], up[3];
        Matrix expected;
    };
    // Eye 5 up the z axis, looking at the origin: the view is the pure translation by -5.
    const std::vector<Case> cases = {
        {{0, 0, 5}, {0, 0, 0}, {0, 1, 0}, translation(0, 0, -5)},
        {{3, 0, 0}, {0, 0, 0}, {0, 1, 0}, Matrix{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, -3, 1}},
        // Up along the view direction: the side and up rows are zero.
        {{0, 0, 0}, {0, 5, 0}, {0, 1, 0}, Matrix{0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    // lookAt loads its matrix into GL's current matrix, so the modelview is selected first.
    glMatrixMode(GL_MODELVIEW);
    for (const Case& c : cases) {
        float out[16];
        lookAt(c.eye, c.target, c.up, out);
        EXPECT_EQ(asMatrix(out), c.expected);
        float gl[16];
        readGlMatrix(GL_MODELVIEW_MATRIX, gl);
        EXPECT_EQ(asMatrix(gl), c.expected);
    }
}

TEST_F(Engine3DTest, SetCameraUsesTheUpVectorAndResetsTheStack) {
    // A translated level and a push give setCamera something to reset.
    setTranslationCommand(*e, 4, 4, 4);
    pushTransformCommand(*e);
    setCameraUp(*e, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    setCamera(*e, 0, 0, 0, 0, 5, 0); // looking along +y with z up
    // Side x, up z, and the view axis -y: rows (1, 0, 0), (0, 0, 1), (0, -1, 0).
    EXPECT_EQ(asMatrix(e->camera), (Matrix{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}));
    // The target is stored as passed.
    EXPECT_EQ(e->cameraTarget[1], 5.0f);
    EXPECT_EQ(e->currentLevel, 0);
    EXPECT_EQ(resultOf(*e), IDENTITY);
    float gl[16];
    readGlMatrix(GL_MODELVIEW_MATRIX, gl);
    // setCamera also loads its camera matrix into GL's modelview.
    EXPECT_EQ(asMatrix(gl), asMatrix(e->camera));
}

TEST(ProjectionMatrices, FrustumAndOrthoMatchGlAndAreMultipliedOn) {
    // This test has no fixture, so it makes its own context or skips.
    if (!testing::makeEngine3DTestContext()) GTEST_SKIP() << "no GL context";
    glMatrixMode(GL_PROJECTION);
    // A quarter turn about z, loaded first to show the projections are multiplied onto GL's
    // current matrix, not loaded over it.
    const float base[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float ours[16], gl[16], expected[16];
    const auto check = [&](bool perspective) {
        glLoadIdentity();
        if (perspective)
            glFrustum(-2, 3, -1, 4, 0.5, 50);
        else
            glOrtho(-2, 3, -1, 4, 0.5, 50);
        // GL's own frustum or ortho built from the identity is the reference.
        readGlMatrix(GL_PROJECTION_MATRIX, expected);
        glLoadMatrixf(base);
        // The bare matrix goes into ours, and GL's current matrix is multiplied by it.
        if (perspective)
            multFrustumMatrix(-2, 3, -1, 4, 0.5f, 50, ours);
        else
            multOrthoMatrix(-2, 3, -1, 4, 0.5f, 50, ours);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(ours[i], expected[i], 1e-6f) << perspective << i;
        // Exact: element 15 is 0 for a frustum and 1 for an ortho.
        EXPECT_EQ(ours[15], perspective ? 0.0f : 1.0f);
        readGlMatrix(GL_PROJECTION_MATRIX, gl);
        float onBase[16];
        // GL must now hold base * ours.
        multiplyMatrices(onBase, base, ours);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(gl[i], onBase[i], 1e-6f) << perspective << i;
    };
    check(true);
    check(false);
}

TEST(ProjectionTangent, PolynomialFollowsTheTangentUpToAQuarterTurnHalfAngle) {
    for (float h : {0.0f, 0.1f, 0.3f, 0.5f, 0.7f, 0.7853982f}) {
        const double exact = std::tan(double(h));
        // The tolerance grows with the tangent. The last angle is a quarter turn's half, where tan
        // is 1.
        EXPECT_NEAR(projectionTangent(h), exact, 2e-6 * (1 + exact)) << h;
    }
    // Odd symmetry holds to the bit.
    EXPECT_EQ(projectionTangent(-0.5f), -projectionTangent(0.5f));
}

// The frame start over the whole 640 x 480 screen.
class Start3DTest : public Engine3DTest {
  protected:
    void SetUp() override {
        Engine3DTest::SetUp();
        // A skipped base setup has no engine, so g must not be touched.
        if (IsSkipped()) return;
        g->viewportX = 0;
        g->viewportY = 0;
        g->viewportWidth = 640;
        g->viewportHeight = 480;
    }
    // The projection start3D should build: frustum or ortho of half height ymax.
    Matrix expectedProjection(float nearPlane, float farPlane, float ymax, float aspect,
                              bool ortho) {
        // The projection is pushed and popped around the reference, so GL keeps what start3D
        // loaded. The modelview is selected again on return.
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        if (ortho)
            glOrtho(-aspect * ymax, aspect * ymax, -ymax, ymax, nearPlane, farPlane);
        else
            glFrustum(-aspect * ymax, aspect * ymax, -ymax, ymax, nearPlane, farPlane);
        float m[16];
        readGlMatrix(GL_PROJECTION_MATRIX, m);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        return asMatrix(m);
    }
    void expectNear(const Matrix& a, const Matrix& b, float tolerance, const std::string& what) {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(a[i], b[i], tolerance) << what << " " << i;
    }
};

TEST_F(Start3DTest, FieldOfViewGivesProjectionAndFovFactor) {
    struct Case {
        float fov;
        bool ortho;
        float fovFactor;
    };
    const float tan89 = float(std::tan(double(1.5533430576324463f)));
    // For 30 and 84 the factor is the tangent of 35 and 89 degrees. For 90 and the negative ortho
    // case it stays at tan89.
    const std::vector<Case> cases = {
        {30, false, float(std::tan(double(35.0f * 0.017453292f)))},
        {84, false, float(std::tan(double(89.0f * 0.017453292f)))},
        {90, false, tan89},
        {-20, true, tan89},
    };
    for (const Case& c : cases) {
        // The arguments are near 2, far 200 and the field of view in degrees; a negative one gives
        // an orthographic projection.
        start3D(*e, 2, 200, c.fov);
        EXPECT_EQ(e->fovFactor, c.fovFactor) << c.fov;
        const double half = std::fabs(double(c.fov)) * M_PI / 360;
        // Half height at the near plane: fov 30 gives 2 * tan(15 degrees), about 0.536. In the
        // ortho case it is that times 100.
        const float ymax = float(2 * std::tan(half) * (c.ortho ? 100 : 1));
        // The aspect comes from SetUp's 640 x 480 viewport. The tolerance allows for start3D's
        // polynomial tangent.
        expectNear(asMatrix(e->projection),
                   expectedProjection(2, 200, ymax, 640.0f / 480.0f, c.ortho), 2e-6f,
                   "fov " + std::to_string(c.fov));
        float gl[16];
        readGlMatrix(GL_PROJECTION_MATRIX, gl);
        // With orientation 0 and no screen sprite, GL's projection is exactly e->projection.
        EXPECT_EQ(asMatrix(gl), asMatrix(e->projection)) << c.fov;
        EXPECT_EQ(e->nearPlane, 2.0f);
        EXPECT_EQ(e->farPlane, 200.0f);
    }
}

TEST_F(Start3DTest, SetsViewportDefaultCameraAndTheKnownGlState) {
    g->viewportX = 10;
    g->viewportY = 20;
    g->viewportWidth = 300;
    g->viewportHeight = 200;
    g->clearDepthNextFrame = 0;
    setCameraUp(*e, 1, 0, 0);
    setTextureOffset(*e, 0.25f, 0.5f);
    e->sphereMapping = 1;
    e->effectOn = 1;
    e->cullMode = 1;
    setTranslationCommand(*e, 5, 5, 5);
    pushTransformCommand(*e);
    // The hook records its argument in effectColour: -2 for on, -1 for off.
    setShadowPassHook = [](Lumora3D& engine, uint8_t on) {
        engine.effectColour = on ? -2 : -1; // records the call on the object
    };
    e->effectColour = 0;
    start3D(*e, 1, 100, 60);
    // A global: cleared so later tests do not call it.
    setShadowPassHook = nullptr;

    EXPECT_EQ(e->effectColour, -1); // the shadow pass was closed
    EXPECT_EQ(g->clearDepthNextFrame, 1);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // GL's origin is at the bottom, so y is 480 - 20 - 200 = 260.
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{10, 260, 300, 200}));
    // Aspect 300 / 200: the x scale is the y scale over 1.5.
    EXPECT_FLOAT_EQ(e->projection[5] / e->projection[0], 1.5f);

    // The default camera: up +y, eye at the origin, target at z -1, and an identity view.
    EXPECT_EQ(e->cameraUp[0], 0.0f);
    EXPECT_EQ(e->cameraUp[1], 1.0f);
    EXPECT_EQ(e->cameraEye[2], 0.0f);
    EXPECT_EQ(e->cameraTarget[2], -1.0f);
    EXPECT_EQ(asMatrix(e->camera), IDENTITY);
    float gl[16];
    readGlMatrix(GL_MODELVIEW_MATRIX, gl);
    EXPECT_EQ(asMatrix(gl), IDENTITY);
    EXPECT_EQ(e->currentLevel, 0);
    EXPECT_EQ(resultOf(*e), IDENTITY);
    EXPECT_EQ(e->textureOffset[0], 0.0f);
    EXPECT_EQ(e->textureOffset[1], 0.0f);
    EXPECT_EQ(e->sphereMapping, 0);
    EXPECT_EQ(e->effectOn, 0);
    EXPECT_EQ(e->cullMode, 0);

    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    // The render state cache must agree with GL, or later cached enables would be skipped.
    EXPECT_EQ(renderStateCache.state[CAP_CULL_FACE], 0);
    GLint value = 0;
    glGetIntegerv(GL_FRONT_FACE, &value);
    EXPECT_EQ(value, GL_CCW);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(renderStateCache.state[CAP_DEPTH_TEST], 1);
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LESS);
    EXPECT_TRUE(glIsEnabled(GL_DITHER));
    for (GLenum cap :
         {GL_FOG, GL_LINE_SMOOTH, GL_POINT_SMOOTH, GL_POLYGON_SMOOTH, GL_POLYGON_OFFSET_POINT,
          GL_AUTO_NORMAL, GL_STENCIL_TEST, GL_NORMALIZE, GL_LIGHTING})
        EXPECT_FALSE(glIsEnabled(cap)) << cap;
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &value);
    EXPECT_EQ(value, GL_NICEST);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // No sprite is left bound after start3D.
    EXPECT_EQ(boundSpriteId, -1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Start3DTest, OffscreenScreenAndTurnedScreensStartTheProjection) {
    // An off-screen screen: viewport from the screen sprite's height, no quarter turn.
    g->sprites[9].w = 256;
    g->sprites[9].h = 128;
    g->screens[0].spriteId = 9;
    g->currentScreen = 0;
    g->viewportX = 4;
    g->viewportY = 8;
    g->viewportWidth = 100;
    g->viewportHeight = 50;
    start3D(*e, 1, 10, 45);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The y is flipped within the sprite, not the window: 128 - 8 - 50 = 70.
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{4, 70, 100, 50}));
    float gl[16];
    readGlMatrix(GL_PROJECTION_MATRIX, gl);
    EXPECT_EQ(asMatrix(gl), asMatrix(e->projection));
    // Back to no screen, so the turned cases use the window.
    g->currentScreen = -1;

    // Turned screens: GL's projection is the quarter turn times the projection.
    const std::vector<Matrix> turns = {
        {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    };
    for (int orientation = 1; orientation <= 3; ++orientation) {
        g->orientation = orientation;
        g->viewportX = 0;
        g->viewportY = 0;
        // Orientations 1 and 3 swap the extents to 480 x 640.
        g->viewportWidth = orientation == 2 ? 640 : 480;
        g->viewportHeight = orientation == 2 ? 480 : 640;
        start3D(*e, 1, 10, 45);
        readGlMatrix(GL_PROJECTION_MATRIX, gl);
        // The quarter turn is multiplied on the left, so it applies after the projection.
        EXPECT_EQ(asMatrix(gl), product(turns[orientation - 1], asMatrix(e->projection)))
            << orientation;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << orientation;
    }
    // Upside down the device extents are both negative: the aspect stays 640 / 480.
    g->orientation = 2;
    g->viewportWidth = 640;
    g->viewportHeight = 480;
    start3D(*e, 1, 10, 45);
    EXPECT_FLOAT_EQ(e->projection[5] / e->projection[0], 640.0f / 480.0f);
}

// On every orientation the 3D picture turns with the 2D one: the viewport is the 2D viewport's
// device rectangle, the aspect is the screen rectangle's, and a point to the camera's right,
// left, above and below lands on that side of the screen rectangle, read back from the pixels.
TEST_F(Start3DTest, TurnedScreensTurnThe3DPictureWithThe2DOne) {
    struct Case {
        int32_t orientation;
        int32_t x, y, w, h; // the viewport in screen coordinates
    };
    // Each orientation, over the full screen and over a sub-rectangle given in screen coordinates.
    const Case cases[] = {
        {0, 0, 0, 640, 480},   {1, 0, 0, 480, 640},   {2, 0, 0, 640, 480},   {3, 0, 0, 480, 640},
        {0, 40, 30, 300, 200}, {1, 40, 30, 200, 300}, {2, 40, 30, 300, 200}, {3, 40, 30, 200, 300},
    };
    // Eye-space points 5 units ahead, 2 units to one side; with a 90 degree field of view the
    // side lies 0.2 of the rectangle's height from its centre (the aspect keeps x at that scale).
    struct Side {
        const char* name;
        float x, y;
        float dx, dy; // screen offset from the centre, in rectangle heights
    };
    // At depth 5 a half angle of 45 degrees gives a half height of 5. An offset of 2 is then 2 /
    // 10 of the full height, that is 0.2. Above has a negative dy because screen y grows downward.
    const Side sides[] = {{"right", 2, 0, 0.2f, 0},
                          {"left", -2, 0, -0.2f, 0},
                          {"above", 0, 2, 0, -0.2f},
                          {"below", 0, -2, 0, 0.2f}};
    std::vector<uint8_t> pixels(640 * 480 * 4);
    for (const Case& c : cases) {
        const std::string what = "orientation " + std::to_string(c.orientation) + " rect " +
                                 std::to_string(c.x) + "," + std::to_string(c.y) + " " +
                                 std::to_string(c.w) + "x" + std::to_string(c.h);
        g->orientation = c.orientation;
        g->viewportX = c.x;
        g->viewportY = c.y;
        g->viewportWidth = c.w;
        g->viewportHeight = c.h;
        start3D(*e, 1, 100, 90);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << what;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        // computeViewport at scale 1 supplies the device rectangle the 3D viewport must share with
        // 2D.
        const RectI expected = computeViewport(*g, c.x, c.y, c.w, c.h, 1.0f).glViewport;
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4),
                  (std::vector<GLint>{expected.x, expected.y, expected.width, expected.height}))
            << what;
        // The aspect is w / h in screen coordinates, whatever the orientation.
        EXPECT_FLOAT_EQ(e->projection[5] / e->projection[0], float(c.w) / float(c.h)) << what;

        for (const Side& side : sides) {
            glClearColor(0, 0, 0, 0);
            // Each side is drawn alone on a cleared buffer.
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glColor4f(1, 1, 1, 1);
            glBegin(GL_POINTS);
            glVertex3f(side.x, side.y, -5);
            glEnd();
            // The whole framebuffer is read, so a point drawn outside the rectangle would still be
            // counted.
            glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            int lit = 0;
            PointI at;
            // glReadPixels rows start at the bottom; 479 - row makes the y top-down before
            // deviceToScreenPoint maps it to screen coordinates.
            for (int row = 0; row < 480; ++row)
                for (int col = 0; col < 640; ++col)
                    if (pixels[(row * 640 + col) * 4] > 128) {
                        ++lit;
                        at = deviceToScreenPoint(c.orientation, 640, 480, col, 479 - row);
                    }
            // Exactly one pixel lit; more would make at ambiguous.
            ASSERT_EQ(lit, 1) << what << " " << side.name;
            // For orientation 0 with the rectangle at 40, 30, 300 x 200, right gives x = 40 + 150
            // + 40 = 230 and y = 30 + 100 = 130.
            const float wantX = c.x + c.w / 2.0f + side.dx * c.h;
            const float wantY = c.y + c.h / 2.0f + side.dy * c.h;
            EXPECT_NEAR(at.x, wantX, 1.5f) << what << " " << side.name;
            EXPECT_NEAR(at.y, wantY, 1.5f) << what << " " << side.name;
        }
    }
    // Global state: reset for the tests that follow.
    g->orientation = 0;
}

TEST_F(Start3DTest, FrustumPlanesBoundTheViewAndCullSpheres) {
    start3D(*e, 1, 100, 90); // half angle 45 degrees, aspect 4 / 3
    struct Plane {
        const char* name;
        float a, b, c, d;
    };
    // x / z = 4 / 3 at the right and left edges, y / z = 1 at the top and bottom.
    const Plane expected[6] = {{"right", -0.6f, 0, -0.8f, 0},
                               {"left", 0.6f, 0, -0.8f, 0},
                               {"bottom", 0, 0.70710677f, -0.70710677f, 0},
                               {"top", 0, -0.70710677f, -0.70710677f, 0},
                               {"far", 0, 0, 1, 100},
                               {"near", 0, 0, -1, -1}};
    for (int i = 0; i < 6; ++i) {
        const FrustumPlane& p = e->frustumPlanes[i];
        EXPECT_NEAR(p.a, expected[i].a, 1e-5f) << expected[i].name;
        EXPECT_NEAR(p.b, expected[i].b, 1e-5f) << expected[i].name;
        EXPECT_NEAR(p.c, expected[i].c, 1e-5f) << expected[i].name;
        EXPECT_NEAR(p.d, expected[i].d, 1e-5f * (1 + std::fabs(expected[i].d))) << expected[i].name;
        // Unit normals make a plane's value a distance, so it can be compared with a radius.
        EXPECT_NEAR(p.a * p.a + p.b * p.b + p.c * p.c, 1.0f, 1e-6f) << expected[i].name;
    }
    struct Sphere {
        float x, y, z, r;
        bool visible;
    };
    // The sphere at z -0.5 is 0.5 past the near plane, so radius 0.4 misses it and 0.6 reaches it.
    // The one at -120 is 20 beyond the far plane, so radius 10 misses and 30 reaches.
    const Sphere spheres[] = {
        {0, 0, -10, 1, true},       {0, 0, 10, 1, false},      // ahead, behind
        {0, 0, -0.5f, 0.4f, false}, {0, 0, -0.5f, 0.6f, true}, // before the near plane, reaching it
        {0, 0, -120, 10, false},    {0, 0, -120, 30, true},    // beyond the far plane, reaching it
        {30, 0, -10, 1, false},     {0, -30, -10, 1, false},   // right of and below the view
    };
    for (const Sphere& s : spheres)
        EXPECT_EQ(sphereInFrustum(*e, s.x, s.y, s.z, s.r), s.visible)
            << s.x << " " << s.y << " " << s.z;

    // A camera turned to look along -x sees what lies that way.
    setCamera(*e, 0, 0, 0, -1, 0, 0);
    EXPECT_TRUE(sphereInFrustum(*e, -10, 0, 0, 1));
    EXPECT_FALSE(sphereInFrustum(*e, 0, 0, -10, 1));
}

} // namespace
} // namespace tdl
