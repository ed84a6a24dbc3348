// Collision and picking: the query volume is moved into the object's space with the rigid
// inverse of the current transform, rejected early against each frame's bounding sphere, then
// tested triangle by triangle with the geometry kit. Nothing here allocates.
#include "engine3d/collision.h"

#include <bit>
#include <cmath>

#include "engine3d/lumora3d.h"
#include "engine3d/transform_stack.h"
#include "mesh/intersection.h"

namespace tdl {

int32_t lastCollisionVertex = -1;

namespace {

// The frame the tests run on: null for a frame number the surface lacks (checked before it
// indexes anything) or a frame with no whole triangle.
const MeshFrame* frameWithTriangles(const MeshObjectX& surface, int32_t frame) {
    if (frame < 0 || static_cast<uint32_t>(frame) >= surface.frames.count) return nullptr;
    const MeshFrame& f = surface.frames[static_cast<uint32_t>(frame)];
    return f.triangleVertices.count < 3 ? nullptr : &f;
}

// Runs `test` on the slot's surfaces in order until one hits; false for a slot outside the
// table or without surfaces.
template <typename SurfaceTest>
bool anySurfaceHits(const Lumora3D& e, int32_t slot, const SurfaceTest& test) {
    const ObjectSlot* s = objectSlotAt(e, slot);
    if (!s) return false;
    for (uint32_t i = 0; i < s->surfaces.count; ++i)
        if (test(s->surfaces[i])) return true;
    return false;
}

uint32_t triangleCount(const MeshFrame& frame) {
    return frame.triangleVertices.count / 3;
}

// Triangle k's corner positions, packed as the per-triangle tests read them (the vertex
// records are 92 bytes apart).
void loadTriangle(const MeshFrame& frame, uint32_t k, Vec3 out[3]) {
    for (uint32_t i = 0; i < 3; ++i)
        out[i] = frame.triangleVertices[3 * k + i].position;
}

Vec3 centreOf(const MeshFrame& frame) {
    return {frame.centre[0], frame.centre[1], frame.centre[2]};
}

float squaredLength(const Vec3& v) {
    return dot3(v, v);
}

// Margin of the ray's bounding-sphere rejection. A hit the triangle test reports lies on its
// line and in its triangle only up to the test's rounding: the hit point is rounded to f32
// (about 6e-8 of its distance from the origin of object space), the edges are f32
// differences (of the triangle's size), and the origin's distance from the plane is an f32
// difference (of the origin's distance from the triangle). The bounds count corners closer
// than 1e-7^(1/2) (3.2e-4) as on the centre. Each term is taken at three times its size or
// more, so the rejection never changes a result (the tests compare it with the full scan).
inline constexpr double RAY_MARGIN_ABSOLUTE = 1e-3;   // object-space units
inline constexpr double RAY_MARGIN_PER_EXTENT = 1e-4; // per unit of radius + centre distance
inline constexpr double RAY_MARGIN_PER_ORIGIN = 1e-6; // per unit of origin-centre distance

// True when the line through o and t passes so far from the frame's bounding sphere that no
// triangle of the frame can report a hit on it. The line is the one the triangle test draws:
// o and the f32 difference t - o. A zero difference rejects (every triangle test then has a
// zero denominator); bounds or a line that are not numbers never reject: the scan decides.
bool lineMissesBounds(const MeshFrame& frame, const Vec3& o, const Vec3& t) {
    const Vec3 d = minus(t, o);
    const double dx = d.x, dy = d.y, dz = d.z;
    const double dd = dx * dx + dy * dy + dz * dz;
    if (dd == 0) return true;
    const double cx0 = frame.centre[0], cy0 = frame.centre[1], cz0 = frame.centre[2];
    const double wx = cx0 - o.x, wy = cy0 - o.y, wz = cz0 - o.z;
    // The distance of the centre from the line, from |w x d| / |d|.
    const double cx = wy * dz - wz * dy, cy = wz * dx - wx * dz, cz = wx * dy - wy * dx;
    const double lineDistanceSquared = (cx * cx + cy * cy + cz * cz) / dd;
    const double radius = frame.radius;
    const double centreDistance = std::sqrt(cx0 * cx0 + cy0 * cy0 + cz0 * cz0);
    const double originDistance = std::sqrt(wx * wx + wy * wy + wz * wz);
    const double reach = radius + RAY_MARGIN_ABSOLUTE +
                         RAY_MARGIN_PER_EXTENT * (radius + centreDistance) +
                         RAY_MARGIN_PER_ORIGIN * originDistance;
    return lineDistanceSquared > reach * reach;
}

// The nearest hit ahead of a ray's origin and the nearest one behind it, with the vertex each
// came with. Strict comparisons: of equal distances the earlier offer stays.
struct NearestHits {
    float ahead = 0, behind = 0; // 0 for none yet
    int32_t aheadVertex = -1, behindVertex = -1;

