// Tests of collision and picking: one table of the box, sphere, ray and cone cases with the
// face each leaves behind, the rigid inverse and its kept scale, the bit square root, the
// ray's bounding-sphere rejection against the full scan, and real picking: faces drawn in
// their own colours, rays unprojected from the pixels, the face of the ray against the pixel.
#include "engine3d/collision.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "engine3d/engine3d_fixture_testlib.h"
#include "engine3d/lumora3d.h"
#include "engine3d/mesh_renderer.h"
#include "engine3d/mesh_scenes_testlib.h"
#include "engine3d/transform_stack.h"
#include "mesh/mesh_normals.h"
#include "mesh/projection.h"
#include "mesh/surface_ops.h"
#include "mesh/triangle_lists.h"

namespace tdl {
namespace {

using testing::addCornerFrame;
using testing::cubeCorners;
using testing::Engine3DGlTest;
using testing::Engine3DTest;
using testing::rectangleCorners;

// A triangle around the z axis at height z, large enough for rays near the axis.
std::vector<Vec3> triangleAt(float z) {
    return {{-1, -1, z}, {1, -1, z}, {0, 1, z}};
}

std::vector<Vec3> joined(std::initializer_list<std::vector<Vec3>> parts) {
    std::vector<Vec3> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Slots of the case table.
constexpr int32_t SPHERE_SLOT = 1, LAYER_SLOT = 2, BOX_SLOT = 3, CUBE_SLOT = 4, EMPTY_SLOT = 5;
// lastCollisionVertex before each case, so that a case that leaves it alone shows.
constexpr int32_t PRESET_VERTEX = 300;
constexpr int32_t UNCHANGED = PRESET_VERTEX / 3;

class Collision : public Engine3DTest {
  protected:
    void SetUp() override {
        Engine3DTest::SetUp();
        if (IsSkipped()) return;
        // Face 0 touches the unit sphere at the origin in its first corner only; face 1 cuts
        // through it.
        surfaceIn(SPHERE_SLOT, 0,
                  joined({{{1, 0, 0}, {2, 0, 0}, {2, 1, 0}},
                          {{-0.5f, -0.5f, 0.2f}, {0.5f, -0.5f, 0.2f}, {0, 0.5f, 0.2f}}}));
        // Layers across the z axis: surface 0 at z = -1, 6, 3 and 3 again (a tie, face 3);
        // surface 1 at z = 8 and 2.
        surfaceIn(LAYER_SLOT, 0,
                  joined({triangleAt(-1), triangleAt(6), triangleAt(3), triangleAt(3)}));
        surfaceIn(LAYER_SLOT, 1, joined({triangleAt(8), triangleAt(2)}));
        // One small triangle inside bounds given by hand: centre 0, radius 1.
        MeshObjectX& box = surfaceIn(BOX_SLOT, 0, {{0.9f, 0, 0}, {0.9f, 0.3f, 0}, {0.9f, 0, 0.3f}});
        box.frames[0].radius = 1;
        box.frames[0].centre[0] = box.frames[0].centre[1] = box.frames[0].centre[2] = 0;
        surfaceIn(CUBE_SLOT, 0, cubeCorners(1));
    }

    // Surface `index` of `slot` with one frame of the given triangle corners and its bounds.
    MeshObjectX& surfaceIn(int32_t slot, uint32_t index, const std::vector<Vec3>& corners) {
        ObjectSlot& s = e->slots[static_cast<uint32_t>(slot)];
        if (s.surfaces.count <= index) {
            EXPECT_TRUE(resizeMeshArray(s.surfaces, index + 1));
        }
        MeshObjectX& surface = s.surfaces[index];
        addCornerFrame(surface, corners, 0xFFFFFF);
        computeFrameBounds(surface);
        s.used = 1;
        return surface;
    }
    MeshObjectX& surface(int32_t slot, uint32_t index) {
        return e->slots[static_cast<uint32_t>(slot)].surfaces[index];
    }
};

TEST_F(Collision, CaseTable) {
    Lumora3D& x = *e;
    const auto layer0 = [&]() -> const MeshObjectX& { return surface(LAYER_SLOT, 0); };
    const auto halfBox = [&](Vec3 c) {
        return collideObjectBox(x, BOX_SLOT, 0, c, {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f});
    };
    struct Case {
        const char* what;
        std::function<float()> run; // bools as 1 and 0
        float result;
        int32_t face; // getLastCollisionFace afterwards; UNCHANGED when left alone
    } cases[] = {
        // Sphere.
        {"the radius just reaches the first corner: face 0 without a triangle test",
         [&] { return collideObjectSphere(x, SPHERE_SLOT, 0, 1, 0, 0, 0); }, 1, 0},
        {"just short of the first corner: the triangle test finds face 1",
         [&] { return collideObjectSphere(x, SPHERE_SLOT, 0, 0.999f, 0, 0, 0); }, 1, 1},
        {"a sphere far away misses: face -1",
         [&] { return collideObjectSphere(x, SPHERE_SLOT, 0, 0.5f, 0, 40, 0); }, 0, -1},
        {"surface 0 misses, surface 1 hits: that surface's face",
         [&] { return collideObjectSphere(x, LAYER_SLOT, 0, 0.5f, 0, 0, 2); }, 1, 1},
        // Box.
        {"a box centre 1.34 from the bounds: rejected although it touches the triangle",
         [&] {
             return halfBox({1.34f, 0, 0});
         },
         0, -1},
        {"a box centre 1.3 from the bounds: the triangle is hit",
         [&] {
             return halfBox({1.3f, 0, 0});
         },
         1, 0},
        {"a box across a side of the translated cube hits",
         [&] {
             setTranslationCommand(x, 100, 0, 0);
             return collideObjectBox(x, CUBE_SLOT, 0, {101, 0.2f, 0.3f}, {0.2f, 0, 0}, {0, 0.2f, 0},
                                     {0, 0, 0.2f});
         },
         1, 0},
        {"the same box at the untranslated place misses",
         [&] {
             setTranslationCommand(x, 100, 0, 0);
             return collideObjectBox(x, CUBE_SLOT, 0, {1, 0.2f, 0.3f}, {0.2f, 0, 0}, {0, 0.2f, 0},
                                     {0, 0, 0.2f});
         },
         0, -1},
        // Ray, on one surface.
        {"the nearest triangle ahead beats the ones behind",
         [&] { return collideMeshRay(x, layer0(), 0, 0, 0, 0.5f, 0, 0, 1); }, 2.5f, 2},
        {"the direction is normalised: distances in its units",
         [&] { return collideMeshRay(x, layer0(), 0, 0, 0, 0.5f, 0, 0, 4); }, 2.5f, 2},
        {"backwards: the triangle at z = -1 is ahead",
         [&] { return collideMeshRay(x, layer0(), 0, 0, 0, 0.5f, 0, 0, -1); }, 1.5f, 0},
        {"everything behind: the nearest one behind, negative",
         [&] { return collideMeshRay(x, layer0(), 0, 0, 0, 10, 0, 0, 1); }, -4, 1},
        {"two triangles at the same distance: the earlier one",
         [&] { return collideMeshRay(x, layer0(), 0, 0.1f, 0, 0, 0, 0, 1); }, 3, 2},
        {"a zero direction hits nothing",
         [&] { return collideMeshRay(x, layer0(), 0, 0, 0, 0.5f, 0, 0, 0); }, 0, -1},
        {"a ray beside the triangles misses",
         [&] { return collideMeshRay(x, layer0(), 0, 5, 0, 0, 0, 0, 1); }, 0, -1},
        // Ray, on the object.
        {"two surfaces hit: the nearer one and its face",
         [&] { return collideObjectRay(x, LAYER_SLOT, 0, 0, 0, 0, 0, 0, 1); }, 2, 1},
        {"all behind on both surfaces: the one closest to the origin",
         [&] { return collideObjectRay(x, LAYER_SLOT, 0, 0, 0, 10, 0, 0, 1); }, -2, 0},
        {"ahead on surface 1 beats nearer behind on surface 0",
         [&] { return collideObjectRay(x, LAYER_SLOT, 0, 0, 0, 7, 0, 0, 1); }, 1, 0},
        {"a rigid transform: world distance along the moved ray",
         [&] {
             setTranslationCommand(x, 5, 0, 0);
             addRotationCommand(x, 90, 0, 1, 0); // object z along world x
             return collideObjectRay(x, LAYER_SLOT, 0, 5, 0, 0, 1, 0, 0);
         },
         2, 1},
        {"a scaling transform is applied once more, not divided out",
         [&] {
             setScaleCommand(x, 2, 2, 2);
             return collideMeshRay(x, layer0(), 0, 0, 0, 0.25f, 0, 0, 1);
         },
         1.25f, 2}, // the origin moves to z = 0.5, the tip to 2.5: z = 3 is at 1.25
        // Cone: never touches lastCollisionVertex.
        {"a cone over the translated cube hits",
         [&] {
             setTranslationCommand(x, 100, 0, 0);
             return collideObjectCone(x, CUBE_SLOT, 0, 100, 5, 0, 0, -1, 0, 10);
         },
         1, UNCHANGED},
        {"a cone over the untranslated place misses",
         [&] {
             setTranslationCommand(x, 100, 0, 0);
             return collideObjectCone(x, CUBE_SLOT, 0, 0, 5, 0, 0, -1, 0, 10);
         },
         0, UNCHANGED},
        {"a cone pointing away from the cube misses",
         [&] { return collideObjectCone(x, CUBE_SLOT, 0, 0, 5, 0, 0, 1, 0, 30); }, 0, UNCHANGED},
        {"a wide cone pointing at the cube from beside it hits",
         [&] { return collideMeshCone(x, surface(CUBE_SLOT, 0), 0, 3, 0, 0, -1, 0, 0, 40); }, 1,
         UNCHANGED},
        // Frames and slots that are not there.
        {"frame -1: no hit, face -1",
         [&] { return collideObjectSphere(x, SPHERE_SLOT, -1, 1, 0, 0, 0); }, 0, -1},
        {"a frame past the last: no box hit, face -1",
         [&] {
             return collideObjectBox(x, BOX_SLOT, 1, {1.3f, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0},
                                     {0, 0, 0.5f});
         },
         0, -1},
        {"a frame far past the last: no ray hit, face -1",
         [&] { return collideObjectRay(x, LAYER_SLOT, 1 << 30, 0, 0, 0, 0, 0, 1); }, 0, -1},
        {"a cone on a frame past the last misses",
         [&] { return collideObjectCone(x, CUBE_SLOT, 1, 0, 5, 0, 0, -1, 0, 10); }, 0, UNCHANGED},
        {"slot -1: nothing, face left alone",
         [&] { return collideObjectSphere(x, -1, 0, 1, 0, 0, 0); }, 0, UNCHANGED},
        {"slot 4096: nothing, face left alone",
         [&] { return collideObjectRay(x, OBJECT_SLOT_COUNT, 0, 0, 0, 0, 0, 0, 1); }, 0, UNCHANGED},
        {"a slot without surfaces: nothing, face left alone",
         [&] {
             return collideObjectBox(x, EMPTY_SLOT, 0, {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
         },
         0, UNCHANGED},
        {"a cone on slot -5 misses",
         [&] { return collideObjectCone(x, -5, 0, 0, 5, 0, 0, -1, 0, 10); }, 0, UNCHANGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        popTransformCommand(x); // level 0 back to the identity
        lastCollisionVertex = PRESET_VERTEX;
        EXPECT_NEAR(c.run(), c.result, 1e-5f);
        EXPECT_EQ(getLastCollisionFace(), c.face);
    }
    popTransformCommand(x);
}

TEST_F(Collision, SphereInTransformedBoxFollowsTheTransformAndKeepsItsScale) {
    struct Case {
        const char* what;
        float scale;
        Vec3 point;
        float radius;
        bool inside;
    } cases[] = {
        {"inside the long side, which lies along world y", 1, {10, 1.8f, 0}, 0.1f, true},
        {"the long side is not along world x", 1, {11.8f, 0, 0}, 0.1f, false},
        {"the radius reaches the short side", 1, {10.55f, 0, 0}, 0.1f, true},
        {"the radius falls short of it", 1, {10.65f, 0, 0}, 0.1f, false},
        // With scale 2 the point moves twice as far from the origin instead of half as far.
        {"scaled: a point at half the half size lands on the box's side",
         2,
         {10, 1, 0},
         0.01f,
         true},
        {"scaled: a point inside the drawn box is moved out of it", 2, {10, 1.5f, 0}, 0.1f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        popTransformCommand(*e);
        setScaleCommand(*e, c.scale, c.scale, c.scale);
        setTranslationCommand(*e, 10, 0, 0);
        addRotationCommand(*e, 90, 0, 0, 1); // object x along world y
        lastCollisionVertex = PRESET_VERTEX;
        EXPECT_EQ(
            sphereInTransformedBox(*e, c.point.x, c.point.y, c.point.z, c.radius, 2, 0.5f, 0.5f),
            c.inside);
        EXPECT_EQ(lastCollisionVertex, PRESET_VERTEX);
    }
    popTransformCommand(*e);
}

TEST_F(Collision, RigidInverseUndoesRotationAndTranslationOnly) {
    setTranslationCommand(*e, 3, -4, 5);
    addRotationCommand(*e, 37, 1, 2, 3);
    addRotationCommand(*e, -80, 0, 1, 0);
    float inverse[16];
    rigidInverseOfCurrentTransform(*e, inverse);
    EXPECT_EQ(e->levels[0].valid, 1); // brought up to date on the way
    float product[16];
    multiplyMatrices(product, inverse, e->levels[0].result);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f) << "element " << i;

    // A scale stays in: the transpose of diag(2, 3, 4) with the translation moved by it.
    popTransformCommand(*e);
    setScaleCommand(*e, 2, 3, 4);
    setTranslationCommand(*e, 1, 1, 1);
    rigidInverseOfCurrentTransform(*e, inverse);
    const float expected[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, -2, -3, -4, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(inverse[i], expected[i]) << "element " << i;
    popTransformCommand(*e);
}

TEST(FastSqrt, HalvesTheExponentOfTheBitPattern) {
    struct Case {
        float x;
        uint32_t bits; // the wanted result's bit pattern
    } cases[] = {
        {1, 0x3F800000u},     // 1
        {4, 0x40000000u},     // 2
        {16, 0x40800000u},    // 4
        {2, 0x3FC00000u},     // 1.5 (the approximation)
        {0.25f, 0xBF000000u}, // -0.5: below 1 the sign bit is set, the square is right
        {0.5f, 0xBF400000u},  // -0.75
        {0, 0x9FC00000u},     // the pattern of 0 wraps without overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(std::bit_cast<uint32_t>(fastSqrt(c.x)), c.bits);
    }
    // Within 6 % of the square root over a spread of magnitudes.
    for (float x = 1e-6f; x < 1e6f; x *= 1.37f) {
        const float r = fastSqrt(x);
        EXPECT_NEAR(r * r / x, 1.0f, 0.13f) << x;
    }
}

// The ray's early rejection gives exactly the full scan's results: the same distance bits and
// the same face, over objects near and far from the origin under rigid transforms, for rays
// through the middle, grazing the bounding sphere and its farthest corner, and from far away.
TEST_F(Collision, RayRejectionGivesTheFullScansResults) {
    std::mt19937 random(12345);
    const auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(random);
    };
    const auto unit = [&] {
        Vec3 v{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
        return normalisedOrAsIs(v);
    };
    constexpr int GRID_SQUARE[6][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}};
    std::vector<std::vector<Vec3>> objects = {cubeCorners(1, {3, -2, 1})};
    std::vector<Vec3> soup, grid;
    for (int i = 0; i < 600; ++i)
        soup.push_back({-20 + 5 * uniform(-1, 1), 7 + 5 * uniform(-1, 1), 3 + 5 * uniform(-1, 1)});
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            for (const auto& corner : GRID_SQUARE) {
                const float u = float(i + corner[0]) / 16, v = float(j + corner[1]) / 16;
                grid.push_back(
                    {1000 + 50 * u, 30 * std::sin(6 * u) * std::cos(5 * v), -500 + 50 * v});
            }
    objects.push_back(soup);
    objects.push_back(grid);
    // Far from the origin, where f32 rounding is coarse beside the object's size.
    objects.push_back(cubeCorners(10, {2e5f, -1e5f, 3e4f}));
    // Smaller than the distance below which the bounds count a corner as at the centre.
    objects.push_back({{0.001f, 0, 0}, {0.0012f, 0.0001f, 0}, {0.001f, 0.0002f, 0.0001f}});

    int rays = 0, hits = 0, wideOfTheBounds = 0;
    for (size_t o = 0; o < objects.size(); ++o) {
        MeshObjectX& s = surfaceIn(EMPTY_SLOT, static_cast<uint32_t>(o), objects[o]);
        const MeshFrame& frame = s.frames[0];
        for (int transform = 0; transform < 3; ++transform) {
            popTransformCommand(*e);
            if (transform > 0) {
                setTranslationCommand(*e, uniform(-50, 50), uniform(-50, 50), uniform(-50, 50));
                addRotationCommand(*e, uniform(-180, 180), uniform(-1, 1), uniform(-1, 1), 1);
                addRotationCommand(*e, uniform(-180, 180), 1, uniform(-1, 1), uniform(-1, 1));
            }
            // The bounds in world space: a rigid transform moves the centre and keeps radius.
            updateCurrentTransform(*e);
            const float* m = e->levels[0].result;
            const auto toWorld = [m](Vec3 p) {
                return Vec3{m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
            };
            const Vec3 c{frame.centre[0], frame.centre[1], frame.centre[2]};
            const Vec3 centre = toWorld(c);
            // The corner farthest from the centre lies on the sphere.
            Vec3 far = frame.triangleVertices[0].position;
            for (uint32_t i = 0; i < frame.triangleVertices.count; ++i) {
                const Vec3 p = frame.triangleVertices[i].position;
                const Vec3 d{p.x - c.x, p.y - c.y, p.z - c.z};
                const Vec3 fd{far.x - c.x, far.y - c.y, far.z - c.z};
                if (dot3(d, d) > dot3(fd, fd)) far = p;
            }
            const Vec3 farWorld = toWorld(far);
            const float r = frame.radius;
            const auto cast = [&](Vec3 through, Vec3 dir, float back) {
                const Vec3 origin{through.x - back * dir.x, through.y - back * dir.y,
                                  through.z - back * dir.z};
                const float full = collideMeshRayEveryTriangle(*e, s, 0, origin.x, origin.y,
                                                               origin.z, dir.x, dir.y, dir.z);
                const int32_t fullVertex = lastCollisionVertex;
                const float early =
                    collideMeshRay(*e, s, 0, origin.x, origin.y, origin.z, dir.x, dir.y, dir.z);
                ++rays;
                if (full != 0) ++hits;
                EXPECT_EQ(std::bit_cast<uint32_t>(early), std::bit_cast<uint32_t>(full))
                    << "object " << o << " origin " << origin.x << " " << origin.y << " "
                    << origin.z << " direction " << dir.x << " " << dir.y << " " << dir.z;
                EXPECT_EQ(lastCollisionVertex, fullVertex);
            };
            for (int k = 0; k < 300; ++k) {
                const Vec3 dir = unit();
                // Through a point of the ball, from inside, nearby and far away.
                const Vec3 inBall{centre.x + r * uniform(-1, 1), centre.y + r * uniform(-1, 1),
                                  centre.z + r * uniform(-1, 1)};
                for (float back : {0.0f, 2 * r, 1e4f * r + 1e3f})
                    cast(inBall, dir, back);
                // Lines passing the centre at about the radius, inside and outside it.
                Vec3 side{dir.y, -dir.x, 0};
                if (dot3(side, side) < 1e-6f) side = {0, dir.z, -dir.y};
                side = normalisedOrAsIs(side);
                for (float f : {0.999f, 1.0f, 1.00001f, 1.001f, 1.1f, 3.0f}) {
                    const Vec3 passing{centre.x + f * r * side.x, centre.y + f * r * side.y,
                                       centre.z + f * r * side.z};
                    cast(passing, dir, 3 * r + 1);
                    if (f > 1.05f) ++wideOfTheBounds;
                }
                // Tangent to the sphere at the farthest corner.
                Vec3 radial{farWorld.x - centre.x, farWorld.y - centre.y, farWorld.z - centre.z};
                radial = normalisedOrAsIs(radial);
                const float along = dot3(dir, radial);
                const Vec3 tangent = normalisedOrAsIs(
                    {dir.x - along * radial.x, dir.y - along * radial.y, dir.z - along * radial.z});
                for (float back : {0.5f * r, 10 * r + 1, 1e4f * r + 1e3f})
                    cast(farWorld, tangent, back);
                // Through a corner, nudged, from anywhere between 0.01 and 10^6 away: where
                // the corner's own rounding and the origin's distance matter.
                const uint32_t corner = random() % frame.triangleVertices.count;
                Vec3 through = toWorld(frame.triangleVertices[corner].position);
                const float nudge = r * std::pow(10.0f, uniform(-9, -3));
                through = {through.x + nudge * uniform(-1, 1), through.y + nudge * uniform(-1, 1),
                           through.z + nudge * uniform(-1, 1)};
                cast(through, dir, std::pow(10.0f, uniform(-2, 6)));
            }
        }
    }
    popTransformCommand(*e);
    // The rays reach both sides of the rejection.
    EXPECT_GT(hits, rays / 10);
    EXPECT_GT(wideOfTheBounds, rays / 10);
}

TEST_F(Collision, RayRejectionUsesTheFramesBounds) {
    // Bounds that do not hold the triangle: the full scan hits it, the rejection never looks.
    MeshObjectX& s = surface(LAYER_SLOT, 0);
    s.frames[0].radius = 0.01f;
    s.frames[0].centre[0] = s.frames[0].centre[1] = s.frames[0].centre[2] = 0;
    EXPECT_EQ(collideMeshRayEveryTriangle(*e, s, 0, 0.5f, 0, 0, 0, 0, 1), 3);
    EXPECT_EQ(getLastCollisionFace(), 2);
    EXPECT_EQ(collideMeshRay(*e, s, 0, 0.5f, 0, 0, 0, 0, 1), 0);
    EXPECT_EQ(getLastCollisionFace(), -1);
    // A ray through the bounds still scans every triangle.
    EXPECT_EQ(collideMeshRay(*e, s, 0, 0, 0, 0, 0, 0, 1), 3);
    // Bounds that are not numbers (a corner that is not one) never reject.
    s.frames[0].radius = NAN;
    EXPECT_EQ(collideMeshRay(*e, s, 0, 0.5f, 0, 0, 0, 0, 1), 3);
    EXPECT_EQ(getLastCollisionFace(), 2);
}

// Real picking: a cube and a square standing in front of part of it, each face in its own
// colour, drawn in perspective under a rigid transform; for every pixel whose neighbours
// share its colour, the ray from the unprojected near point towards the far point reports
// the face the pixel shows, or nothing on the background.
class Picking : public Engine3DGlTest {};

TEST_F(Picking, TheRaysFaceIsThePixelsFace) {
    constexpr int32_t SLOT = 7;
    const std::vector<Vec3> corners =
        joined({cubeCorners(1), rectangleCorners(-0.6f, -0.4f, 0.3f, 0.9f, 1.6f)});
    const int faces = static_cast<int>(corners.size() / 3);
    const auto colourOf = [](int face) {
        return static_cast<uint32_t>((16 + 16 * face) | (240 - 16 * face) << 8 |
                                     (48 + 96 * (face % 3)) << 16);
    };
    ObjectSlot& slot = e->slots[SLOT];
    ASSERT_TRUE(resizeMeshArray(slot.surfaces, 1));
    MeshObjectX& surface = slot.surfaces[0];
    ASSERT_TRUE(reserveMeshFrameArray(surface.frames, 1));
    MeshFrame& frame = surface.frames[surface.frames.count++];
    for (size_t i = 0; i < corners.size(); ++i) {
        MeshVertex v;
        v.position = corners[i];
        setVertexColour(v, colourOf(static_cast<int>(i / 3)));
        ASSERT_TRUE(frame.nodes.push(v));
    }
    rebuildMeshPalette(surface);
    buildTriangles(surface);
    computeFrameBounds(surface);
    slot.used = 1;

    g->viewportWidth = 640;
    g->viewportHeight = 480;
    start3D(*e, 1, 50, 50);
    setCamera(*e, 1.5f, 2.5f, 6, 0, 0, 0);
    setTranslationCommand(*e, 0.2f, -0.3f, 0.1f);
    addRotationCommand(*e, 25, 0, 1, 0);
    addRotationCommand(*e, -15, 1, 0, 0.3f);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawObject(*e, SLOT, 0, 0, 0, false);

    constexpr int W = 640, H = 480;
    std::vector<uint8_t> pixels(size_t{W} * H * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The face whose colour the pixel holds, -1 for the background, -2 for none of them.
    const auto faceAt = [&](int x, int y) {
        const uint8_t* p = &pixels[(size_t{static_cast<size_t>(y)} * W + x) * 4];
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) return -1;
        for (int f = 0; f < faces; ++f) {
            const uint32_t c = colourOf(f);
            if (std::abs(p[0] - int(c & 0xFF)) <= 2 && std::abs(p[1] - int(c >> 8 & 0xFF)) <= 2 &&
                std::abs(p[2] - int(c >> 16 & 0xFF)) <= 2)
                return f;
        }
        return -2;
    };
    const int32_t viewport[4] = {0, 0, W, H};
    std::vector<int> seen(faces + 1, 0);
    int checked = 0;
    for (int y = 2; y < H - 2; y += 3)
        for (int x = 2; x < W - 2; x += 3) {
            const int face = faceAt(x, y);
            ASSERT_NE(face, -2) << "pixel " << x << ", " << y << " has no face's colour";
            bool inside = true;
            for (int dy = -2; dy <= 2 && inside; ++dy)
                for (int dx = -2; dx <= 2 && inside; ++dx)
                    inside = faceAt(x + dx, y + dy) == face;
            if (!inside) continue; // an edge between faces: rounding decides either way
            float nx, ny, nz, fx, fy, fz;
            const float sx = x + 0.5f, sy = y + 0.5f;
            ASSERT_TRUE(
                unprojectFromScreen(sx, sy, 0, nx, ny, nz, viewport, e->projection, e->camera));
            ASSERT_TRUE(
                unprojectFromScreen(sx, sy, 1, fx, fy, fz, viewport, e->projection, e->camera));
            const float distance =
                collideObjectRay(*e, SLOT, 0, nx, ny, nz, fx - nx, fy - ny, fz - nz);
            SCOPED_TRACE(::testing::Message() << "pixel " << x << ", " << y);
            EXPECT_EQ(getLastCollisionFace(), face);
            if (face == -1) {
                EXPECT_EQ(distance, 0);
            } else {
                EXPECT_GT(distance, 0);
            }
            ++checked;
            ++seen[face + 1];
        }
    // The picture shows the background, the square and three sides of the cube.
    int facesSeen = 0;
    for (int f = 0; f < faces; ++f)
        facesSeen += seen[f + 1] > 0;
    EXPECT_GT(seen[0], 1000);
    EXPECT_GE(facesSeen, 7);
    EXPECT_GT(seen[faces - 1] + seen[faces], 100); // the square in front
    EXPECT_GT(checked, 5000);
}

} // namespace
} // namespace tdl
