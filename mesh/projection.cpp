// Projection and unprojection, in f32 and in the order the transforms are applied: view,
// then projection, then the perspective divide and the viewport mapping.
#include "mesh/projection.h"

namespace tdl {

namespace {

// m * (v0, v1, v2, v3) for a column-order matrix.
void transform(const float m[16], const float v[4], float out[4]) {
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

// a * b for column-order matrices.
void multiply(const float a[16], const float b[16], float out[16]) {
    // Entry (r, c) is row r of a dotted with column c of b, stored contiguously at b[c * 4 .. c *
    // 4 + 3]; out must not share storage with a or b, because inputs are still read after the
    // first writes.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[c * 4 + r] = a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] + a[8 + r] * b[c * 4 + 2] +
                             a[12 + r] * b[c * 4 + 3];
}

// p * q - r * s: a 2 x 2 minor.
float det2(float p, float q, float r, float s) {
    return p * q - r * s;
}

// General 4 x 4 inverse: the adjugate (from the 2 x 2 minors of the upper and lower row pairs)
// divided by the determinant. The formula is the same for either storage order. False when
// the determinant is exactly 0.
bool invert(const float m[16], float out[16]) {
    const float a00 = m[0], a01 = m[1], a02 = m[2], a03 = m[3];
    const float a10 = m[4], a11 = m[5], a12 = m[6], a13 = m[7];
    const float a20 = m[8], a21 = m[9], a22 = m[10], a23 = m[11];
    const float a30 = m[12], a31 = m[13], a32 = m[14], a33 = m[15];
    // s0..s5 are the 2 x 2 minors of the first two four-value groups and c0..c5 those of the last
    // two; the determinant pairs each upper minor with its complementary lower minor.
    const float s0 = det2(a00, a11, a10, a01);
    const float s1 = det2(a00, a12, a10, a02);
    const float s2 = det2(a00, a13, a10, a03);
    const float s3 = det2(a01, a12, a11, a02);
    const float s4 = det2(a01, a13, a11, a03);
    const float s5 = det2(a02, a13, a12, a03);
    const float c0 = det2(a20, a31, a30, a21);
    const float c1 = det2(a20, a32, a30, a22);
    const float c2 = det2(a20, a33, a30, a23);
    const float c3 = det2(a21, a32, a31, a22);
    const float c4 = det2(a21, a33, a31, a23);
    const float c5 = det2(a22, a33, a32, a23);
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Only an exact zero fails; a nearly singular matrix passes and yields very large entries.
    if (det == 0) return false;
    const float adjugate[16] = {a11 * c5 - a12 * c4 + a13 * c3,  -a01 * c5 + a02 * c4 - a03 * c3,
                                a31 * s5 - a32 * s4 + a33 * s3,  -a21 * s5 + a22 * s4 - a23 * s3,
                                -a10 * c5 + a12 * c2 - a13 * c1, a00 * c5 - a02 * c2 + a03 * c1,
                                -a30 * s5 + a32 * s2 - a33 * s1, a20 * s5 - a22 * s2 + a23 * s1,
                                a10 * c4 - a11 * c2 + a13 * c0,  -a00 * c4 + a01 * c2 - a03 * c0,
                                a30 * s4 - a31 * s2 + a33 * s0,  -a20 * s4 + a21 * s2 - a23 * s0,
                                -a10 * c3 + a11 * c1 - a12 * c0, a00 * c3 - a01 * c1 + a02 * c0,
                                -a30 * s3 + a31 * s1 - a32 * s0, a20 * s3 - a21 * s1 + a22 * s0};
    for (int i = 0; i < 16; ++i)
        out[i] = adjugate[i] / det;
    return true;
}

} // namespace

bool projectToScreen(float x, float y, float z, float& sx, float& sy, float& sz,
                     const int32_t viewport[4], const float projection[16], const float view[16]) {
    const float point[4] = {x, y, z, 1.0f};
    float eye[4], clip[4];
    transform(view, point, eye);
    transform(projection, eye, clip);
    // A point on a perspective camera's plane (eye z 0) has clip w 0; returning before any write
    // leaves the outputs as they were.
    if (clip[3] == 0) return false;
    const float inverseW = 1.0f / clip[3];
    const float qx = clip[0] * inverseW, qy = clip[1] * inverseW, qz = clip[2] * inverseW;
    const float vx = static_cast<float>(viewport[0]), vy = static_cast<float>(viewport[1]);
    const float width = static_cast<float>(viewport[2]);
    const float height = static_cast<float>(viewport[3]);
    // Device x -1..1 spans vx..vx + width; with viewport {10, 20, 640, 480} and qx 0, 10 + 320 =
    // 330.
    sx = vx + (qx + 1.0f) * width * 0.5f;
    // Device y 0 gives 480 - (20 + 240) = 220 for that viewport; y -1 gives height - vy and y 1
    // gives -vy.
    sy = height - (vy + (qy + 1.0f) * height * 0.5f);
    sz = (qz + 1.0f) * 0.5f;
    return true;
}

bool unprojectFromScreen(float sx, float sy, float sz, float& x, float& y, float& z,
                         const int32_t viewport[4], const float projection[16],
                         const float view[16]) {
    float combined[16], inverse[16];
    // One inverse of projection * view undoes both transforms in a single step.
    multiply(projection, view, combined);
    if (!invert(combined, inverse)) {
        // Entries with i % 5 == 0 are 0, 5, 10 and 15, the diagonal, so the device coordinates
        // come back unchanged as the world point.
        for (int i = 0; i < 16; ++i)
            inverse[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    const float vx = static_cast<float>(viewport[0]), vy = static_cast<float>(viewport[1]);
    const float width = static_cast<float>(viewport[2]);
    const float height = static_cast<float>(viewport[3]);
    // Inverse of the viewport mapping with sy measured up from vy and no height flip, so a
    // projected sy must first become height - sy.
    const float ndc[4] = {2.0f * (sx - vx) / width - 1.0f, 2.0f * (sy - vy) / height - 1.0f,
                          2.0f * sz - 1.0f, 1.0f};
    float o[4];
    transform(inverse, ndc, o);
    // Checked before any write, so on failure the outputs stay untouched.
    if (o[3] == 0) return false;
    x = o[0] / o[3];
    y = o[1] / o[3];
    z = o[2] / o[3];
    return true;
}

} // namespace tdl
