#include "mesh/intersection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tdl {

// Found by argument lookup, so failure messages show the points.
static std::ostream& operator<<(std::ostream& out, const Vec3& v) {
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

namespace {

TEST(NormalizeVector, UnitLengthOrUnchanged) {
    struct Case {
        Vec3 in, out;
    } cases[] = {
        {{3, 4, 0}, {0.6f, 0.8f, 0}},
        {{0, 0, -2}, {0, 0, -1}},
        {{0.0001f, 0, 0}, {0.0001f, 0, 0}}, // squared length 1e-8: unchanged
        {{0.0003f, 0, 0}, {0.0003f, 0, 0}}, // 9e-8, still at most 1e-7
        {{0.00032f, 0, 0}, {1, 0, 0}},      // 1.024e-7: normalised
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Vec3 v = c.in;
        normalizeVector(v);
        EXPECT_FLOAT_EQ(v.x, c.out.x) << c.in;
        EXPECT_FLOAT_EQ(v.y, c.out.y) << c.in;
        EXPECT_FLOAT_EQ(v.z, c.out.z) << c.in;
    }
}

TEST(IntersectSegmentPlane, MeetsTheLineNotOnlyTheSegment) {
    struct Case {
        Vec3 n;
        float d;
        Vec3 p0, p1, hit;
    } cases[] = {
        {{0, 0, 1}, 0, {1, 2, 1}, {1, 2, -1}, {1, 2, 0}},
        {{0, 0, 1}, 0, {1, 2, 1}, {1, 2, 2}, {1, 2, 0}},  // beyond p0 on the line
        {{0, 0, 1}, -3, {0, 0, 0}, {2, 0, 2}, {3, 0, 3}}, // plane z = 3, slanted line
        {{0, 0, 1}, 0, {4, 5, 6}, {7, 5, 6}, {4, 5, 6}},  // parallel: p0
        {{0, 0, 1}, 0, {4, 5, 6}, {4, 5, 6}, {4, 5, 6}},  // no direction: p0
    };
    for (const Case& c : cases) {
        Vec3 out{99, 99, 99};
        intersectSegmentPlane(out, c.n, c.p0, c.p1, c.d);
        EXPECT_NEAR(out.x, c.hit.x, 1e-5) << c.p0 << c.p1;
        EXPECT_NEAR(out.y, c.hit.y, 1e-5) << c.p0 << c.p1;
        EXPECT_NEAR(out.z, c.hit.z, 1e-5) << c.p0 << c.p1;
    }
}

const Vec3 TRIANGLE[3] = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
const Vec3 SQUARE[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};

TEST(IsPointInPolygon, AngleSum) {
    struct Case {
        const Vec3* polygon;
        int32_t count;
        Vec3 p;
        bool inside;
    } cases[] = {
        {TRIANGLE, 3, {0, 0, 0}, true},
        {TRIANGLE, 3, {-1, -1, 0}, false},     // a vertex: its two angles count 0
        {TRIANGLE, 3, {0, -1, 0}, true},       // on an edge
        {TRIANGLE, 3, {0, -1.0001f, 0}, true}, // just outside: the sum needs only 99 %
        {TRIANGLE, 3, {0, -1.1f, 0}, false},
        {TRIANGLE, 3, {0, 0, 1}, false}, // above the plane
        {SQUARE, 4, {1.5f, 0.5f, 0}, true},
        {SQUARE, 4, {2.5f, 0.5f, 0}, false},
        {SQUARE, 0, {1, 1, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPointInPolygon(c.p, c.polygon, c.count), c.inside) << c.p;
}

TEST(IntersectSegmentPolygon, CrossesInside) {
    struct Case {
        Vec3 p0, p1;
        int32_t count;
        bool hit;
    } cases[] = {
        {{1, 1, 1}, {1, 1, -1}, 4, true},  {{1, 1, -1}, {1.5f, 0.5f, 3}, 4, true},
        {{3, 1, 1}, {3, 1, -1}, 4, false}, // crosses the plane outside
        {{1, 1, 0}, {1, 1, -1}, 4, false}, // an end on the plane
        {{1, 1, 1}, {1, 1, 2}, 4, false},  // both ends on one side
        {{1, 1, 1}, {1, 1, -1}, 2, false}, // too few vertices for a plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(intersectSegmentPolygon(SQUARE, c.p0, c.p1, c.count), c.hit) << c.p0 << c.p1;
}

TEST(ClassifySpherePlane, StrictClasses) {
    struct Case {
        float z, r;
        int32_t type;
    } cases[] = {
        {0.5f, 1, 1}, {-0.5f, 1, 1}, {2, 1, 2}, {1, 1, 0}, {-1, 1, 0}, {-2, 1, 0}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        float distance = 99;
        EXPECT_EQ(classifySpherePlane({3, 4, c.z + 1}, {0, 0, 1}, {7, 8, 1}, c.r, distance), c.type)
            << c.z;
        EXPECT_EQ(distance, c.z);
    }
}

TEST(SphereAgainstTriangle, PlaneInsideAndEdges) {
    const Vec3 triangle[3] = {{0, 0, 0}, {10, 0, 0}, {5, 10, 0}};
    struct Case {
        Vec3 c;
        float r;
        bool collides, touchesEdges;
    } cases[] = {
        {{5, -0.5f, 0}, 1, true, true},      // outside by the angle sum, reached by an edge
        {{5, -0.5f, 0}, 0.5f, false, false}, // exactly r from the edge: strict
        {{5, 3, 0.9f}, 1, true, false},      // cuts the plane above the inside
        {{5, 3, -0.9f}, 1, true, false},
        {{5, 3, 1}, 1, false, false},   // exactly r from the plane: strict
        {{12, 0, 0}, 2.5f, true, true}, // reaches the corner (10, 0, 0)
        {{12, 0, 0}, 1.5f, false, false},
        {{5, -0.5f, 0.5f}, 1, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(collideSphereTriangle(triangle, c.c, 3, c.r), c.collides) << c.c << c.r;
        EXPECT_EQ(sphereTouchesEdges(c.c, triangle, 3, c.r), c.touchesEdges) << c.c << c.r;
    }
    EXPECT_FALSE(sphereTouchesEdges({0, 0, 0}, triangle, 0, 5));
    EXPECT_FALSE(collideSphereTriangle(triangle, {5, 3, 0}, 2, 5));
    // A zero-length edge is its start point.
    const Vec3 doubled[3] = {{0, 0, 0}, {0, 0, 0}, {4, 0, 0}};
    EXPECT_TRUE(sphereTouchesEdges({0, 0.5f, 0}, doubled, 3, 0.6f));
    EXPECT_FALSE(sphereTouchesEdges({0, 0.5f, 0}, doubled, 3, 0.4f));
}

TEST(OverlapBoxTriangle, SeparatingAxes) {
    const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    struct Case {
        const char* name;
        Vec3 c, a0, a1, a2, p0, p1, p2;
        bool overlap;
    } cases[] = {
        {"inside", {0, 0, 0}, x, y, z, {-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, true},
        {"far", {0, 0, 0}, x, y, z, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}, false},
        {"face to face", {0, 0, 1}, x, y, z, {-3, -3, 0}, {3, -3, 0}, {0, 3, 0}, true},
        {"just below",
         {0, 0, 1},
         x,
         y,
         z,
         {-3, -3, -0.001f},
         {3, -3, -0.001f},
         {0, 3, -0.001f},
         false},
        {"cuts through", {0, 0, 0}, x, y, z, {-5, -5, 0.3f}, {5, -5, 0.3f}, {0, 5, 0.3f}, true},
        // Not separated by a box axis or the triangle normal, only by an edge cross axis.
        {"edge axis",
         {0, 0, 0},
         x,
         y,
         z,
         {-1.5f, 0, 1},
         {0.5f, -1.5f, 1.5f},
         {-1, 0.5f, 1.5f},
         false},
        // Half-axis vectors carry the size: a box 3 wide in x reaches x = 2.5.
        {"long box", {0, 0, 0}, {3, 0, 0}, y, z, {2.5f, 0, 0}, {4, 0, 0}, {4, 1, 0}, true},
        {"turned box",
         {0, 0, 0},
         {0.5f, 0.5f, 0},
         {-0.5f, 0.5f, 0},
         z,
         {0.8f, 0.8f, 0},
         {2, 0.8f, 0},
         {0.8f, 2, 0},
         false},
        {"turned box reaches",
         {0, 0, 0},
         {0.5f, 0.5f, 0},
         {-0.5f, 0.5f, 0},
         z,
         {0.9f, 0.1f, 0},
         {2, 0.1f, 0},
         {0.9f, 2, 0},
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlapBoxTriangle(c.c, c.a0, c.a1, c.a2, c.p0, c.p1, c.p2), c.overlap) << c.name;
}

TEST(IntersectSegmentTriangle, LineParameterOfTheHit) {
    const Vec3 triangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vec3 collinear[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    struct Case {
        const Vec3* triangle;
        Vec3 q0, q1;
        float t;
    } cases[] = {
        {triangle, {0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, 0.5f},
        {triangle, {0.25f, 0.25f, 3}, {0.25f, 0.25f, 2}, 3},    // unit direction: distance
        {triangle, {0.25f, 0.25f, -1}, {0.25f, 0.25f, -2}, -1}, // behind q0
        {triangle, {0, 0, 1}, {0, 0, -1}, 0.5f},                // through corners
        {triangle, {1, 0, 1}, {1, 0, -1}, 0.5f},
        {triangle, {0, 1, 1}, {0, 1, -1}, 0.5f},
        {triangle, {0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}, 0.5f}, // on the long edge
        {triangle, {0.6f, 0.6f, 1}, {0.6f, 0.6f, -1}, 0},    // past it
        {triangle, {-0.1f, 0.5f, 1}, {-0.1f, 0.5f, -1}, 0},
        {triangle, {0.25f, 0.25f, 0}, {0.25f, 0.25f, -1}, 0}, // starts on the triangle
        {triangle, {0, 0, 1}, {1, 0, 1}, 0},                  // parallel
        {collinear, {0.5f, 0, 1}, {0.5f, 0, -1}, 0},          // degenerate triangle
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(intersectSegmentTriangle(c.triangle, c.q0, c.q1), c.t) << c.q0 << c.q1;
}

TEST(OverlapConeTriangle, VerticesEdgesAndFace) {
    const Vec3 axis{0, 0, 1}, apex{0, 0, 0};
    const float cos45 = 0.70710677f;
    struct Case {
        const char* name;
        Vec3 p0, p1, p2;
        bool overlap;
    } cases[] = {
        {"vertex inside", {0, 0, 5}, {20, 0, 5}, {20, 1, 5}, true},
        {"third vertex inside", {20, 0, 5}, {20, 1, 5}, {0.5f, 0, 5}, true},
        {"beside", {10, 0, 1}, {11, 0, 1}, {10, 1, 1}, false},
        {"behind", {-100, -100, -5}, {100, -100, -5}, {0, 100, -5}, false},
        // Every vertex outside, the edge P0P1 crosses the axis.
        {"edge P0P1", {-10, 0, 5}, {10, 0, 5}, {0, 20, 5}, true},
        {"edge P1P2", {0, 20, 5}, {-10, 0, 5}, {10, 0, 5}, true},
        {"edge P0P2", {-10, 0, 5}, {0, 20, 5}, {10, 0, 5}, true},
        // One end in front of the apex, the other behind it.
        {"front to back", {10, 0, 5}, {-30, 0, -5}, {0, 50, -20}, true},
        {"back to front", {-30, 0, -5}, {10, 0, 5}, {0, 50, -20}, true},
        {"front to back, past", {10, 0, 5}, {10, 30, -5}, {10, -30, -5}, false},
        // The axis pierces a large triangle whose vertices and edges are all outside.
        {"face", {-100, -100, 5}, {100, -100, 5}, {0, 100, 5}, true},
        {"face, turned", {-100, -100, 5}, {0, 100, 5}, {100, -100, 5}, true},
        // A tilted triangle with one vertex in front of the apex (outside the cone): its
        // plane meets the axis line at z = 4.5 in front of the apex, or at z = -4.5 behind it,
        // where no point of the half-cone lies.
        {"face in front, tilted", {100, 0, -1}, {-100, -100, 10}, {-100, 100, 10}, true},
        {"face behind, tilted", {100, 0, 1}, {-100, -100, -10}, {-100, 100, -10}, false},
        {"face behind, tilted, turned", {100, 0, 1}, {-100, 100, -10}, {-100, -100, -10}, false},
        // Triangles in a plane through the axis: only an edge can meet the cone there.
        {"in the axis' plane, behind", {5, 0, 0}, {10, 0, -10}, {-10, 0, -10}, false},
        {"in the axis' plane, across", {-10, 0, 5}, {10, 0, 5}, {-10, 0, 6}, true},
    };
    for (const Case& c : cases) {
        const Vec3 triangle[3] = {c.p0, c.p1, c.p2};
        EXPECT_EQ(overlapConeTriangle(axis, apex, cos45, triangle), c.overlap) << c.name;
    }
}

// How far a triangle stays outside a half-cone, by the half-cone's definition (the points x
// with A . (x - V) >= 0 within the half-angle of A): the least, over the triangle's points,
// of cos * |x - V| - A . (x - V). For a half-angle up to 90 degrees that is a convex function
// of the point, so nested ternary searches over the triangle's two parameters find its
// least value; at most 0 means the cone and the triangle overlap.
double coneClearance(const Vec3& axis, const Vec3& apex, double cosHalfAngle, const Vec3* t) {
    const auto value = [&](double s, double u) {
        double d[3], along = 0, squared = 0;
        const float* p[3] = {&t[0].x, &t[1].x, &t[2].x};
        const float* a = &axis.x;
        const float* v = &apex.x;
        for (int i = 0; i < 3; ++i) {
            d[i] = p[0][i] + s * (p[1][i] - p[0][i]) + u * (p[2][i] - p[0][i]) - v[i];
            along += a[i] * d[i];
            squared += d[i] * d[i];
        }
        return cosHalfAngle * std::sqrt(squared) - along;
    };
    const auto least = [](double lo, double hi, auto f) {
        for (int i = 0; i < 48; ++i) {
            const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
            if (f(m1) <= f(m2))
                hi = m2;
            else
                lo = m1;
        }
        return f((lo + hi) / 2);
    };
    return least(0.0, 1.0, [&](double s) {
        return least(0.0, 1.0 - s, [&](double u) { return value(s, u); });
    });
}

// Random cones and triangles against that definition, away from the boundary where rounding
// decides. Among them are triangles that reach in front of the apex while the axis line
// pierces them behind it.
TEST(OverlapConeTriangle, AgreesWithTheHalfConeOnRandomCases) {
    std::mt19937 random(20261216);
    std::uniform_real_distribution<float> coordinate(-10, 10), halfAngle(0.1f, 1.4f);
    int hits = 0, misses = 0, piercedBehind = 0;
    for (int n = 0; n < 3000; ++n) {
        Vec3 axis{coordinate(random), coordinate(random), coordinate(random)};
        normalizeVector(axis);
        const Vec3 apex{coordinate(random) / 2, coordinate(random) / 2, coordinate(random) / 2};
        const float cosHalf = std::cos(halfAngle(random));
        Vec3 triangle[3];
        for (Vec3& p : triangle)
            p = {coordinate(random), coordinate(random), coordinate(random)};
        const double clearance = coneClearance(axis, apex, cosHalf, triangle);
        if (std::fabs(clearance) < 1e-3) continue; // on the boundary
        const bool overlap = clearance < 0;
        ASSERT_EQ(overlapConeTriangle(axis, apex, cosHalf, triangle), overlap)
            << "case " << n << ": axis " << axis << " apex " << apex << " cos " << cosHalf
            << " triangle " << triangle[0] << " " << triangle[1] << " " << triangle[2];
        (overlap ? hits : misses) += 1;
        // Does the axis line pierce the triangle behind the apex?
        const Vec3 e0 = minus(triangle[1], triangle[0]), e1 = minus(triangle[2], triangle[0]);
        const Vec3 d0 = minus(triangle[0], apex);
        const double nx = double(e0.y) * e1.z - double(e0.z) * e1.y;
        const double ny = double(e0.z) * e1.x - double(e0.x) * e1.z;
        const double nz = double(e0.x) * e1.y - double(e0.y) * e1.x;
        const double nA = nx * axis.x + ny * axis.y + nz * axis.z;
        const double at = (nx * d0.x + ny * d0.y + nz * d0.z) / nA;
        if (overlap || !(at < 0)) continue;
        const Vec3 x{float(apex.x + at * axis.x), float(apex.y + at * axis.y),
                     float(apex.z + at * axis.z)};
        if (isPointInPolygon(x, triangle, 3)) ++piercedBehind;
    }
    EXPECT_GT(hits, 300);
    EXPECT_GT(misses, 300);
    EXPECT_GT(piercedBehind, 100);
}

TEST(OverlapSphereBox, InclusiveDistance) {
    struct Case {
        Vec3 p;
        float radiusSquared;
        bool touches;
    } cases[] = {
        {{2, 0, 0}, 1, true},        {{2, 0, 0}, 0.99f, false},
        {{-2, 0, 0}, 1, true},       {{0, 0, 0}, 0, true},
        {{2, 2, 2}, 3, true},        {{2, 2, 2}, 2.99f, false},
        {{0.5f, -3, 0.2f}, 4, true}, {{0.5f, -3, 0.2f}, 3.9f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlapSphereBox(c.p, c.radiusSquared, 1, 1, 1), c.touches)
            << c.p << " " << c.radiusSquared;
}

} // namespace
} // namespace tdl
