// Vec3: the three-f32 point or vector shared by the mesh records, the geometry tests and the
// 3D engine. Its layout (x, y, z at 0, 4, 8) is what GL reads inside a vertex record.
#pragma once

#include <cmath>

namespace tdl {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
static_assert(sizeof(Vec3) == 12, "a Vec3 is three packed f32");

// f32 component-wise difference and sum.
inline Vec3 minus(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 plus(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// The point p (w = 1) through a column-major 4x4 matrix, in f32.
inline Vec3 transformPoint(const float m[16], const Vec3& p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// At or below this squared length (or NaN) a vector is left as it is when normalised.
inline constexpr float NORMALISE_LIMIT = 1e-7f;

// f32 dot product.
inline float dot3(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// v at length 1, or v itself when it is too short to have a direction.
inline Vec3 normalisedOrAsIs(Vec3 v) {
    const float squared = dot3(v, v);
    if (!(squared > NORMALISE_LIMIT)) return v;
    const float length = std::sqrt(squared);
    return {v.x / length, v.y / length, v.z / length};
}

} // namespace tdl