    void offer(float h, int32_t vertex) {
        if (h > 0 && (ahead == 0 || h < ahead)) {
            ahead = h;
            aheadVertex = vertex;
        } else if (h < 0 && (behind == 0 || h > behind)) {
            behind = h;
            behindVertex = vertex;
        }
    }
    // The hit ahead when there is one, else the one behind, else 0; lastCollisionVertex
    // becomes its vertex (-1 for 0).
    float decide() const {
        lastCollisionVertex = ahead != 0 ? aheadVertex : behindVertex;
        return ahead != 0 ? ahead : behind;
    }
};

// The ray scan of collideMeshRay, with or without the line-versus-sphere rejection.
float rayAgainstSurface(Lumora3D& e, const MeshObjectX& surface, int32_t frameNumber, float ox,
                        float oy, float oz, float dx, float dy, float dz, bool reject) {
    lastCollisionVertex = -1;
    const MeshFrame* frame = frameWithTriangles(surface, frameNumber);
    if (!frame) return 0;
    Vec3 direction{dx, dy, dz};
    normalizeVector(direction);
    const Vec3 origin{ox, oy, oz};
    const Vec3 tip = plus(origin, direction);
    float inverse[16];
    rigidInverseOfCurrentTransform(e, inverse);
    const Vec3 o = transformPoint(inverse, origin);
    const Vec3 t = transformPoint(inverse, tip);
    if (reject && lineMissesBounds(*frame, o, t)) return 0;

    NearestHits hits;
    const uint32_t n = triangleCount(*frame);
    for (uint32_t k = 0; k < n; ++k) {
        Vec3 triangle[3];
        loadTriangle(*frame, k, triangle);
        hits.offer(intersectSegmentTriangle(triangle, o, t), static_cast<int32_t>(3 * k));
    }
    return hits.decide();
}

} // namespace

int32_t getLastCollisionFace() {
    return lastCollisionVertex == -1 ? -1 : lastCollisionVertex / 3;
}

void rigidInverseOfCurrentTransform(Lumora3D& e, float out[16]) {
    updateCurrentTransform(e);
    const float* r = e.levels[e.currentLevel].result;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            out[col * 4 + row] = r[row * 4 + col];
    for (int row = 0; row < 3; ++row)
        out[12 + row] = -(r[row * 4 + 0] * r[12] + r[row * 4 + 1] * r[13] + r[row * 4 + 2] * r[14]);
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = 1.0f;
}

float fastSqrt(float x) {
    // Halving the exponent of the bit pattern, in unsigned arithmetic (it wraps below 1).
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    return std::bit_cast<float>(((bits - 0x3F800000u) >> 1) + 0x3F800000u);
}

bool collideMeshBox(Lumora3D& e, const MeshObjectX& surface, int32_t frameNumber, const Vec3& c,
                    const Vec3& a0, const Vec3& a1, const Vec3& a2) {
    lastCollisionVertex = -1;
    const MeshFrame* frame = frameWithTriangles(surface, frameNumber);
    if (!frame) return false;
    float inverse[16];
    rigidInverseOfCurrentTransform(e, inverse);
    const Vec3 centre = transformPoint(inverse, c);
    const Vec3 axis0 = minus(transformPoint(inverse, plus(c, a0)), centre);
    const Vec3 axis1 = minus(transformPoint(inverse, plus(c, a1)), centre);
    const Vec3 axis2 = minus(transformPoint(inverse, plus(c, a2)), centre);
    // The box's reach is the world-space axis sum; its square and the sphere's are added.
    const float reach = squaredLength(plus(plus(a0, a1), a2));
    if (squaredLength(minus(centre, centreOf(*frame))) > reach + frame->radius * frame->radius)
        return false;
    const uint32_t n = triangleCount(*frame);
    for (uint32_t k = 0; k < n; ++k) {
        Vec3 p[3];
        loadTriangle(*frame, k, p);
        if (overlapBoxTriangle(centre, axis0, axis1, axis2, p[0], p[1], p[2])) {
            lastCollisionVertex = static_cast<int32_t>(3 * k);
            return true;
        }
    }
    return false;
}

bool collideMeshSphere(Lumora3D& e, const MeshObjectX& surface, int32_t frameNumber, float radius,
                       float x, float y, float z) {
    lastCollisionVertex = -1;
    const MeshFrame* frame = frameWithTriangles(surface, frameNumber);
    if (!frame) return false;
    float inverse[16];
    rigidInverseOfCurrentTransform(e, inverse);
    const Vec3 centre = transformPoint(inverse, Vec3{x, y, z});
    const float reach = radius + frame->radius;
    if (reach * reach < squaredLength(minus(centre, centreOf(*frame)))) return false;
    // The first corner inside the sphere decides at once, without a triangle test.
    if (radius * radius >= squaredLength(minus(centre, frame->triangleVertices[0].position))) {
        lastCollisionVertex = 0;
        return true;
    }
    const uint32_t n = triangleCount(*frame);
    for (uint32_t k = 0; k < n; ++k) {
        Vec3 p[3];
        loadTriangle(*frame, k, p);
        if (collideSphereTriangle(p, centre, 3, radius)) {
            lastCollisionVertex = static_cast<int32_t>(3 * k);
            return true;
        }
    }
    return false;
}

float collideMeshRay(Lumora3D& e, const MeshObjectX& surface, int32_t frame, float ox, float oy,
                     float oz, float dx, float dy, float dz) {
    return rayAgainstSurface(e, surface, frame, ox, oy, oz, dx, dy, dz, true);
}

float collideMeshRayEveryTriangle(Lumora3D& e, const MeshObjectX& surface, int32_t frame, float ox,
                                  float oy, float oz, float dx, float dy, float dz) {
    return rayAgainstSurface(e, surface, frame, ox, oy, oz, dx, dy, dz, false);
}

float collideMeshCone(Lumora3D& e, const MeshObjectX& surface, int32_t frameNumber, float x,
                      float y, float z, float dx, float dy, float dz, float halfAngle) {
    const MeshFrame* frame = frameWithTriangles(surface, frameNumber);
    if (!frame) return 0;
    const float radians = halfAngle * DEGREES_TO_RADIANS_FLOAT;
    const float tangent = std::tan(radians);
    const float cosine = std::cos(radians);
    float inverse[16];
    rigidInverseOfCurrentTransform(e, inverse);
    const Vec3 apexWorld{x, y, z};
    Vec3 direction{dx, dy, dz};
    normalizeVector(direction);
    const Vec3 apex = transformPoint(inverse, apexWorld);
    const Vec3 axis = minus(transformPoint(inverse, plus(apexWorld, direction)), apex);

    // Early rejection against the bounding sphere: behind the apex only a sphere holding the
    // apex counts; ahead of it, the cone's radius at the sphere's depth (from the bit square
    // root) and the sphere's radius are added as squares.
    const Vec3 w = minus(centreOf(*frame), apex);
    const float along = dot3(axis, w);
    const Vec3 p{axis.x * along, axis.y * along, axis.z * along};
    const float sphereRadius2 = frame->radius * frame->radius;
    if (along < 0) {
        if (squaredLength(w) > sphereRadius2) return 0;
    } else {
        Vec3 q = minus(w, p);
        normalizeVector(q);
        const float s = fastSqrt(squaredLength(p)) * tangent;
        const Vec3 sq{s * q.x, s * q.y, s * q.z};
        if (squaredLength(minus(p, w)) > squaredLength(sq) + sphereRadius2) return 0;
    }
    const uint32_t n = triangleCount(*frame);
    for (uint32_t k = 0; k < n; ++k) {
        Vec3 triangle[3];
        loadTriangle(*frame, k, triangle);
        if (overlapConeTriangle(axis, apex, cosine, triangle)) return 1;
    }
    return 0;
}

bool collideObjectBox(Lumora3D& e, int32_t slot, int32_t frame, const Vec3& c, const Vec3& a0,
                      const Vec3& a1, const Vec3& a2) {
    return anySurfaceHits(e, slot, [&](const MeshObjectX& surface) {
        return collideMeshBox(e, surface, frame, c, a0, a1, a2);
    });
}

bool collideObjectSphere(Lumora3D& e, int32_t slot, int32_t frame, float radius, float x, float y,
                         float z) {
    return anySurfaceHits(e, slot, [&](const MeshObjectX& surface) {
        return collideMeshSphere(e, surface, frame, radius, x, y, z);
    });
}

float collideObjectRay(Lumora3D& e, int32_t slot, int32_t frame, float ox, float oy, float oz,
                       float dx, float dy, float dz) {
    const ObjectSlot* s = objectSlotAt(e, slot);
    if (!s || s->surfaces.count == 0) return 0;
    NearestHits hits;
    for (uint32_t i = 0; i < s->surfaces.count; ++i) {
        const float h = collideMeshRay(e, s->surfaces[i], frame, ox, oy, oz, dx, dy, dz);
        hits.offer(h, lastCollisionVertex);
    }
    return hits.decide();
}

float collideObjectCone(Lumora3D& e, int32_t slot, int32_t frame, float x, float y, float z,
                        float dx, float dy, float dz, float halfAngle) {
    return anySurfaceHits(e, slot,
                          [&](const MeshObjectX& surface) {
                              return collideMeshCone(e, surface, frame, x, y, z, dx, dy, dz,
                                                     halfAngle) != 0;
                          })
               ? 1.0f
               : 0.0f;
}

bool sphereInTransformedBox(Lumora3D& e, float x, float y, float z, float radius, float hx,
                            float hy, float hz) {
    float inverse[16];
    rigidInverseOfCurrentTransform(e, inverse);
    return overlapSphereBox(transformPoint(inverse, Vec3{x, y, z}), radius * radius, hx, hy, hz);
}

} // namespace tdl
