// Whole-surface operations: bounds, scaling and reduction to one triangle. Bounds are taken
// over the triangle vertices, the corners the renderer and the culling actually use.
#include "mesh/surface_ops.h"

#include <cmath>

#include "graphics/gl_extensions.h"

namespace tdl {

namespace {

void scaleVec(Vec3& v, float sx, float sy, float sz) {
    v.x *= sx;
    v.y *= sy;
    v.z *= sz;
}

// The centre is the mean of the triangle corners (a corner repeated in several triangles counts
// each time) and the radius is the largest distance from it; the sums are kept in double to limit
// rounding over many corners.
void boundFrame(MeshFrame& frame) {
    const uint32_t n = frame.triangleVertices.count;
    frame.centre[0] = frame.centre[1] = frame.centre[2] = 0;
    frame.radius = 0;
    if (n == 0) return; // no corners: an empty sphere at the origin, never 0 / 0
    double sum[3] = {0, 0, 0};
    for (uint32_t i = 0; i < n; ++i) {
        const Vec3& p = frame.triangleVertices[i].position;
        sum[0] += p.x;
        sum[1] += p.y;
        sum[2] += p.z;
    }
    for (int k = 0; k < 3; ++k)
        frame.centre[k] = static_cast<float>(sum[k] / n);
    float largest = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const Vec3& p = frame.triangleVertices[i].position;
        const float dx = p.x - frame.centre[0], dy = p.y - frame.centre[1],
                    dz = p.z - frame.centre[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        // Squared distances within SURFACE_EPSILON_SQUARED count as 0, so round-off around a
        // single point gives radius 0.
        const float d = d2 <= SURFACE_EPSILON_SQUARED ? 0.0f : std::sqrt(d2);
        if (d > largest) largest = d;
    }
    frame.radius = largest;
}

} // namespace

// Only triangle vertices are read, so these must be built before bounds mean anything.
void computeFrameBounds(MeshObjectX& surface) {
    for (uint32_t f = 0; f < surface.frames.count; ++f)
        boundFrame(surface.frames[f]);
}

void scaleMesh(MeshObjectX& surface, float sx, float sy, float sz) {
    // Node vectors are scaled by the unit direction of (sx, sy, sz), e.g. (2, 2, 1) has length 3
    // and gives (2/3, 2/3, 1/3); a near-zero scale is used as given instead of dividing by almost
    // 0.
    const float length2 = sx * sx + sy * sy + sz * sz;
    float nx = sx, ny = sy, nz = sz;
    if (length2 > SURFACE_EPSILON_SQUARED) {
        const float length = std::sqrt(length2);
        nx /= length;
        ny /= length;
        nz /= length;
    }
    for (uint32_t f = 0; f < surface.frames.count; ++f) {
        MeshFrame& frame = surface.frames[f];
        // Triangle vertices scale every vector by the full factors, nodes only their positions.
        for (uint32_t i = 0; i < frame.triangleVertices.count; ++i) {
            MeshVertex& v = frame.triangleVertices[i];
            scaleVec(v.position, sx, sy, sz);
            scaleVec(v.normal, sx, sy, sz);
            scaleVec(v.tangent, sx, sy, sz);
            scaleVec(v.bitangent, sx, sy, sz);
        }
        for (uint32_t i = 0; i < frame.nodes.count; ++i) {
            MeshVertex& v = frame.nodes[i];
            scaleVec(v.position, sx, sy, sz);
            scaleVec(v.normal, nx, ny, nz);
            scaleVec(v.tangent, nx, ny, nz);
            scaleVec(v.bitangent, nx, ny, nz);
        }
    }
    // Bounds read triangle vertex positions, which have just moved.
    computeFrameBounds(surface);
    // The static buffer holds frame 0 as it was; dropping it makes the next draw refill it.
    if (surface.staticVbo && glExtensions.glBindBufferARB && glExtensions.glDeleteBuffersARB)
        glExtensions.glDeleteBuffersARB(1, &surface.staticVbo);
    surface.staticVbo = 0;
}

// Each surface drops its palette, edges and lit faces, keeps its first frame cut to three nodes
// and three triangle vertices, and fills the draw buffer from that frame.
void reduceObjectToTriangle(ObjectSlot& slot) {
    for (uint32_t s = 0; s < slot.surfaces.count; ++s) {
        MeshObjectX& surface = slot.surfaces[s];
        surface.palette.release();
        surface.edges.release();
        if (surface.frames.count > 0) {
            MeshFrame kept;
            // The copy is taken first because frames[0] lives in the array released just below.
            if (!copyMeshFrame(kept, surface.frames[0])) continue; // out of memory: unchanged
            if (kept.nodes.count > 3) kept.nodes.count = 3;
            if (kept.triangleVertices.count > 3) kept.triangleVertices.count = 3;
            surface.frames.release();
            surface.frames.growthStep = surface.frames.minimumCapacity = 1;
            // When this reservation fails the surface keeps no frames, and the draw buffer below
            // gets zero vertices.
            if (reserveMeshFrameArray(surface.frames, 1)) {
                surface.frames.count = 1;
                copyMeshFrame(surface.frames[0], kept);
            }
        }
        surface.litFaces.release();
        surface.drawVertices.release();
        // The draw buffer holds the kept triangle, so the renderer draws set vertices only.
        if (surface.drawVertices.reserve(3)) {
            const MeshFrame* frame = surface.frames.count ? &surface.frames[0] : nullptr;
            // At most 3, since the kept frame was cut to three triangle vertices, so the reserved
            // 3 slots suffice.
            const uint32_t n = frame ? frame->triangleVertices.count : 0;
            for (uint32_t i = 0; i < n; ++i)
                surface.drawVertices[i] = frame->triangleVertices[i];
            surface.drawVertices.count = n;
        }
    }
}

} // namespace tdl
