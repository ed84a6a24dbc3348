/*
 * Checks the projection pair against hand-worked points with identity matrices and the viewport
 * {10, 20, 640, 480}, checks that a zero clip w or unprojected w fails without writing the
 * outputs, and round-trips points through a perspective camera. The helpers build column-order
 * matrices by writing storage slots directly, so a translation sits in m[12..14] and the
 * perspective's -1 sits in m[11] (row 3, column 2).
 */
#include "mesh/projection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tdl {
namespace {

// Wrapping the array lets matrices be returned by value and stored in case tables; Matrix{} is all
// zero, which the singular cases use.
struct Matrix {
    float m[16];
};

Matrix identity() {
    return Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

Matrix translation(float x, float y, float z) {
    Matrix t = identity();
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    return t;
}

// A perspective projection (GL frustum form) with clip w = -z in eye space.
Matrix perspective(float fovY, float aspect, float zNear, float zFar) {
    // f is the cotangent of half the vertical field of view; m[10] and m[14] send eye z = -zNear
    // to device depth -1 and eye z = -zFar to +1, e.g. at -zNear clip z is -zNear and w is zNear.
    const float f = 1.0f / std::tan(fovY / 2);
    Matrix p{};
    p.m[0] = f / aspect;
    p.m[5] = f;
    p.m[10] = (zFar + zNear) / (zNear - zFar);
    p.m[11] = -1;
    p.m[14] = 2 * zFar * zNear / (zNear - zFar);
    return p;
}

// A camera turned about y and moved: rotation by `angle` then translation, column order.
Matrix camera(float angle, float x, float y, float z) {
    // The rotation fills the x and z columns of the upper 3 x 3, so points are rotated about y
    // first and then moved by the translation in m[12..14].
    Matrix v = translation(x, y, z);
    v.m[0] = std::cos(angle);
    v.m[2] = -std::sin(angle);
    v.m[8] = std::sin(angle);
    v.m[10] = std::cos(angle);
    return v;
}

const int32_t VIEWPORT[4] = {10, 20, 640, 480};

TEST(ProjectToScreen, IdentityMapsToTheViewportWithYDown) {
    struct Case {
        float x, y, z, sx, sy, sz;
    } cases[] = {
        {0.5f, 0.5f, 0.5f, 490, 100, 0.75f},
        {-1, -1, -1, 10, 460, 0},
        {1, 1, 1, 650, -20, 1},
        {0, 0, 0, 330, 220, 0.5f},
    };
    // Worked case: (0.5, 0.5, 0.5) gives sx = 10 + 1.5 * 320 = 490, sy = 480 - (20 + 1.5 * 240) =
    // 100 and sz = 0.75.
    const Matrix id = identity();
    for (const Case& c : cases) {
        float sx = 0, sy = 0, sz = 0;
        ASSERT_TRUE(projectToScreen(c.x, c.y, c.z, sx, sy, sz, VIEWPORT, id.m, id.m));
        EXPECT_FLOAT_EQ(sx, c.sx);
        EXPECT_FLOAT_EQ(sy, c.sy);
        EXPECT_FLOAT_EQ(sz, c.sz);
    }
}

TEST(ProjectToScreen, PointOnTheCameraPlaneFails) {
    const Matrix projection = perspective(1.0f, 4.0f / 3.0f, 1, 100);
    const Matrix view = translation(0, 0, -5); // the camera plane is world z = 5
    float sx = 7, sy = 8, sz = 9;
    // World z 5 becomes eye z 0, and the perspective's m[11] = -1 makes clip w = -0 = 0.
    EXPECT_FALSE(projectToScreen(1, 2, 5, sx, sy, sz, VIEWPORT, projection.m, view.m));
    EXPECT_EQ(sx, 7);
    EXPECT_EQ(sy, 8);
    EXPECT_EQ(sz, 9);
}

TEST(UnprojectFromScreen, KnownPoints) {
    struct Case {
        const char* name;
        Matrix projection, view;
        float sx, sy, sz, x, y, z;
    } cases[] = {
        {"centre", identity(), identity(), 330, 260, 0.5f, 0, 0, 0},
        {"corner", identity(), identity(), 10, 20, 0, -1, -1, -1},
        {"translated view", identity(), translation(5, 6, 7), 330, 260, 0.5f, -5, -6, -7},
        // A singular matrix is replaced by the identity: the device coordinates come back.
        {"all zero", Matrix{}, identity(), 650, 500, 1, 1, 1, 1},
        {"all zero, quarter", Matrix{}, identity(), 170, 140, 0.25f, -0.5f, -0.5f, -0.5f},
    };
    // Worked case: "centre" maps 330 to 2 * 320 / 640 - 1 = 0 and 260 to 2 * 240 / 480 - 1 = 0;
    // "all zero" maps 650 and 500 to 1.
    for (const Case& c : cases) {
        float x = 99, y = 99, z = 99;
        ASSERT_TRUE(
            unprojectFromScreen(c.sx, c.sy, c.sz, x, y, z, VIEWPORT, c.projection.m, c.view.m))
            << c.name;
        EXPECT_NEAR(x, c.x, 1e-6) << c.name;
        EXPECT_NEAR(y, c.y, 1e-6) << c.name;
        EXPECT_NEAR(z, c.z, 1e-6) << c.name;
    }
}

TEST(UnprojectFromScreen, ZeroWFails) {
    // Its inverse gives w = z + 1, which is 0 at depth 0.
    Matrix projection = identity();
    // Clip w becomes w - z, so the inverse gives w = device z + 1 = 2 * sz.
    projection.m[11] = -1;
    float x = 1, y = 2, z = 3;
    EXPECT_FALSE(unprojectFromScreen(100, 100, 0, x, y, z, VIEWPORT, projection.m, identity().m));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(z, 3);
    // At depth 0.5 the unprojected w is 1, so the same call succeeds.
    EXPECT_TRUE(unprojectFromScreen(100, 100, 0.5f, x, y, z, VIEWPORT, projection.m, identity().m));
}

TEST(ProjectionRoundTrip, PerspectiveCamera) {
    const Matrix projection = perspective(0.9f, 640.0f / 480.0f, 0.5f, 200);
    const Matrix view = camera(0.4f, -1, 2, -30);
    const float points[][3] = {{0, 0, 0}, {3, -2, 5}, {-7, 4, -10}, {12, 1, 20}};
    for (const auto& p : points) {
        float sx, sy, sz;
        ASSERT_TRUE(projectToScreen(p[0], p[1], p[2], sx, sy, sz, VIEWPORT, projection.m, view.m));
        // A depth strictly inside 0..1 shows each point lies between the near and far planes.
        EXPECT_GT(sz, 0);
        EXPECT_LT(sz, 1);
        // Window rows count down; unprojection takes them counted up.
        float x, y, z;
        ASSERT_TRUE(
            unprojectFromScreen(sx, VIEWPORT[3] - sy, sz, x, y, z, VIEWPORT, projection.m, view.m));
        // The tolerance allows for f32 rounding through the inverse over a 0.5 to 200 depth range.
        EXPECT_NEAR(x, p[0], 0.02) << p[0];
        EXPECT_NEAR(y, p[1], 0.02) << p[1];
        EXPECT_NEAR(z, p[2], 0.02) << p[2];
    }
}

} // namespace
} // namespace tdl
