#include "mesh/mesh_normals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tdl {
namespace {

constexpr uint32_t RED = 0x0000FF;
constexpr uint32_t BLUE = 0xFF0000;

// A mesh that counts how often its triangles are rebuilt.
struct CountingMesh : MeshObject {
    int builds = 0;
    void buildTriangles() override { ++builds; }
};

struct NodeSpec {
    float x, y, z;
    uint32_t colour = RED;
    float u = 0, v = 0;
};

void appendNodes(MeshFrame& frame, const std::vector<NodeSpec>& nodes) {
    for (const NodeSpec& n : nodes) {
        MeshVertex v;
        v.position = Vec3{n.x, n.y, n.z};
        v.u = n.u;
        v.v = n.v;
        setVertexColour(v, n.colour);
        EXPECT_TRUE(frame.nodes.push(v));
    }
}

MeshFrame& addFrame(MeshObject& mesh, const std::vector<NodeSpec>& nodes) {
    EXPECT_TRUE(reserveMeshFrameArray(mesh.frames, mesh.frames.count + 1));
    MeshFrame& frame = mesh.frames[mesh.frames.count++];
    appendNodes(frame, nodes);
    return frame;
}

NodeSpec marker(uint32_t group) {
    return NodeSpec{0, 0, 0, group};
}

void expectVector(const Vec3& got, const Vec3& want, const char* what, int index) {
    EXPECT_NEAR(got.x, want.x, 1e-6) << what << " " << index;
    EXPECT_NEAR(got.y, want.y, 1e-6) << what << " " << index;
    EXPECT_NEAR(got.z, want.z, 1e-6) << what << " " << index;
}

void expectNormals(const MeshFrame& frame, const std::vector<Vec3>& normals) {
    ASSERT_EQ(frame.nodes.count, normals.size());
    for (uint32_t i = 0; i < frame.nodes.count; ++i)
        expectVector(frame.nodes[i].normal, normals[i], "normal", int(i));
}

constexpr float R = 0.70710677f; // 1 / sqrt(2)

TEST(MeshNormals, GroupWalksGiveFaceNormals) {
    struct Case {
        const char* name;
        std::vector<NodeSpec> nodes;
        bool byPosition;
        std::vector<Vec3> normals;
    } cases[] = {
        {"list",
         {marker(MESH_GROUP_TRIANGLES), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         false,
         {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}}}, // the marker takes entry 0
        // The strip's second triangle runs the other way and is turned back: one normal.
        {"strip",
         {marker(MESH_GROUP_STRIP), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
         false,
         {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}}},
        // Nodes before any marker form a list; the seventh node is in no triangle.
        {"unmarked list",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {5, 5, 5}},
         false,
         {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}}},
        // A fan is walked like a strip without turning: after the first triangle (apex, b1,
        // b2) come the rim triangles (b1, b2, b3), (b2, b3, b4), (b3, b4, b1).
        {"fan by index",
         {marker(MESH_GROUP_FAN),
          {0, 0, 1},
          {-1, -1, 0},
          {1, -1, 0},
          {1, 1, 0},
          {-1, 1, 0},
          {-1, -1, 0}},
         false,
         {{0, R, -R},
          {0, R, -R},
          {0, 0.31622776f, -0.94868330f},
          {0, 0.19611613f, -0.98058068f},
          {0, 0, -1},
          {0, 0, -1},
          {0, 0, -1}}},
        // With position keys the two b1 nodes share one sum.
        {"fan by position",
         {marker(MESH_GROUP_FAN),
          {0, 0, 1},
          {-1, -1, 0},
          {1, -1, 0},
          {1, 1, 0},
          {-1, 1, 0},
          {-1, -1, 0}},
         true,
         {{0, R, -R},
          {0, R, -R},
          {0, 0.19611613f, -0.98058068f},
          {0, 0.19611613f, -0.98058068f},
          {0, 0, -1},
          {0, 0, -1},
          {0, 0.19611613f, -0.98058068f}}},
        // A -4 marker starts a strip-like walk without turning.
        {"minus four",
         {marker(0xFFFFFFFC), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
         false,
         {{0, 0, -1}, {0, 0, -1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingMesh mesh;
        const MeshFrame& frame = addFrame(mesh, c.nodes);
        computeMeshNormals(mesh, true, c.byPosition, false);
        expectNormals(frame, c.normals);
        EXPECT_EQ(mesh.normalsValid, 1);
        EXPECT_EQ(mesh.tangentsValid, 0);
        EXPECT_EQ(mesh.builds, 1);
    }
}

TEST(MeshNormals, CornerTableCarriesOverToLaterFrames) {
    CountingMesh mesh;
    const MeshFrame& first =
        addFrame(mesh, {marker(MESH_GROUP_TRIANGLES), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Frame 1 continues the list group and finds frame 0's normalised sums by node index.
    const MeshFrame& second =
        addFrame(mesh, {marker(MESH_GROUP_TRIANGLES), {0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
    computeMeshNormals(mesh, true, false, false);
    expectNormals(first, {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    expectNormals(second, {{0, R, -R}, {0, R, -R}, {0, R, -R}, {0, R, -R}});
    EXPECT_EQ(mesh.builds, 1);
}

TEST(MeshNormals, TangentsFollowTextureDirections) {
    struct Case {
        const char* name;
        std::vector<NodeSpec> nodes;
        Vec3 tangent, bitangent; // of every node
    } cases[] = {
        {"u along x, v along y",
         {marker(MESH_GROUP_TRIANGLES),
          {0, 0, 0, RED, 0, 0},
          {1, 0, 0, RED, 1, 0},
          {0, 1, 0, RED, 0, 1}},
         {1, 0, 0},
         {0, 1, 0}},
        {"u along y, v against x",
         {marker(MESH_GROUP_TRIANGLES),
          {0, 0, 0, RED, 0, 0},
          {1, 0, 0, RED, 0, -1},
          {0, 1, 0, RED, 1, 0}},
         {0, 1, 0},
         {-1, 0, 0}},
        // Equal texture coordinates in the first triangle: zero vectors, left unnormalised.
        {"degenerate first",
         {marker(MESH_GROUP_TRIANGLES),
          {0, 0, 0, RED, 0.5f, 0.5f},
          {1, 0, 0, RED, 0.5f, 0.5f},
          {0, 1, 0, RED, 0.5f, 0.5f}},
         {0, 0, 0},
         {0, 0, 0}},
        // A degenerate triangle after a good one adds the good one's vectors again.
        {"degenerate after good",
         {marker(MESH_GROUP_TRIANGLES),
          {0, 0, 0, RED, 0, 0},
          {2, 0, 0, RED, 1, 0},
          {0, 2, 0, RED, 0, 1},
          {5, 0, 0, RED, 0.5f, 0.5f},
          {6, 0, 0, RED, 0.5f, 0.5f},
          {5, 1, 0, RED, 0.5f, 0.5f}},
         {1, 0, 0},
         {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingMesh mesh;
        const MeshFrame& frame = addFrame(mesh, c.nodes);
        computeMeshNormals(mesh, true, false, true);
        EXPECT_EQ(mesh.tangentsValid, 1);
        for (uint32_t i = 0; i < frame.nodes.count; ++i) {
            expectVector(frame.nodes[i].tangent, c.tangent, "tangent", int(i));
            expectVector(frame.nodes[i].bitangent, c.bitangent, "bitangent", int(i));
        }
    }
}

TEST(MeshNormals, FlagsGateTheWork) {
    CountingMesh mesh;
    computeMeshNormals(mesh, true, false, true); // no frames
    MeshFrame& frame = addFrame(mesh, {});
    computeMeshNormals(mesh, true, false, true); // no nodes in frame 0
    EXPECT_EQ(mesh.builds, 0);
    EXPECT_EQ(mesh.normalsValid, 0);

    appendNodes(frame, {marker(MESH_GROUP_TRIANGLES),
                        {0, 0, 0, RED, 0, 0},
                        {1, 0, 0, RED, 1, 0},
                        {0, 1, 0, RED, 0, 1}});
    computeMeshNormals(mesh, true, false, false);
    ASSERT_EQ(mesh.builds, 1);
    // Same flags again: nothing is computed and nothing rebuilt, even after the nodes moved.
    frame.nodes[3].position = Vec3{0, 0, 5};
    computeMeshNormals(mesh, true, false, false);
    EXPECT_EQ(mesh.builds, 1);
    expectVector(frame.nodes[1].normal, {0, 0, -1}, "normal", 1);
    // Tangents are still missing: only they are computed.
    computeMeshNormals(mesh, true, false, true);
    EXPECT_EQ(mesh.builds, 2);
    EXPECT_EQ(mesh.tangentsValid, 1);
    expectVector(frame.nodes[1].normal, {0, 0, -1}, "normal", 1);
    computeMeshNormals(mesh, true, true, true);
    EXPECT_EQ(mesh.builds, 2);
}

TEST(MeshPalette, DistinctWordsInOrderOfFirstAppearance) {
    MeshObject mesh;
    addFrame(mesh, {{0, 0, 0, RED}, marker(MESH_GROUP_TRIANGLES), {0, 0, 0, RED}});
    addFrame(mesh, {{0, 0, 0, BLUE}, {0, 0, 0, RED}});
    ASSERT_TRUE(mesh.palette.push(0x777777)); // an old palette is replaced in its block
    const uint32_t* block = mesh.palette.data;
    rebuildMeshPalette(mesh);
    ASSERT_EQ(mesh.palette.count, 3u);
    EXPECT_EQ(mesh.palette.data, block);
    EXPECT_EQ(mesh.palette[0], RED);
    EXPECT_EQ(mesh.palette[1], MESH_GROUP_TRIANGLES);
    EXPECT_EQ(mesh.palette[2], BLUE);
    const int want[2][3] = {{0, 1, 0}, {2, 0}};
    for (uint32_t f = 0; f < 2; ++f)
        for (uint32_t i = 0; i < mesh.frames[f].nodes.count; ++i)
            EXPECT_EQ(mesh.frames[f].nodes[i].paletteIndex, want[f][i]) << f << " " << i;
}

TEST(MeshPalette, MoreWordsThanOneByteIndexes) {
    // 300 real colours, then two markers: the markers keep entries, the colours beyond the
    // 254 that fit take their nearest neighbour's index.
    MeshObject mesh;
    std::vector<NodeSpec> nodes;
    for (uint32_t c = 0; c < 300; ++c)
        nodes.push_back(NodeSpec{0, 0, 0, c});
    nodes.push_back(marker(MESH_GROUP_TRIANGLES));
    nodes.push_back(marker(MESH_GROUP_STRIP));
    const MeshFrame& frame = addFrame(mesh, nodes);
    rebuildMeshPalette(mesh);
    ASSERT_EQ(mesh.palette.count, 256u);
    for (uint32_t c = 0; c < 254; ++c) {
        EXPECT_EQ(mesh.palette[c], c);
        EXPECT_EQ(frame.nodes[c].paletteIndex, c);
    }
    EXPECT_EQ(mesh.palette[254], MESH_GROUP_TRIANGLES);
    EXPECT_EQ(mesh.palette[255], MESH_GROUP_STRIP);
    EXPECT_EQ(frame.nodes[300].paletteIndex, 254);
    EXPECT_EQ(frame.nodes[301].paletteIndex, 255);
    EXPECT_EQ(frame.nodes[254].paletteIndex, 253); // red 254 -> red 253
    EXPECT_EQ(frame.nodes[255].paletteIndex, 253);
    EXPECT_EQ(frame.nodes[256].paletteIndex, 0); // 0x000100 -> black
    EXPECT_EQ(frame.nodes[257].paletteIndex, 1); // 0x000101 -> 0x000001
}

// The palette rule as the header states it, searched the plain way: the distinct words in
// order of first appearance; with more than 256 of them, the markers and the first real
// colours that leave room for them, and each further colour at its nearest (first nearest)
// real entry. Gives the palette and every node's index.
void referencePalette(const MeshObject& mesh, std::vector<uint32_t>& palette,
                      std::vector<uint8_t>& indices) {
    std::vector<uint32_t> distinct;
    for (uint32_t f = 0; f < mesh.frames.count; ++f)
        for (uint32_t i = 0; i < mesh.frames[f].nodes.count; ++i) {
            const uint32_t c = mesh.frames[f].nodes[i].colour;
            if (std::find(distinct.begin(), distinct.end(), c) == distinct.end())
                distinct.push_back(c);
        }
    const auto markers = std::count_if(distinct.begin(), distinct.end(), isGroupMarker);
    const size_t realRoom = distinct.size() > 256 ? 256 - markers : distinct.size();
    palette.clear();
    size_t reals = 0;
    for (uint32_t c : distinct) {
        if (isGroupMarker(c) || reals < realRoom) palette.push_back(c);
        if (!isGroupMarker(c) && reals < realRoom) ++reals;
    }
    indices.clear();
    for (uint32_t f = 0; f < mesh.frames.count; ++f)
        for (uint32_t i = 0; i < mesh.frames[f].nodes.count; ++i) {
            const uint32_t c = mesh.frames[f].nodes[i].colour;
            const auto at = std::find(palette.begin(), palette.end(), c);
            size_t index = static_cast<size_t>(at - palette.begin());
            if (at == palette.end()) {
                int best = INT32_MAX;
                for (size_t j = 0; j < palette.size(); ++j) {
                    if (isGroupMarker(palette[j])) continue;
                    int d = 0;
                    for (int shift = 0; shift < 24; shift += 8) {
                        const int e = int((palette[j] >> shift) & 255) - int((c >> shift) & 255);
                        d += e * e;
                    }
                    if (d < best) {
                        best = d;
                        index = j;
                    }
                }
            }
            indices.push_back(static_cast<uint8_t>(index));
        }
}

TEST(MeshPalette, ManyColoursAcrossFramesFollowTheRule) {
    // Runs of one colour (a face's corners), markers between them, colours coming back
    // later and in a second frame; once with few colours and once with 4,000.
    for (const uint32_t colours : {200u, 4000u}) {
        SCOPED_TRACE(colours);
        MeshObject mesh;
        uint32_t seed = 12345;
        const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (int f = 0; f < 2; ++f) {
            std::vector<NodeSpec> nodes;
            for (int face = 0; face < 3000; ++face) {
                nodes.push_back(marker(face % 7 == 3 ? MESH_GROUP_STRIP : MESH_GROUP_FAN));
                const uint32_t c = (next() >> 8) % colours * 0x010307u & 0xFFFFFFu;
                for (int k = 0; k < 4; ++k)
                    nodes.push_back(NodeSpec{0, 0, 0, c});
            }
            addFrame(mesh, nodes);
        }
        std::vector<uint32_t> palette;
        std::vector<uint8_t> indices;
        referencePalette(mesh, palette, indices);
        rebuildMeshPalette(mesh);
        ASSERT_EQ(std::vector<uint32_t>(mesh.palette.data, mesh.palette.data + mesh.palette.count),
                  palette);
        std::vector<uint8_t> got;
        for (uint32_t f = 0; f < mesh.frames.count; ++f)
            for (uint32_t i = 0; i < mesh.frames[f].nodes.count; ++i)
                got.push_back(mesh.frames[f].nodes[i].paletteIndex);
        EXPECT_EQ(got, indices);
    }
}

} // namespace
} // namespace tdl
