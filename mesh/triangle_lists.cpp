// Triangle building walks each frame's nodes once with a window of three pending corners;
// edge linking welds frame 0's corners by position into keys and pairs the edges of every
// face with those of all later faces (both quadratic, run once per surface).
#include "mesh/triangle_lists.h"

#include <cmath>
#include <new>
#include <unordered_map>
#include <vector>

namespace tdl {

namespace {

enum class GroupType { List, Strip, Fan };

// Walks one frame's nodes as the groups they form and calls emit(c0, c1, c2) with the node
// indices of each triangle's corners, in drawing order.
template <typename Emit>
bool walkFrameTriangles(const MeshFrame& frame, const GrowArray<uint32_t>& palette, Emit emit) {
    uint32_t corner[3] = {0, 0, 0};
    uint32_t k = 0;
    GroupType type = GroupType::List;
    int parity = 0;
    for (uint32_t i = 0; i < frame.nodes.count; ++i) {
        const uint8_t index = frame.nodes[i].paletteIndex;
        const uint32_t colour = index < palette.count ? palette[index] : 0;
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
        corner[k++] = i;
        if (k < 3) continue;
        if (!emit(corner[0], corner[1], corner[2])) return false;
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

// Replaces one frame's triangle list with the triangles of its nodes. The corners are
// counted first and the list is reserved once: for a third of the node count when they fit
// the block that gives, else for all of them, so that no block is filled and then left.
// False when the list cannot grow; the list is then empty.
bool buildFrameTriangles(MeshFrame& frame, const GrowArray<uint32_t>& palette) {
    GrowArray<MeshVertex>& out = frame.triangleVertices;
    out.count = 0;
    uint64_t corners = 0;
    walkFrameTriangles(frame, palette, [&](uint32_t, uint32_t, uint32_t) {
        corners += 3;
        return true;
    });
    const uint32_t third = frame.nodes.count / 3;
    const uint64_t thirdBlock =
        out.capacity > third ? out.capacity
                             : growArrayCapacityFor(third, out.growthStep, out.minimumCapacity);
    if (!reserveVertexArray(out, corners <= thirdBlock ? third : static_cast<int64_t>(corners)))
        return false;
    const MeshVertex* nodes = frame.nodes.data;
    MeshVertex* to = out.data;
    walkFrameTriangles(frame, palette, [&](uint32_t a, uint32_t b, uint32_t c) {
        to[out.count] = nodes[a];
        to[out.count + 1] = nodes[b];
        to[out.count + 2] = nodes[c];
        out.count += 3;
        return true;
    });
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

// Welding cells: twice the weld distance, so two points that weld lie in the same or in
// neighbouring cells on every axis. Cell numbers saturate; far-out points share the edge
// cells and are still compared exactly.
constexpr double WELD_CELL = 2.0 * EDGE_WELD_DISTANCE;

int64_t weldCell(float x) {
    const double c = std::floor(static_cast<double>(x) / WELD_CELL);
    constexpr double LIMIT = 4.0e18;
    return static_cast<int64_t>(c < -LIMIT ? -LIMIT : c > LIMIT ? LIMIT : c);
}

struct CellKey {
    int64_t x, y, z;
    bool operator==(const CellKey&) const = default;
};

struct CellHash {
    size_t operator()(const CellKey& k) const {
        uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<uint64_t>(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h);
    }
};

// Each corner's key: the first corner j <= i at (nearly) the same point, found among the
// corners of the 27 cells around it (each cell lists its corners in increasing order). A
// corner that is no finite point welds to nothing, itself included, and keeps its own index.
std::vector<uint32_t> weldKeys(const GrowArray<MeshVertex>& corners, uint32_t n) {
    std::vector<uint32_t> keys(n);
    std::unordered_map<CellKey, std::vector<uint32_t>, CellHash> cells;
    cells.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const Vec3& p = corners[i].position;
        keys[i] = i;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        const CellKey home{weldCell(p.x), weldCell(p.y), weldCell(p.z)};
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const auto it = cells.find({home.x + dx, home.y + dy, home.z + dz});
                    if (it == cells.end()) continue;
                    for (uint32_t j : it->second) {
                        if (j >= keys[i]) break;
                        if (sameWeldPoint(corners[j].position, p)) {
                            keys[i] = j;
                            break;
                        }
                    }
                }
        cells[home].push_back(i);
    }
    return keys;
}

// The unordered pair of keys of edge e (corner k to corner (k + 1) mod 3 of its face).
uint64_t edgePairKey(const std::vector<uint32_t>& keys, uint32_t e) {
    const uint32_t a = keys[e];
    const uint32_t b = keys[e - e % 3 + (e % 3 + 1) % 3];
    return a < b ? (static_cast<uint64_t>(a) << 32) | b : (static_cast<uint64_t>(b) << 32) | a;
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
    if (!surface.edges.reserve(edgeCount)) return;
    std::vector<uint32_t> keys;
    try {
        keys = weldKeys(corners, edgeCount);
    } catch (const std::bad_alloc&) {
        return;
    }
    surface.edges.count = edgeCount;
    for (uint32_t e = 0; e < edgeCount; ++e)
        surface.edges[e].neighbourFace = -1;

    // Pairing. Edges only ever link to edges with the same pair of keys, so each such group
    // can be settled on its own. The ordered scan (every open edge of face i against every
    // edge of the later faces, each match linking both ways, the last match winning) leaves
    // in a group with faces first..last: the edges of `first` naming `last`, every other
    // edge naming `first` (they are no longer open when their own face's turn comes), and a
    // group within one face unlinked. So the first and last face of each group are enough.
    struct FaceRange {
        int32_t first, last;
    };
    std::unordered_map<uint64_t, FaceRange> groups;
    try {
        groups.reserve(edgeCount);
        for (uint32_t e = 0; e < edgeCount; ++e) {
            const int32_t face = static_cast<int32_t>(e / 3);
            auto [it, added] = groups.try_emplace(edgePairKey(keys, e), FaceRange{face, face});
            if (!added) it->second.last = face;
        }
    } catch (const std::bad_alloc&) {
        surface.edges.count = 0;
        return;
    }
    for (uint32_t e = 0; e < edgeCount; ++e) {
        const FaceRange range = groups.find(edgePairKey(keys, e))->second;
        if (range.first == range.last) continue;
        const int32_t face = static_cast<int32_t>(e / 3);
        surface.edges[e].neighbourFace = face == range.first ? range.last : range.first;
    }
}

} // namespace tdl
