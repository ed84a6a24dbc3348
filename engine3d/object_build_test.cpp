// Tests of object building: the build protocol on a real 3D object (stdout lines, markers,
// frames, the frame-count message in the diagnostic log) and the surface operations
// (bounds, scaling, reduction to one triangle, static buffer dropped by scaling).
#include "engine3d/object_build.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine3d/engine3d_fixture_testlib.h"
#include "graphics/gl_extensions.h"
#include "mesh/surface_ops.h"
#include "testing/scratch_folder.h"

namespace tdl {
namespace {

using testing::beginStripObject;
using testing::Engine3DTest;
using testing::ScratchFolder;

// One build scenario on slot 7 and the state expected once it has run.
struct BuildCase {
    const char* name;
    std::function<void(Lumora3D&)> build;
    uint8_t used;       // slot 7 in use afterwards
    uint32_t frames;    // frames of surface 0
    uint32_t nodes;     // nodes of frame 0
    uint32_t triangles; // triangle vertices of frame 0
    // The lines addBuildVertex prints, one for each vertex pushed.
    const char* stdoutText;
    const char* logText; // what the diagnostic log receives
};

TEST_F(Engine3DTest, BuildProtocolCases) {
    const BuildCase cases[] = {
        {"strip of three vertices", [](Lumora3D& e) { beginStripObject(e, 7), endObjectBuild(e); },
         1, 1, 4, 3, "0 2\n0 3\n0 4\n", ""},
        {"unequal frames",
         [](Lumora3D& e) {
             // Selecting frame 3 creates frames 1 to 3. Frame 3 gets a copy of the marker, while
             // frames 1 and 2 stay empty. Frame 1's 0 nodes against frame 0's 4 leave the slot out
             // of use, with four frames and no triangles.
             beginStripObject(e, 7);
             selectBuildFrame(e, 3);
             endObjectBuild(e);
         },
         0, 4, 4, 0, "0 2\n0 3\n0 4\n",
         "Frame 1 has 0 nodes, but must have (like frame 0) 4 nodes\n"},
        {"too few nodes",
         [](Lumora3D& e) {
             // Type 1 gives a strip marker; with one vertex that makes 2 nodes, so the object is
             // dropped and the surface is cleared.
             beginObjectBuild(e, 7, 1);
             addBuildVertex(e, 1, 2, 3, 0, 0, 0);
             endObjectBuild(e);
         },
         0, 0, 0, 0, "0 2\n", ""},
        {"no object under construction",
         [](Lumora3D& e) {
             // The previous case closed its build, so none of these calls finds a target. Nothing
             // prints and the slot stays empty.
             addBuildVertex(e, 1, 2, 3, 0, 0, 0);
             beginVertexGroup(e, 0);
             selectBuildFrame(e, 2);
             endObjectBuild(e);
         },
         0, 0, 0, 0, "", ""},
        {"frame number near the i32 limit is ignored",
         [](Lumora3D& e) {
             beginStripObject(e, 7);
             // This is far above MAX_BUILD_FRAMES, so the call is ignored and the object finishes
             // as in the first case.
             selectBuildFrame(e, INT32_MAX - 1);
             endObjectBuild(e);
         },
         1, 1, 4, 3, "0 2\n0 3\n0 4\n", ""},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The scratch folder takes each case's ErrorLog.txt, so an expected empty log proves the
        // case wrote nothing.
        ScratchFolder scratch;
        scratch.useAsTemporaryFolder();
        // Slot 7 is emptied so that no case inherits the last one's frames.
        resetObjectSlot(e->slots[7], true);
        ::testing::internal::CaptureStdout();
        c.build(*e);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.stdoutText);
        EXPECT_EQ(buildSlot, -1);
        const ObjectSlot& slot = e->slots[7];
        EXPECT_EQ(slot.used, c.used);
        const uint32_t frames = slot.surfaces.count ? slot.surfaces[0].frames.count : 0;
        EXPECT_EQ(frames, c.frames);
        if (frames) {
            EXPECT_EQ(slot.surfaces[0].frames[0].nodes.count, c.nodes);
            EXPECT_EQ(slot.surfaces[0].frames[0].triangleVertices.count, c.triangles);
        }
        EXPECT_EQ(scratch.read("ErrorLog.txt"), c.logText);
    }
}

TEST_F(Engine3DTest, BuiltVerticesCarryTheTemplateAndTheirColours) {
    ::testing::internal::CaptureStdout();
    beginStripObject(*e, 3);
    setBuildNormal(*e, 0, 1, 0);
    beginVertexGroup(*e, 5);
    beginVertexGroup(*e, 0);
    beginVertexGroup(*e, 2);
    const MeshFrame& frame = e->slots[3].surfaces[0].frames[0];
    // The strip's 4 nodes plus the three markers added above make 7.
    ASSERT_EQ(frame.nodes.count, 7u);
    EXPECT_EQ(frame.nodes[0].colour, MESH_GROUP_STRIP);
    EXPECT_EQ(frame.nodes[4].colour, MESH_GROUP_STRIP) << "type 5 is a strip";
    EXPECT_EQ(frame.nodes[5].colour, MESH_GROUP_TRIANGLES);
    EXPECT_EQ(frame.nodes[6].colour, MESH_GROUP_FAN);
    EXPECT_EQ(frame.nodes[1].v, -0.25f);
    // The normal comes from beginObjectBuild's template (0, 0, 1), because the strip's vertices
    // were added before setBuildNormal.
    EXPECT_EQ(frame.nodes[1].normal.z, 1.0f);
    const float red[4] = {1, 0, 0, 1};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(frame.nodes[1].rgba[k], red[k]);
    // Frame 2 receives a copy of frame 0's marker, and frame 1, skipped over, stays empty.
    selectBuildFrame(*e, 2);
    EXPECT_EQ(e->slots[3].surfaces[0].frames[2].nodes.count, 1u);
    EXPECT_EQ(e->slots[3].surfaces[0].frames[1].nodes.count, 0u);
    addBuildVertex(*e, 0, 0, 0, 0, 0, 0);
    // The vertex added after setBuildNormal carries its (0, 1, 0).
    EXPECT_EQ(e->slots[3].surfaces[0].frames[2].nodes[1].normal.y, 1.0f);
    // The frames' node counts differ, so the slot ends out of use, but the build is closed.
    endObjectBuild(*e);
    ::testing::internal::GetCapturedStdout();
}

TEST_F(Engine3DTest, FinishedObjectHasPaletteNormalsAndBounds) {
    ::testing::internal::CaptureStdout();
    beginStripObject(*e, 7);
    endObjectBuild(*e);
    ::testing::internal::GetCapturedStdout();
    const MeshObjectX& s = e->slots[7].surfaces[0];
    EXPECT_GT(s.palette.count, 0u);
    // Three strip vertices give one triangle in the draw buffer.
    EXPECT_EQ(s.drawVertices.count, 3u);
    EXPECT_NEAR(s.frames[0].centre[0], 1.0f / 3, 1e-6);
    EXPECT_NEAR(s.frames[0].centre[1], 1.0f / 3, 1e-6);
    EXPECT_NEAR(s.frames[0].radius, std::sqrt(5.0f) / 3, 1e-6);
    // Only the size is checked, since the sign depends on the winding.
    EXPECT_NEAR(std::fabs(s.frames[0].nodes[1].normal.z), 1.0f, 1e-5);
}

// Three equal points give radius 0 with the centre on the point. Frame 1 has no triangle vertices,
// and its radius of 5 becomes 0 with a zero centre.
TEST(SurfaceOps, BoundsOfAPointAndOfAnEmptyFrameAreFinite) {
    MeshObjectX s;
    ASSERT_TRUE(reserveMeshFrameArray(s.frames, 2));
    s.frames.count = 2;
    MeshVertex v;
    v.position = Vec3{2, 3, 4};
    for (int i = 0; i < 3; ++i)
        s.frames[0].triangleVertices.push(v);
    s.frames[1].radius = 5;
    computeFrameBounds(s);
    EXPECT_EQ(s.frames[0].radius, 0.0f);
    EXPECT_EQ(s.frames[0].centre[2], 4.0f);
    EXPECT_EQ(s.frames[1].radius, 0.0f);
    for (float c : s.frames[1].centre)
        EXPECT_EQ(c, 0.0f);
}

TEST_F(Engine3DTest, ScalingScalesFramesAndDropsTheStaticBuffer) {
    ::testing::internal::CaptureStdout();
    beginStripObject(*e, 7);
    endObjectBuild(*e);
    ::testing::internal::GetCapturedStdout();
    MeshObjectX& s = e->slots[7].surfaces[0];
    MeshFrame& f = s.frames[0];
    f.nodes[1].normal = Vec3{1, 1, 1};
    f.triangleVertices[0].normal = Vec3{1, 1, 1};
    const float radius = f.radius;
    // A static buffer is only created when the extension is available.
    if (glExtensions.glGenBuffersARB) glExtensions.glGenBuffersARB(1, &s.staticVbo);
    scaleMesh(s, 2, 2, 2);
    EXPECT_EQ(f.nodes[2].position.x, 2.0f);
    // Triangle-vertex normals are scaled like positions, so x becomes 2, while node normals are
    // renormalised: (2, 2, 2) / sqrt(12).
    EXPECT_EQ(f.triangleVertices[0].normal.x, 2.0f);
    EXPECT_NEAR(f.nodes[1].normal.y, 2 / std::sqrt(12.0f), 1e-6);
    EXPECT_NEAR(f.radius, 2 * radius, 1e-6);
    EXPECT_EQ(s.staticVbo, 0u) << "the next draw rebuilds frame 0 from the scaled data";
}

TEST_F(Engine3DTest, ReductionKeepsTheFirstTriangleInTheDrawBuffer) {
    ::testing::internal::CaptureStdout();
    beginObjectBuild(*e, 7, 0);
    // Type 0 is a triangle list, so six vertices make two triangles of 6 vertices, with the marker
    // left out.
    for (int i = 0; i < 6; ++i)
        addBuildVertex(*e, float(i), float(i * i), 0, 0, 0, 0);
    endObjectBuild(*e);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(e->slots[7].used, 1);
    ASSERT_EQ(e->slots[7].surfaces[0].frames[0].triangleVertices.count, 6u);
    // The second corner is kept, so the reduced draw buffer can be matched against it.
    const MeshVertex first = e->slots[7].surfaces[0].frames[0].triangleVertices[1];
    reduceObjectToTriangle(e->slots[7]);
    const MeshObjectX& s = e->slots[7].surfaces[0];
    ASSERT_EQ(s.frames.count, 1u);
    EXPECT_EQ(s.frames[0].nodes.count, 3u);
    EXPECT_EQ(s.frames[0].triangleVertices.count, 3u);
    ASSERT_EQ(s.drawVertices.count, 3u);
    EXPECT_EQ(s.drawVertices[1].position.y, first.position.y);
    // Reduction empties the palette and the edges.
    EXPECT_EQ(s.palette.count, 0u);
    EXPECT_EQ(s.edges.count, 0u);
}

} // namespace
} // namespace tdl
