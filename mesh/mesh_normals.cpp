// Normals, tangents and the palette of a mesh. The normal walk keeps one table of distinct
// corners for the whole call (not per frame), so later frames add onto what earlier frames
// left in the shared entries.
#include "mesh/mesh_normals.h"

#include <bit>
#include <cmath>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "mesh/intersection.h"

namespace tdl {

namespace {

// Palette entries a node's one-byte palette index reaches.
constexpr uint32_t PALETTE_INDEX_REACH = 256;

// Truncation toward zero of an extended-precision value to 64 bits as the x87 did it: NaN
// and values outside the range give the "integer indefinite" INT64_MIN.
int64_t truncToInt64(long double x) {
    if (!(x > -9223372036854775809.0L && x < 9223372036854775808.0L)) return INT64_MIN;
    return static_cast<int64_t>(x);
}

// Key of a corner: its node index, or the low 32 bits of x*256 + y*65536 + z*16777216 taken
// in extended precision and truncated to 64 bits.
uint32_t cornerKey(const MeshVertex& node, uint32_t index, bool smoothByPosition) {
    if (!smoothByPosition) return index;
    const long double weighted = static_cast<long double>(node.position.x) * 256.0L +
                                 static_cast<long double>(node.position.y) * 65536.0L +
                                 static_cast<long double>(node.position.z) * 16777216.0L;
    return static_cast<uint32_t>(static_cast<uint64_t>(truncToInt64(weighted)));
}

// One corner of the triangle window.
struct Corner {
    Vec3 position;
    uint32_t entry = 0; // index of its accumulator in the corner table
    float u = 0, v = 0;
};

float axis(const Vec3& p, int k) {
    return k == 0 ? p.x : (k == 1 ? p.y : p.z);
}

void addTo(Vec3& sum, const Vec3& add) {
    sum.x += add.x;
    sum.y += add.y;
    sum.z += add.z;
}

// The corner table: one accumulator per distinct key, with an index from key to entry.
// Keys in the table are distinct, so the entry found is the one a scan from the newest entry
// back would find.
struct CornerTable {
    GrowArray<MeshVertex> entries; // key in colour, sums in the vectors
    std::unordered_map<uint32_t, uint32_t> entryOf;

