#include "mesh/triangle_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace tdl {
namespace {

constexpr uint32_t RED = 0x0000FF;
constexpr uint32_t WHITE = 0xFFFFFF;

// Node codes for the group tests: LIST, STRIP and FAN are markers; any code >= 0 is a vertex
// whose number is kept in position.x, so the output can be read back as numbers.
constexpr int LIST = -1, STRIP = -2, FAN = -3;

// Palette of the group tests: 0 red, 1 list marker, 2 strip marker, 3 fan marker.
void setGroupPalette(MeshObjectX& surface) {
    for (uint32_t colour : {RED, MESH_GROUP_TRIANGLES, MESH_GROUP_STRIP, MESH_GROUP_FAN})
        ASSERT_TRUE(surface.palette.push(colour));
}

MeshVertex codedNode(int code) {
    MeshVertex v;
    v.paletteIndex = code >= 0 ? 0 : static_cast<uint8_t>(-code);
    v.position = Vec3{static_cast<float>(code), 0, 0};
    v.u = static_cast<float>(code) * 0.5f;
    setVertexColour(v, code >= 0 ? RED : MESH_GROUP_TRIANGLES);
    return v;
}

MeshFrame& addFrame(MeshObjectX& surface, const std::vector<int>& codes) {
    EXPECT_TRUE(reserveMeshFrameArray(surface.frames, surface.frames.count + 1));
    MeshFrame& frame = surface.frames[surface.frames.count++];
    for (int code : codes)
        EXPECT_TRUE(frame.nodes.push(codedNode(code)));
    return frame;
}

std::vector<int> vertexNumbers(const GrowArray<MeshVertex>& vertices) {
    std::vector<int> out;
    for (uint32_t i = 0; i < vertices.count; ++i)
        out.push_back(static_cast<int>(vertices[i].position.x));
    return out;
}

TEST(BuildTriangles, GroupsBecomeTrianglesInDrawingOrder) {
    struct Case {
        const char* what;
        std::vector<int> nodes;
        std::vector<int> corners;
    };
    const Case cases[] = {
        {"strip of five", {STRIP, 0, 1, 2, 3, 4}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {"strip of six", {STRIP, 0, 1, 2, 3, 4, 5}, {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}},
        {"fan of five", {FAN, 0, 1, 2, 3, 4}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {"list of seven drops the last", {LIST, 0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5}},
        {"no marker reads as a list", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
        {"a marker drops pending corners", {STRIP, 0, 1, FAN, 2, 3, 4}, {2, 3, 4}},
        {"pending corners at the end are dropped",
         {FAN, 0, 1, 2, 3, STRIP, 4, 5},
         {0, 1, 2, 0, 2, 3}},
        {"a new strip restarts its parity",
         {STRIP, 0, 1, 2, STRIP, 4, 5, 6, 7},
         {0, 1, 2, 4, 5, 6, 6, 5, 7}},
        {"a list after a strip", {STRIP, 0, 1, 2, LIST, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
        {"markers only", {STRIP, FAN, LIST}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshObjectX surface;
        setGroupPalette(surface);
        addFrame(surface, c.nodes);
        buildTriangles(surface);
        EXPECT_EQ(vertexNumbers(surface.frames[0].triangleVertices), c.corners);
        EXPECT_EQ(vertexNumbers(surface.drawVertices), c.corners);
    }
}

TEST(BuildTriangles, IndexBeyondThePaletteIsAVertex) {
    MeshObjectX surface;
    setGroupPalette(surface);
    MeshFrame& frame = addFrame(surface, {STRIP, 0, 1, 2});
    frame.nodes[2].paletteIndex = 200; // no such entry: a vertex, not a marker
    buildTriangles(surface);
    EXPECT_EQ(vertexNumbers(surface.frames[0].triangleVertices), (std::vector<int>{0, 1, 2}));
}

TEST(BuildTriangles, EveryFrameIsBuiltAndTheDrawBufferCopiesFrameZero) {
    MeshObjectX surface;
    setGroupPalette(surface);
    addFrame(surface, {FAN, 0, 1, 2, 3});
    addFrame(surface, {LIST, 5, 6, 7});
    // A stale draw buffer and stale lists are replaced, not appended to.
    ASSERT_TRUE(surface.drawVertices.push(codedNode(9)));
    ASSERT_TRUE(surface.frames[1].triangleVertices.push(codedNode(9)));
    buildTriangles(surface);
    buildTriangles(surface);

    EXPECT_EQ(vertexNumbers(surface.frames[0].triangleVertices),
              (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(vertexNumbers(surface.frames[1].triangleVertices), (std::vector<int>{5, 6, 7}));
    const GrowArray<MeshVertex>& draw = surface.drawVertices;
    ASSERT_EQ(draw.count, 6u);
    EXPECT_NE(draw.data, surface.frames[0].triangleVertices.data);
    // Whole records are copied.
    EXPECT_EQ(draw[3].u, 0.0f);
    EXPECT_EQ(draw[5].u, 1.5f);
    EXPECT_EQ(draw[5].colour, RED);
    EXPECT_EQ(draw[5].rgba[0], 1.0f);
    EXPECT_EQ(draw.capacity, 512u);
    EXPECT_EQ(draw.growthStep, surface.frames[0].triangleVertices.growthStep);
    EXPECT_EQ(draw.minimumCapacity, surface.frames[0].triangleVertices.minimumCapacity);
}

TEST(BuildTriangles, DrawBufferCapacityFollowsTheSource) {
    // 600 list vertices: 200 triangles, capacity of the frame's list by its own rule.
    MeshObjectX surface;
    setGroupPalette(surface);
    std::vector<int> nodes(1800, 1);
    addFrame(surface, nodes);
    buildTriangles(surface);
    const uint32_t source = surface.frames[0].triangleVertices.capacity;
    ASSERT_GT(source, 512u);
    EXPECT_EQ(surface.drawVertices.capacity, (source / 128 + 1) * 128);
    EXPECT_EQ(surface.drawVertices.count, 1800u);
}

TEST(BuildTriangles, VertexColourFlagFollowsThePalette) {
    struct Case {
        std::vector<uint32_t> palette;
        int32_t expected;
    };
    const Case cases[] = {
        {{}, 0},
        {{MESH_GROUP_STRIP, WHITE, WHITE, MESH_GROUP_TRIANGLES}, 0},
        {{MESH_GROUP_STRIP, WHITE, WHITE, MESH_GROUP_TRIANGLES, RED}, 1},
        {{0xFFFFFFFCu, MESH_GROUP_FAN}, 0}, // -4 is a marker too
        {{0x80FFFFFFu}, 0},                 // white whatever the top byte holds
        {{0x00000000u}, 1},                 // black tints
    };
    for (const Case& c : cases) {
        MeshObjectX surface;
        for (uint32_t colour : c.palette)
            ASSERT_TRUE(surface.palette.push(colour));
        addFrame(surface, {});
        surface.hasVertexColours = 1 - c.expected;
        buildTriangles(surface);
        EXPECT_EQ(surface.hasVertexColours, c.expected) << c.palette.size();
    }
}

TEST(BuildTriangles, SurfaceWithoutFramesIsLeftAlone) {
    MeshObjectX surface;
    surface.palette.push(RED);
    ASSERT_TRUE(surface.drawVertices.push(codedNode(4)));
    surface.hasVertexColours = 0;
    buildTriangles(surface);
    EXPECT_EQ(surface.drawVertices.count, 1u);
    EXPECT_EQ(surface.hasVertexColours, 0);
}

TEST(BuildTriangles, VirtualCallOnTheMeshReachesTheSurface) {
    MeshObjectX surface;
    setGroupPalette(surface);
    addFrame(surface, {0, 1, 2});
    static_cast<MeshObject&>(surface).buildTriangles();
    EXPECT_EQ(surface.drawVertices.count, 3u);
}

// A surface whose frame 0 holds the given triangles directly (the edge tests need no groups).
void setTriangles(MeshObjectX& surface, const std::vector<Vec3>& corners) {
    if (surface.frames.count == 0) {
        ASSERT_TRUE(reserveMeshFrameArray(surface.frames, 1));
        surface.frames.count = 1;
    }
    GrowArray<MeshVertex>& list = surface.frames[0].triangleVertices;
    list.count = 0;
    for (const Vec3& p : corners) {
        MeshVertex v;
        v.position = p;
        ASSERT_TRUE(list.push(v));
    }
}

std::vector<int32_t> neighbours(const MeshObjectX& surface) {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < surface.edges.count; ++i)
        out.push_back(surface.edges[i].neighbourFace);
    return out;
}

const Vec3 P0{0, 0, 0}, P1{1, 0, 0}, P2{0, 1, 0}, P3{1, 1, 0}, P4{5, 5, 5}, P5{0, 0, 1};

TEST(BuildEdgeLinks, FacesSharingAnEdgeLinkEachOther) {
    struct Case {
        const char* what;
        std::vector<Vec3> corners;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        // Face 0 edge 1 runs P1 -> P2; face 1 edge 0 runs P2 -> P1.
        {"opposite directions", {P0, P1, P2, P2, P1, P3}, {-1, 1, -1, 0, -1, -1}},
        // Face 1 edge 1 runs P1 -> P2, the same direction as face 0 edge 1.
        {"same direction", {P0, P1, P2, P3, P1, P2}, {-1, 1, -1, -1, 0, -1}},
        {"no shared edge", {P0, P1, P2, P3, P4, P5}, {-1, -1, -1, -1, -1, -1}},
        // Only one corner in common: no edge.
        {"shared corner only", {P0, P1, P2, P0, P4, P5}, {-1, -1, -1, -1, -1, -1}},
        // Face 0 edge 1 matches faces 1 and 2: it names the last; both name face 0.
        {"three faces on one edge",
         {P0, P1, P2, P2, P1, P3, P1, P2, P5},
         {-1, 2, -1, 0, -1, -1, 0, -1, -1}},
        // Corners left over after the last whole face get no edges.
        {"partial face ignored", {P0, P1, P2, P2, P1}, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshObjectX surface;
        setTriangles(surface, c.corners);
        buildEdgeLinks(surface);
        EXPECT_EQ(neighbours(surface), c.expected);
    }
}

TEST(BuildEdgeLinks, CornersWeldBelowTheDistanceOnEveryAxis) {
    struct Case {
        Vec3 shift;
        bool linked;
    };
    const float d = EDGE_WELD_DISTANCE;
    const Case cases[] = {
        {{0.000009f, -0.000009f, 0.000009f}, true},
        {{d, 0, 0}, false},
        {{0, d, 0}, false},
        {{0, 0, -d}, false},
    };
    for (const Case& c : cases) {
        auto moved = [&](Vec3 p) {
            return Vec3{p.x + c.shift.x, p.y + c.shift.y, p.z + c.shift.z};
        };
        MeshObjectX surface;
        setTriangles(surface, {P0, P1, P2, moved(P2), moved(P1), P3});
        buildEdgeLinks(surface);
        EXPECT_EQ(surface.edges[1].neighbourFace, c.linked ? 1 : -1) << c.shift.x << c.shift.y;
        EXPECT_EQ(surface.edges[3].neighbourFace, c.linked ? 0 : -1);
    }
}

// The ordered scan the links are defined by, quadratic: each corner welds to the first
// corner at (nearly) its point; each open edge of face i is compared with every edge of every
// later face, each match linking both ways, the last match winning.
std::vector<int32_t> orderedScanLinks(const std::vector<Vec3>& corners) {
    const size_t n = corners.size() / 3;
    std::vector<size_t> keys(n * 3);
    for (size_t i = 0; i < n * 3; ++i) {
        size_t j = 0;
        auto near = [&](size_t a) {
            return std::fabs(corners[a].x - corners[i].x) < EDGE_WELD_DISTANCE &&
                   std::fabs(corners[a].y - corners[i].y) < EDGE_WELD_DISTANCE &&
                   std::fabs(corners[a].z - corners[i].z) < EDGE_WELD_DISTANCE;
        };
        while (j < i && !near(j))
            ++j;
        keys[i] = j;
    }
    std::vector<int32_t> links(n * 3, -1);
    for (size_t i = 0; i + 1 < n; ++i)
        for (size_t e = 0; e < 3; ++e) {
            if (links[i * 3 + e] != -1) continue;
            const size_t a = keys[i * 3 + e], b = keys[i * 3 + (e + 1) % 3];
            for (size_t l = i + 1; l < n; ++l)
                for (size_t m = 0; m < 3; ++m) {
                    const size_t c = keys[l * 3 + m], d = keys[l * 3 + (m + 1) % 3];
                    if ((a == c && b == d) || (a == d && b == c)) {
                        links[i * 3 + e] = static_cast<int32_t>(l);
                        links[l * 3 + m] = static_cast<int32_t>(i);
                    }
                }
        }
    return links;
}

TEST(BuildEdgeLinks, SameLinksAsTheOrderedScanOnRandomMeshes) {
    // Corners from a small lattice, so that edges are shared by two, three or more faces and
    // some triangles are degenerate; some corners moved by less than the weld distance (and
    // some by more), one a NaN, which welds to nothing.
    struct Case {
        uint32_t faces;
        int lattice;
    };
    const Case cases[] = {{1, 2}, {2, 2}, {9, 2}, {60, 3}, {400, 4}, {1500, 6}};
    std::mt19937 random(12345);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faces);
        std::uniform_int_distribution<int> point(0, c.lattice - 1);
        std::uniform_int_distribution<int> jitter(0, 9);
        std::vector<Vec3> corners;
        for (uint32_t i = 0; i < c.faces * 3; ++i) {
            Vec3 p{static_cast<float>(point(random)), static_cast<float>(point(random)),
                   static_cast<float>(point(random))};
            const int j = jitter(random);
            if (j == 0) p.x += 0.000006f;
            if (j == 1) p.y -= 0.000012f;
            corners.push_back(p);
        }
        if (c.faces > 5) corners[4].z = NAN;
        MeshObjectX surface;
        setTriangles(surface, corners);
        buildEdgeLinks(surface);
        EXPECT_EQ(neighbours(surface), orderedScanLinks(corners));
    }
}

TEST(BuildEdgeLinks, BuiltOnceUntilTheSurfaceIsCleared) {
    MeshObjectX surface;
    buildEdgeLinks(surface); // no frames: nothing
    EXPECT_EQ(surface.edges.count, 0u);

    setTriangles(surface, {P0, P1, P2, P2, P1, P3});
    buildEdgeLinks(surface);
    surface.edges[0].silhouette = 1;
    // Frame 0 changes are not seen by a second call.
    setTriangles(surface, {P0, P1, P2, P3, P4, P5});
    buildEdgeLinks(surface);
    EXPECT_EQ(neighbours(surface), (std::vector<int32_t>{-1, 1, -1, 0, -1, -1}));
    EXPECT_EQ(surface.edges[0].silhouette, 1);

    clearMeshObjectX(surface, false);
    setTriangles(surface, {P0, P1, P2, P3, P4, P5});
    buildEdgeLinks(surface);
    EXPECT_EQ(neighbours(surface), (std::vector<int32_t>(6, -1)));
}

TEST(BuildEdgeLinks, WorksOnBuiltStrips) {
    // A strip of a square: the two triangles share their diagonal.
    MeshObjectX surface;
    setGroupPalette(surface);
    MeshFrame& frame = addFrame(surface, {STRIP, 0, 1, 2, 3});
    const Vec3 square[] = {P0, P1, P2, P3};
    for (uint32_t i = 1; i < frame.nodes.count; ++i)
        frame.nodes[i].position = square[i - 1];
    buildTriangles(surface);
    buildEdgeLinks(surface);
    EXPECT_EQ(neighbours(surface), (std::vector<int32_t>{-1, 1, -1, 0, -1, -1}));
}

} // namespace
} // namespace tdl
