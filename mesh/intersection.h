// Stateless intersection and overlap tests of points, segments, spheres, oriented boxes and
// cones against planes, polygons, triangles and axis-aligned boxes. Inputs and outputs are
// f32; vectors made on the way are kept as f32, scalar sums and products are taken in double.
#pragma once

#include <cstdint>

#include "mesh/vector3.h"

namespace tdl {

// Scales v to unit length in place. With s the squared length (extended precision), the
// length is sqrt(s) when s > 1e-7 and 0 otherwise; a length of 0 leaves v unchanged.
void normalizeVector(Vec3& v);

// The point where the line through p0 and p1 meets the plane n.x + d = 0 (it may lie outside
// the segment); p0 when the line runs parallel to the plane.
void intersectSegmentPlane(Vec3& out, const Vec3& n, const Vec3& p0, const Vec3& p1, float d);

// Angle-sum test: p lies inside the polygon of `count` vertices when the angles its edges
// subtend at p add up to at least 0.99 * 2 pi. A sum that is not a number reads as outside.
bool isPointInPolygon(const Vec3& p, const Vec3* polygon, int32_t count);

// The segment crosses the plane of the polygon (normal from its first three vertices) at a
// point inside the polygon. An end on the plane is no crossing; fewer than 3 vertices miss.
bool intersectSegmentPolygon(const Vec3* polygon, const Vec3& p0, const Vec3& p1, int32_t count);

// Sphere (centre c, radius r) against the plane through q with unit normal n: 1 when it
// intersects, 2 when it lies wholly in front, 0 otherwise (touching, or behind). The signed
// distance of c from the plane goes to `distance`.
int32_t classifySpherePlane(const Vec3& c, const Vec3& n, const Vec3& q, float r, float& distance);

// Some edge of the polygon passes strictly closer than r to c.
bool sphereTouchesEdges(const Vec3& c, const Vec3* polygon, int32_t count, float r);

// The sphere (centre c, radius r) touches the polygon: it cuts the polygon's plane strictly
// and the centre drops inside the polygon, or it reaches one of the edges. Fewer than 3
// vertices miss.
bool collideSphereTriangle(const Vec3* polygon, const Vec3& c, int32_t count, float r);

// Separating-axis test of the oriented box c + s0*a0 + s1*a1 + s2*a2 (each s in [-1, 1]; the
// half-axis vectors carry the half sizes) against the triangle p0, p1, p2. Touching counts.
bool overlapBoxTriangle(const Vec3& c, const Vec3& a0, const Vec3& a1, const Vec3& a2,
                        const Vec3& p0, const Vec3& p1, const Vec3& p2);

// Line through q0 and q1 against the triangle (three points, edges and corners included):
// the line parameter t of the hit (q0 + t * (q1 - q0)), negative behind q0; 0 for no hit, for
// a degenerate triangle, a line parallel to its plane or a hit exactly at q0.
float intersectSegmentTriangle(const Vec3* triangle, const Vec3& q0, const Vec3& q1);

// The half-cone with apex `apex`, unit axis `axis` and half-angle of cosine `cosHalfAngle`
// overlaps the triangle (three points). Compares squares only.
bool overlapConeTriangle(const Vec3& axis, const Vec3& apex, float cosHalfAngle,
                         const Vec3* triangle);

// The sphere at p with squared radius `radiusSquared` touches (inclusive) the axis-aligned
// box from (-hx, -hy, -hz) to (hx, hy, hz). Half sizes are expected non-negative.
bool overlapSphereBox(const Vec3& p, float radiusSquared, float hx, float hy, float hz);

} // namespace tdl