    // The entry with this key; a zeroed one is appended when there is none. False when the
    // table cannot grow.
    bool find(uint32_t key, uint32_t& entry) {
        try {
            const auto [it, added] = entryOf.try_emplace(key, entries.count);
            if (added) {
                MeshVertex fresh;
                fresh.colour = key;
                if (!entries.reserveDoubling(entries.count + 1)) {
                    entryOf.erase(it);
                    return false;
                }
                entries[entries.count++] = fresh;
            }
            entry = it->second;
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
};

// Distance between two colours in 8-bit RGB, squared.
int32_t colourDistance(uint32_t a, uint32_t b) {
    int32_t sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t d =
            static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

// Whether the nodes hold more distinct colour words than a one-byte index reaches, and how
// many distinct markers they hold.
struct PaletteCensus {
    bool overflows = false;
    uint32_t markers = 0;
};

PaletteCensus takePaletteCensus(const MeshObject& mesh) {
    PaletteCensus census;
    uint32_t markerSeen = 0; // bit per marker word (-1 to -4)
    std::unordered_set<uint32_t> colours;
    uint32_t last = 0;
    bool haveLast = false;
    for (uint32_t f = 0; f < mesh.frames.count; ++f) {
        const MeshFrame& frame = mesh.frames[f];
        for (uint32_t i = 0; i < frame.nodes.count; ++i) {
            const uint32_t colour = frame.nodes[i].colour;
            if (haveLast && colour == last) continue;
            last = colour;
            haveLast = true;
            if (isGroupMarker(colour))
                markerSeen |= 1u << (0xFFFFFFFFu - colour);
            else if (colours.size() <= PALETTE_INDEX_REACH) // more is only "too many"
                colours.insert(colour);
        }
    }
    census.markers = static_cast<uint32_t>(std::popcount(markerSeen));
    census.overflows = colours.size() + census.markers > PALETTE_INDEX_REACH;
    return census;
}

// The palette pass: with a limit of real colours, a new colour beyond it takes the nearest
// real palette colour's index instead of an entry. A map from each colour word met to the
// index its nodes take gives the first match of a palette search; once the limit is reached
// the real colours no longer change, so a colour's nearest entry is found once. False when
// the palette cannot grow.
bool collectPalette(MeshObject& mesh, uint32_t realColourLimit) {
    GrowArray<uint32_t>& palette = mesh.palette;
    palette.count = 0;
    uint32_t realColours = 0;
    std::unordered_map<uint32_t, uint32_t> indexOf;
    uint32_t last = 0, lastIndex = 0;
    bool haveLast = false;
    for (uint32_t f = 0; f < mesh.frames.count; ++f) {
        MeshFrame& frame = mesh.frames[f];
        for (uint32_t i = 0; i < frame.nodes.count; ++i) {
            MeshVertex& node = frame.nodes[i];
            if (!haveLast || node.colour != last) {
                const auto [it, added] = indexOf.try_emplace(node.colour, palette.count);
                if (added) {
                    const bool marker = isGroupMarker(node.colour);
                    if (marker || realColours < realColourLimit) {
                        if (!palette.push(node.colour)) return false;
                        if (!marker) ++realColours;
                    } else {
                        int32_t best = INT32_MAX;
                        for (uint32_t j = 0; j < palette.count; ++j) {
                            if (isGroupMarker(palette[j])) continue;
                            const int32_t d = colourDistance(palette[j], node.colour);
                            if (d < best) {
                                best = d;
                                it->second = j;
                            }
                        }
                        if (best == INT32_MAX) it->second = palette.count; // none to take
                    }
                }
                last = node.colour;
                lastIndex = it->second;
                haveLast = true;
            }
            node.paletteIndex = static_cast<uint8_t>(lastIndex);
        }
    }
    return true;
}

} // namespace

void computeMeshNormals(MeshObject& mesh, bool doNormals, bool smoothByPosition, bool doTangents) {
    if (mesh.frames.count == 0 || mesh.frames[0].nodes.count == 0) return;
    doNormals = doNormals && mesh.normalsValid == 0;
    doTangents = doTangents && mesh.tangentsValid == 0;
    if (!doNormals && !doTangents) return;
    const int32_t normalsBefore = mesh.normalsValid;
    mesh.normalsValid = 1;

    CornerTable cornerTable; // distinct corners
    GrowArray<MeshVertex>& table = cornerTable.entries;
    GrowArray<uint32_t> nodeEntries; // per node of the current frame: its table entry
    if (!table.reserve(mesh.frames[0].nodes.count + 1)) {
        mesh.normalsValid = normalsBefore;
        return;
    }
    try {
        cornerTable.entryOf.reserve(mesh.frames[0].nodes.count + 1);
    } catch (const std::bad_alloc&) {
        mesh.normalsValid = normalsBefore;
        return;
    }

    Corner window[3];
    uint32_t group = MESH_GROUP_TRIANGLES; // once per call: a frame continues the last group
    float lastTangent[3] = {0, 0, 0};
    float lastBitangent[3] = {0, 0, 0};

    for (uint32_t f = 0; f < mesh.frames.count; ++f) {
        GrowArray<MeshVertex>& nodes = mesh.frames[f].nodes;
        nodeEntries.count = 0;
        if (!nodeEntries.reserve(nodes.count)) {
            mesh.normalsValid = normalsBefore;
            return;
        }
        bool flip = false;
        int corners = 0;
        for (uint32_t i = 0; i < nodes.count; ++i) {
            const MeshVertex& node = nodes[i];
            if (isGroupMarker(node.colour)) {
                nodeEntries[nodeEntries.count++] = 0;
                corners = 0;
                flip = false;
                group = node.colour;
                continue;
            }
            Corner& corner = window[corners];
            corner.position = node.position;
            if (doTangents) {
                corner.u = node.u;
                corner.v = node.v;
            }
            if (!cornerTable.find(cornerKey(node, i, smoothByPosition), corner.entry)) {
                mesh.normalsValid = normalsBefore;
                return;
            }
            nodeEntries[nodeEntries.count++] = corner.entry;
            if (++corners < 3) continue;

            // A triangle of the three corners. In a strip every second one runs the other way.
            bool reversed = false;
            if (group == MESH_GROUP_TRIANGLES) {
                flip = false;
                corners = 0;
            } else {
                reversed = group == MESH_GROUP_STRIP && flip;
                flip = !flip;
                corners = 2;
            }
            const Vec3& p0 = window[0].position;
            const Vec3& p1 = window[1].position;
            const Vec3& p2 = window[2].position;
            if (doNormals) {
                const Vec3 a = minus(p2, p1);
                const Vec3 b = minus(p1, p0);
                Vec3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
                if (reversed) n = Vec3{-n.x, -n.y, -n.z};
                for (const Corner& c : window)
                    addTo(table[c.entry].normal, n);
            }
            if (doTangents) {
                const float du1 = window[1].u - window[0].u;
                const float dv1 = window[1].v - window[0].v;
                const float du2 = window[2].u - window[0].u;
                const float dv2 = window[2].v - window[0].v;
                const float det = du1 * dv2 - dv1 * du2;
                if (std::fabs(det) > 0.00001f) {
                    for (int k = 0; k < 3; ++k) {
                        const float dp1 = axis(p1, k) - axis(p0, k);
                        const float dp2 = axis(p2, k) - axis(p0, k);
                        lastTangent[k] = (dp1 * dv2 - dp2 * dv1) / det;
                        lastBitangent[k] = (dp2 * du1 - dp1 * du2) / det;
                    }
                }
                const Vec3 t{lastTangent[0], lastTangent[1], lastTangent[2]};
                const Vec3 b{lastBitangent[0], lastBitangent[1], lastBitangent[2]};
                for (const Corner& c : window) {
                    addTo(table[c.entry].tangent, t);
                    addTo(table[c.entry].bitangent, b);
                }
            }
            // Slide: in strips and fans the next node pairs with the two before it.
            window[0] = window[1];
            window[1] = window[2];
        }

        // Write back the normalised sums; markers take entry 0 (none while the table is empty).
        for (uint32_t i = 0; i < nodes.count; ++i) {
            if (nodeEntries[i] >= table.count) continue;
            MeshVertex& entry = table[nodeEntries[i]];
            if (doNormals) {
                normalizeVector(entry.normal);
                nodes[i].normal = entry.normal;
            }
            if (doTangents) {
                normalizeVector(entry.bitangent);
                normalizeVector(entry.tangent);
                nodes[i].bitangent = entry.bitangent;
                nodes[i].tangent = entry.tangent;
            }
        }
        if (doTangents) mesh.tangentsValid = 1;
    }
    mesh.buildTriangles();
}

void rebuildMeshPalette(MeshObject& mesh) {
    // More distinct words than a one-byte index reaches: keep room for every marker.
    const PaletteCensus census = takePaletteCensus(mesh);
    collectPalette(mesh, census.overflows ? PALETTE_INDEX_REACH - census.markers : UINT32_MAX);
}

} // namespace tdl
