// Triangle building walks each frame's nodes once with a window of three pending corners;
// edge linking welds frame 0's corners by position into keys and pairs the edges of every
// face with those of all later faces (both quadratic, run once per surface).
#include "mesh/triangle_lists.h"

#include <cmath>

namespace tdl {

namespace {

enum class GroupType { List, Strip, Fan };

// Appends the triangles of one frame's nodes to its (emptied) triangle list. False when the
// list cannot grow; what was appended so far stays.
bool buildFrameTriangles(MeshFrame& frame, const GrowArray<uint32_t>& palette) {
    GrowArray<MeshVertex>& out = frame.triangleVertices;
    out.count = 0;
    if (!reserveVertexArray(out, frame.nodes.count / 3)) return false;
    MeshVertex corner[3];
    uint32_t k = 0;
    GroupType type = GroupType::List;
    int parity = 0;
    for (uint32_t i = 0; i < frame.nodes.count; ++i) {
        const MeshVertex& node = frame.nodes[i];
        const uint32_t colour = node.paletteIndex < palette.count ? palette[node.paletteIndex] : 0;
        if (colour == MESH_GROUP_STRIP) {
            k = 0;
            type = GroupType::Strip;
            parity = 0;
            continue;
        }
        if (colour == MESH_GROUP_TRIANGLES) {
            k = 0;
            type = GroupType::List; // the strip parity stays as it was
            continue;
        }
        if (colour == MESH_GROUP_FAN) {
            k = 0;
            type = GroupType::Fan;
            continue;
        }
        corner[k++] = node;
        if (k < 3) continue;
        for (const MeshVertex& c : corner)
            if (!out.push(c)) return false;
        switch (type) {
        case GroupType::List:
            k = 0;
            break;
        case GroupType::Strip:
            // Every second strip triangle swaps its first two corners to keep the winding.
            k = 2;
            parity ^= 1;
            if (parity == 1)
                corner[0] = corner[2];
            else
                corner[1] = corner[2];
            break;
        case GroupType::Fan:
            k = 2;
            corner[1] = corner[2];
            break;
        }
    }
    return true;
}

// A real colour other than white: neither a group marker (-1 to -4) nor 0xFFFFFF.
bool isTintingColour(uint32_t colour) {
    return !isGroupMarker(colour) && (colour & 0xFFFFFFu) != 0xFFFFFFu;
}

bool sameWeldPoint(const Vec3& a, const Vec3& b) {
    return std::fabs(a.x - b.x) < EDGE_WELD_DISTANCE && std::fabs(a.y - b.y) < EDGE_WELD_DISTANCE &&
           std::fabs(a.z - b.z) < EDGE_WELD_DISTANCE;
}

} // namespace

void buildTriangles(MeshObjectX& surface) {
    if (surface.frames.count == 0) return;
    for (uint32_t f = 0; f < surface.frames.count; ++f)
        buildFrameTriangles(surface.frames[f], surface.palette);
    copyVertexArray(surface.drawVertices, surface.frames[0].triangleVertices);
    surface.hasVertexColours = 0;
    for (uint32_t i = 0; i < surface.palette.count; ++i) {
        if (isTintingColour(surface.palette[i])) {
            surface.hasVertexColours = 1;
            break;
        }
    }
}

void MeshObjectX::buildTriangles() {
    tdl::buildTriangles(*this);
}

void buildEdgeLinks(MeshObjectX& surface) {
    if (surface.frames.count == 0 || surface.edges.count != 0) return;
    const GrowArray<MeshVertex>& corners = surface.frames[0].triangleVertices;
    const uint32_t faces = corners.count / 3;
    const uint32_t edgeCount = faces * 3; // at most corners.count, so it fits
    if (edgeCount == 0) return;
    GrowArray<uint32_t> keys{1, 1};
    if (!surface.edges.reserve(edgeCount) || !keys.reserve(edgeCount)) return;
    surface.edges.count = edgeCount;
    for (uint32_t e = 0; e < edgeCount; ++e)
        surface.edges[e].neighbourFace = -1;

    // Welding: each corner's key is the first corner at (nearly) the same point.
    keys.count = edgeCount;
    for (uint32_t i = 0; i < edgeCount; ++i) {
        uint32_t j = 0;
        while (j < i && !sameWeldPoint(corners[j].position, corners[i].position))
            ++j;
        keys[i] = j;
    }

    // Pairing: an open edge is compared with every edge of every later face; each match
    // links both ways and the scan goes on, so the last matching face wins.
    for (uint32_t i = 0; i + 1 < faces; ++i) {
        for (uint32_t e = 0; e < 3; ++e) {
            EdgeLink& link = surface.edges[i * 3 + e];
            if (link.neighbourFace != -1) continue;
            const uint32_t a = keys[i * 3 + e];
            const uint32_t b = keys[i * 3 + (e + 1) % 3];
            for (uint32_t l = i + 1; l < faces; ++l) {
                for (uint32_t m = 0; m < 3; ++m) {
                    const uint32_t c = keys[l * 3 + m];
                    const uint32_t d = keys[l * 3 + (m + 1) % 3];
                    if ((a == c && b == d) || (a == d && b == c)) {
                        link.neighbourFace = static_cast<int32_t>(l);
                        surface.edges[l * 3 + m].neighbourFace = static_cast<int32_t>(i);
                    }
                }
            }
        }
    }
}

} // namespace tdl
