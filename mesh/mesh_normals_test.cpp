#include "mesh/mesh_normals.h"

#include <gtest/gtest.h>

#include <cmath>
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

} // namespace
} // namespace tdl
