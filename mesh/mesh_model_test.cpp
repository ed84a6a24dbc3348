/*
 * Tests for how mesh storage is built, copied, cleared and grown, and how surfaces and object
 * slots hand their GL buffers and textures on or delete them. The helpers build frames whose
 * records differ byte by byte. Copies can then be compared with memcmp, and a copy's data pointer
 * is checked to differ from the source's. The MeshBuffers fixture swaps the buffer-object entry
 * points in glExtensions for a recorder, so buffer deletions can be counted without a GL driver.
 * The table is restored after each test. Tests that check textures with glIsTexture need a real
 * context: they make one window and context once and skip if that fails.
 */
#include "mesh/mesh_model.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/gl_extensions.h"
#include "platform/gl.h"
#include "platform/window.h"

namespace tdl {
namespace {

// Each field comes from the arguments, so vertices built from different inputs differ in their
// bytes: u is x/2 and v is y/4, so node(2, 1, 2, c) gets u 1 and v 0.25. The colour goes through
// setVertexColour, so rgba matches the colour word.
MeshVertex node(float x, float y, float z, uint32_t colour) {
    MeshVertex v;
    v.position = Vec3{x, y, z};
    v.normal = Vec3{0, 0, 1};
    v.u = x * 0.5f;
    v.v = y * 0.25f;
    setVertexColour(v, colour);
    return v;
}

// ASSERT_TRUE in a void helper returns only from this helper on failure; the calling test still
// goes on. Node colours start at 0x102030 and triangle-vertex colours at 0x405060, each rising by
// its index, so every record is distinct. The radius and centre are read back after copies.
void fillFrame(MeshFrame& frame, uint32_t nodes, uint32_t triangleVertices) {
    ASSERT_TRUE(reserveVertexArray(frame.nodes, nodes));
    ASSERT_TRUE(reserveVertexArray(frame.triangleVertices, triangleVertices));
    for (uint32_t i = 0; i < nodes; ++i)
        frame.nodes[i] = node(float(i), 1, 2, 0x102030 + i);
    for (uint32_t i = 0; i < triangleVertices; ++i)
        frame.triangleVertices[i] = node(3, float(i), 4, 0x405060 + i);
    // Reserving only gives capacity, so the counts are set here, after the records are written.
    frame.nodes.count = nodes;
    frame.triangleVertices.count = triangleVertices;
    frame.radius = 7.5f;
    frame.centre[0] = 1;
    frame.centre[1] = 2;
    frame.centre[2] = 3;
}

// Compares whole records byte for byte, padding included, so only exact copies match. A count of
// zero skips memcmp, so two empty arrays with null data still compare equal.
bool sameRecords(const GrowArray<MeshVertex>& a, const GrowArray<MeshVertex>& b) {
    return a.count == b.count &&
           (a.count == 0 || std::memcmp(a.data, b.data, sizeof(MeshVertex) * a.count) == 0);
}

// Buffer deletions seen through the extension table, which tests fill with this recorder.
std::vector<GLuint> deletedBuffers;
// Appends every name in the order given, so tests can check both which buffers were deleted and
// that none was deleted twice.
void APIENTRY recordBufferDeletes(GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; ++i)
        deletedBuffers.push_back(names[i]);
}
// Does nothing. A non-null bind entry is what the last clear test removes to show that no buffer
// is deleted without it.
void APIENTRY bindBufferStub(GLenum, GLuint) {}

// Installs the recorder as the buffer-object entry points for one test.
class MeshBuffers : public ::testing::Test {
  protected:
    // The whole table is saved because tests may overwrite more entries than these two. TearDown
    // restores it so later tests see the real entry points.
    void SetUp() override {
        saved = glExtensions;
        glExtensions.glBindBufferARB = bindBufferStub;
        glExtensions.glDeleteBuffersARB = recordBufferDeletes;
        // The recorder is global, so it is emptied here to keep one test's deletions out of the
        // next.
        deletedBuffers.clear();
    }
    void TearDown() override { glExtensions = saved; }
    GlExtensionTable saved;
};

// A current GL context for the tests that watch textures being deleted.
bool makeTestContext() {
    // The statics make one window and context per process, shared by every test that calls this. A
    // creation that failed stays failed, so each later test skips.
    static WindowHandle window = createWindow("mesh test", 64, 64, PixelFormatRequest{});
    static GlContextHandle context = window ? createGlContext(window) : nullptr;
    // Makes the context current on every call, in case another test left a different context
    // current.
    return context && makeGlContextCurrent(window, context);
}

// Textures that exist as texture objects (bound once), as GL names them.
std::vector<GLuint> makeTextures(int n) {
    // glGenTextures only reserves names; glIsTexture reports a name as a texture only after it has
    // been bound once, hence the loop of binds.
    std::vector<GLuint> names(n);
    glGenTextures(n, names.data());
    for (GLuint name : names)
        glBindTexture(GL_TEXTURE_2D, name);
    // Leaves no test texture bound to GL_TEXTURE_2D when the helper returns.
    glBindTexture(GL_TEXTURE_2D, 0);
    return names;
}

// The low byte of the word is red, the next green, the next blue: 0x336699 gives r 0x99/255, g
// 0x66/255, b 0x33/255. The top four words are markers and give white. 0xFFFFFFFB is still decoded
// as a colour, so its red is 0xFB/255. Alpha is 1 in every case, and the word itself is stored
// unchanged.
TEST(MeshVertexColour, RgbaFromColourWord) {
    struct Case {
        uint32_t colour;
        float r, g, b;
    } cases[] = {
        {0x0000FF, 1, 0, 0},
        {0x00FF00, 0, 1, 0},
        {0x336699, 0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f},
        {0xFFFFFFFB, 0xFB / 255.0f, 1, 1}, // the largest real colour: its bytes count
        {0xFFFFFFFC, 1, 1, 1},             // -4 .. -1 are markers: white
        {MESH_GROUP_FAN, 1, 1, 1},
        {MESH_GROUP_STRIP, 1, 1, 1},
        {MESH_GROUP_TRIANGLES, 1, 1, 1},
    };
    for (const Case& c : cases) {
        MeshVertex v;
        setVertexColour(v, c.colour);
        EXPECT_EQ(v.colour, c.colour);
        EXPECT_EQ(v.rgba[0], c.r) << std::hex << c.colour;
        EXPECT_EQ(v.rgba[1], c.g) << std::hex << c.colour;
        EXPECT_EQ(v.rgba[2], c.b) << std::hex << c.colour;
        EXPECT_EQ(v.rgba[3], 1.0f);
    }
}

// A fresh destination gets count + 1 records (5 nodes give 6, and an empty source still gives 1).
// A destination that already holds 512 keeps that block. In every case the copied arrays end with
// step 1 and minimum 1.
TEST(MeshFrameCopy, CapacitiesStepsAndContents) {
    struct Case {
        uint32_t nodes, triangles;
        bool existing;
        uint32_t nodeCapacity, triangleCapacity;
    } cases[] = {
        {0, 0, false, 1, 1}, // an empty source still gives blocks of one
        {1, 0, false, 1, 1},
        {5, 3, false, 6, 4},    // count + 1 with step 1 and minimum 1
        {5, 3, true, 512, 512}, // a larger destination block is kept
    };
    for (const Case& c : cases) {
        MeshFrame source, destination;
        fillFrame(source, c.nodes, c.triangles);
        if (c.existing) {
            ASSERT_TRUE(reserveVertexArray(destination.nodes, 100));
            ASSERT_TRUE(reserveVertexArray(destination.triangleVertices, 100));
            // This stale count must be replaced by the source's 5, not kept.
            destination.nodes.count = 7;
        }
        ASSERT_TRUE(copyMeshFrame(destination, source));
        EXPECT_EQ(destination.nodes.capacity, c.nodeCapacity) << c.nodes;
        EXPECT_EQ(destination.triangleVertices.capacity, c.triangleCapacity) << c.triangles;
        EXPECT_TRUE(sameRecords(destination.nodes, source.nodes));
        EXPECT_TRUE(sameRecords(destination.triangleVertices, source.triangleVertices));
        EXPECT_NE(destination.nodes.data, source.nodes.data);
        EXPECT_EQ(destination.nodes.growthStep, 1u);
        EXPECT_EQ(destination.nodes.minimumCapacity, 1u);
        EXPECT_EQ(destination.triangleVertices.growthStep, 1u);
        EXPECT_EQ(destination.triangleVertices.minimumCapacity, 1u);
        EXPECT_EQ(destination.radius, 7.5f);
        EXPECT_EQ(destination.centre[2], 3.0f);
    }
    MeshFrame frame;
    fillFrame(frame, 4, 3);
    const MeshVertex* before = frame.nodes.data;
    // Copying a frame onto itself leaves its block, count and step 128 as they were. It does not
    // fall to the step-1 rule above.
    ASSERT_TRUE(copyMeshFrame(frame, frame)); // onto itself: nothing happens
    EXPECT_EQ(frame.nodes.data, before);
    EXPECT_EQ(frame.nodes.count, 4u);
    EXPECT_EQ(frame.nodes.growthStep, 128u);
}

// A constructed frame starts with step 128 and minimum 512. Step 1 is set before destroying so
// that constructMeshFrame is seen restoring 128, not just keeping it.
TEST(MeshFrameRecords, ConstructAndDestroy) {
    MeshFrame frame;
    EXPECT_EQ(frame.nodes.growthStep, 128u);
    EXPECT_EQ(frame.nodes.minimumCapacity, 512u);
    fillFrame(frame, 3, 3);
    frame.nodes.growthStep = 1;
    destroyMeshFrame(frame);
    EXPECT_EQ(frame.nodes.data, nullptr);
    EXPECT_EQ(frame.nodes.capacity, 0u);
    EXPECT_EQ(frame.triangleVertices.count, 0u);
    constructMeshFrame(frame);
    EXPECT_EQ(frame.nodes.growthStep, 128u);
    EXPECT_EQ(frame.triangleVertices.minimumCapacity, 512u);
}

// The array copy rule seen through copyMeshObject's palette and frames.
TEST(MeshObjectCopy, ArrayCopyRule) {
    // Each case pairs a source capacity with the capacity the copy must get. The palette holds
    // only two entries: 33 or 512 give 512, 513 and 600 give 640, 640 gives 768 and 1000 gives
    // 1024. So the copy follows the source's capacity rather than its count, while step and
    // minimum are copied as they stand.
    struct Case {
        uint32_t sourceCapacity, copyCapacity;
    } cases[] = {
        {0, 512}, {33, 512}, {512, 512}, {513, 640}, {600, 640}, {640, 768}, {1000, 1024},
    };
    for (const Case& c : cases) {
        MeshObject source, destination;
        source.palette.growthStep = 16;
        source.palette.minimumCapacity = c.sourceCapacity;
        // A zero capacity skips the reserve. With step 16 and a minimum equal to c, reserving c -
        // 1 gives exactly c records, as checked next.
        if (c.sourceCapacity) {
            ASSERT_TRUE(reserveIntArray(source.palette, c.sourceCapacity - 1));
        }
        ASSERT_EQ(source.palette.capacity, c.sourceCapacity);
        ASSERT_TRUE(source.palette.push(0x0000FF));
        ASSERT_TRUE(source.palette.push(MESH_GROUP_STRIP));
        ASSERT_TRUE(copyMeshObject(destination, source));
        EXPECT_EQ(destination.palette.capacity, c.copyCapacity) << c.sourceCapacity;
        EXPECT_EQ(destination.palette.count, 2u);
        EXPECT_EQ(destination.palette[1], MESH_GROUP_STRIP);
        EXPECT_EQ(destination.palette.growthStep, 16u);
        EXPECT_EQ(destination.palette.minimumCapacity, c.sourceCapacity);
    }
}

// The destination is a subclass with a counting buildTriangles. After the copy, a call through a
// MeshObject reference must still reach the override, so the copy keeps the destination's own
// class. Its one old frame is replaced by deep copies of the source's two.
TEST(MeshObjectCopy, DeepCopiesFramesAndKeepsTheDestinationClass) {
    struct CountingMesh : MeshObject {
        int builds = 0;
        void buildTriangles() override { ++builds; }
    };
    MeshObject source;
    ASSERT_TRUE(reserveMeshFrameArray(source.frames, 2));
    source.frames.count = 2;
    fillFrame(source.frames[0], 5, 3);
    fillFrame(source.frames[1], 2, 0);
    ASSERT_TRUE(reserveVertexArray(source.drawVertices, 3));
    source.drawVertices.count = 3;
    source.drawVertices[2] = node(9, 9, 9, 0x123456);
    source.normalsValid = 1;
    source.tangentsValid = 1;

    CountingMesh destination;
    ASSERT_TRUE(reserveMeshFrameArray(destination.frames, 1));
    destination.frames.count = 1;
    fillFrame(destination.frames[0], 9, 9);
    ASSERT_TRUE(copyMeshObject(destination, source));
    ASSERT_EQ(destination.frames.count, 2u);
    EXPECT_EQ(destination.frames.capacity, 512u);
    for (uint32_t f = 0; f < 2; ++f) {
        EXPECT_TRUE(sameRecords(destination.frames[f].nodes, source.frames[f].nodes));
        EXPECT_NE(destination.frames[f].nodes.data, source.frames[f].nodes.data);
        EXPECT_EQ(destination.frames[f].nodes.growthStep, 1u); // copied frames keep step 1
        EXPECT_EQ(destination.frames[f].nodes.minimumCapacity, 1u);
    }
    EXPECT_TRUE(sameRecords(destination.drawVertices, source.drawVertices));
    EXPECT_EQ(destination.normalsValid, 1);
    EXPECT_EQ(destination.tangentsValid, 1);
    static_cast<MeshObject&>(destination).buildTriangles();
    EXPECT_EQ(destination.builds, 1);
}

// Both modes zero every count and both flags and keep the growth settings. Only the keep mode
// leaves the frame, palette and vertex blocks in place, down to each frame's node block, whose
// count is zeroed.
TEST(MeshObjectClear, KeepsOrReleasesBlocks) {
    for (bool freeMemory : {false, true}) {
        MeshObject mesh;
        ASSERT_TRUE(reserveMeshFrameArray(mesh.frames, 2));
        mesh.frames.count = 2;
        fillFrame(mesh.frames[0], 4, 3);
        fillFrame(mesh.frames[1], 4, 3);
        ASSERT_TRUE(mesh.palette.push(7));
        ASSERT_TRUE(reserveVertexArray(mesh.drawVertices, 3));
        mesh.drawVertices.count = 3;
        mesh.normalsValid = mesh.tangentsValid = 1;
        mesh.frames.growthStep = 5;
        const MeshFrame* frames = mesh.frames.data;
        const MeshVertex* nodes1 = mesh.frames[1].nodes.data;

        clearMeshObject(mesh, freeMemory);
        EXPECT_EQ(mesh.frames.count, 0u);
        EXPECT_EQ(mesh.palette.count, 0u);
        EXPECT_EQ(mesh.drawVertices.count, 0u);
        EXPECT_EQ(mesh.normalsValid, 0);
        EXPECT_EQ(mesh.tangentsValid, 0);
        EXPECT_EQ(mesh.frames.growthStep, 5u); // growth parameters stay
        if (freeMemory) {
            EXPECT_EQ(mesh.frames.data, nullptr);
            EXPECT_EQ(mesh.palette.data, nullptr);
            EXPECT_EQ(mesh.drawVertices.data, nullptr);
        } else {
            ASSERT_EQ(mesh.frames.data, frames);
            EXPECT_EQ(mesh.frames[1].nodes.data, nodes1);
            EXPECT_EQ(mesh.frames[0].nodes.count, 0u);
            EXPECT_EQ(mesh.frames[1].triangleVertices.count, 0u);
            EXPECT_NE(mesh.palette.data, nullptr);
            EXPECT_NE(mesh.drawVertices.data, nullptr);
        }
    }
}

// Reserving constructs every record of the new block, so frames[511] already has the default step
// 128 while the count stays 0. Growing to 600 gives 640. Frames already in use move as copies and
// so take step 1; the newly built ones keep 128.
TEST(MeshArrays, FrameArrayGrowthMovesFramesAndBuildsEmptyOnes) {
    GrowArray<MeshFrame> frames;
    ASSERT_TRUE(reserveMeshFrameArray(frames, 3));
    EXPECT_EQ(frames.capacity, 512u);
    EXPECT_EQ(frames.count, 0u);
    EXPECT_EQ(frames[511].nodes.growthStep, 128u); // every record of the block is constructed
    frames.count = 2;
    fillFrame(frames[1], 5, 3);
    const MeshVertex sample = frames[1].nodes[4];

    ASSERT_TRUE(reserveMeshFrameArray(frames, 100)); // covered: nothing moves
    EXPECT_EQ(frames[1].nodes.growthStep, 128u);
    ASSERT_TRUE(reserveMeshFrameArray(frames, 600));
    EXPECT_EQ(frames.capacity, 640u);
    EXPECT_EQ(frames.count, 2u);
    ASSERT_EQ(frames[1].nodes.count, 5u);
    EXPECT_EQ(std::memcmp(&frames[1].nodes[4], &sample, sizeof sample), 0);
    EXPECT_EQ(frames[1].nodes.growthStep, 1u); // moved frames are copies
    EXPECT_EQ(frames[1].radius, 7.5f);
    EXPECT_EQ(frames[2].nodes.growthStep, 128u);
    EXPECT_EQ(frames[639].nodes.count, 0u);
}

// A negative request succeeds and allocates nothing. Requests too large for the element size fail
// and leave capacity 0. For resizeMeshArray a negative size is a failure, and the count stays 0.
TEST(MeshArrays, SizesAreCheckedBeforeTheyAllocate) {
    GrowArray<MeshVertex> vertices;
    EXPECT_TRUE(reserveVertexArray(vertices, -5)); // nothing needed
    EXPECT_EQ(vertices.data, nullptr);
    EXPECT_FALSE(reserveVertexArray(vertices, int64_t(1) << 40));
    EXPECT_FALSE(reserveVertexArray(vertices, UINT32_MAX));
    EXPECT_EQ(vertices.capacity, 0u);
    GrowArray<uint32_t> words;
    EXPECT_FALSE(reserveIntArray(words, int64_t(1) << 33));
    GrowArray<MeshFrame> frames;
    EXPECT_FALSE(reserveMeshFrameArray(frames, int64_t(1) << 32));
    EXPECT_EQ(frames.capacity, 0u);
    GrowArray<MeshObjectX> surfaces;
    EXPECT_FALSE(resizeMeshArray(surfaces, -1));
    EXPECT_FALSE(resizeMeshArray(surfaces, int64_t(1) << 36));
    EXPECT_EQ(surfaces.count, 0u);
    GrowArray<float> floats;
    // reserveIntArray also takes a float array here and gives the default 512.
    ASSERT_TRUE(reserveIntArray(floats, 2));
    EXPECT_EQ(floats.capacity, 512u);
}

// Shrinking lowers only the count. The block stays, and records 3 and 4 keep their values 13 and
// 14 past the count.
TEST_F(MeshBuffers, ResizeShrinksOnlyTheCount) {
    GrowArray<MeshObjectX> surfaces;
    ASSERT_TRUE(resizeMeshArray(surfaces, 5));
    ASSERT_EQ(surfaces.capacity, 512u);
    for (uint32_t i = 0; i < 5; ++i)
        surfaces[i].textureLayer0 = int32_t(i) + 10;
    const MeshObjectX* block = surfaces.data;
    ASSERT_TRUE(resizeMeshArray(surfaces, 3));
    EXPECT_EQ(surfaces.count, 3u);
    EXPECT_EQ(surfaces.data, block);
    EXPECT_EQ(surfaces[3].textureLayer0, 13); // beyond the count: constructed and untouched
    EXPECT_EQ(surfaces[4].textureLayer0, 14);
}

// With arguments (1, 1), resizing to 2 gives capacity 3 and resizing to 7 gives 8. Moving the
// records keeps the buffer names and texture layers, which a plain surface copy does not, and the
// old records delete no buffer on the way.
TEST_F(MeshBuffers, SurfaceGrowthMovesGlNamesAndTextureLayers) {
    GrowArray<MeshObjectX> surfaces(1, 1);
    ASSERT_TRUE(resizeMeshArray(surfaces, 2));
    ASSERT_EQ(surfaces.capacity, 3u);
    MeshObjectX& first = surfaces[1];
    first.staticVbo = 41;
    first.streamVbo = 42;
    first.hasVertexColours = 1;
    first.celRampRowScale = 0.25f;
    first.textureLayer0 = 3;
    first.textureLayer1 = 4;
    ASSERT_TRUE(reserveMeshFrameArray(first.frames, 1));
    first.frames.count = 1;
    fillFrame(first.frames[0], 3, 3);
    ASSERT_TRUE(reserveIntArray(first.palette, 1));
    first.palette.count = 1;
    first.edges.push(EdgeLink{2, 1});
    first.litFaces.push(1);

    ASSERT_TRUE(resizeMeshArray(surfaces, 7));
    EXPECT_EQ(surfaces.capacity, 8u);
    EXPECT_EQ(surfaces.count, 7u);
    EXPECT_TRUE(deletedBuffers.empty()); // the old records delete nothing
    const MeshObjectX& moved = surfaces[1];
    EXPECT_EQ(moved.staticVbo, 41u);
    EXPECT_EQ(moved.streamVbo, 42u);
    EXPECT_EQ(moved.hasVertexColours, 1);
    EXPECT_EQ(moved.celRampRowScale, 0.25f);
    EXPECT_EQ(moved.textureLayer0, 3);
    EXPECT_EQ(moved.textureLayer1, 4);
    ASSERT_EQ(moved.frames.count, 1u);
    EXPECT_EQ(moved.frames[0].nodes.count, 3u);
    ASSERT_EQ(moved.edges.count, 1u);
    EXPECT_EQ(moved.edges[0].neighbourFace, 2);
    EXPECT_EQ(moved.litFaces.count, 1u);
    EXPECT_EQ(surfaces[6].staticVbo, 0u);

    // Releasing the array destroys its surfaces, and only the moved surface holds nonzero names,
    // so exactly 41 then 42 are deleted.
    surfaces.release(); // destroying the surfaces deletes their buffers once
    EXPECT_EQ(deletedBuffers, (std::vector<GLuint>{41, 42}));
}

// A surface copy takes the same buffer names, drops the texture layer to 0, and copies the edges'
// step 3. It still gives the one-edge array a 512 block.
TEST_F(MeshBuffers, CopyOfASurfaceSharesNamesWithoutTextureLayers) {
    MeshObjectX source, copy;
    source.staticVbo = 5;
    source.textureLayer0 = 2;
    source.edges.growthStep = 3;
    ASSERT_TRUE(source.edges.push(EdgeLink{-1, 0}));
    ASSERT_TRUE(copyMeshObjectX(copy, source));
    EXPECT_EQ(copy.staticVbo, 5u);
    EXPECT_EQ(copy.textureLayer0, 0);
    EXPECT_EQ(copy.edges.count, 1u);
    EXPECT_EQ(copy.edges.capacity, 512u);
    EXPECT_EQ(copy.edges.growthStep, 3u);
    // Zeroing both names means neither destructor deletes buffer 5 at scope end.
    copy.staticVbo = source.staticVbo = 0; // shared names: neither deletes them here
}

// Clearing deletes only nonzero buffer names and zeroes them. Edges and lit faces come out empty
// with step and minimum 64, and their block is dropped only when freeing.
TEST_F(MeshBuffers, ClearSurfaceDeletesBuffersAndEmptiesShadowData) {
    for (bool freeMemory : {false, true}) {
        deletedBuffers.clear();
        MeshObjectX surface;
        surface.staticVbo = 7;
        surface.streamVbo = 0; // absent names are not deleted
        ASSERT_TRUE(surface.edges.push(EdgeLink{1, 0}));
        ASSERT_TRUE(surface.litFaces.push(1));
        clearMeshObjectX(surface, freeMemory);
        EXPECT_EQ(deletedBuffers, (std::vector<GLuint>{7}));
        EXPECT_EQ(surface.staticVbo, 0u);
        EXPECT_EQ(surface.edges.count, 0u);
        EXPECT_EQ(surface.litFaces.count, 0u);
        EXPECT_EQ(surface.edges.growthStep, 64u);
        EXPECT_EQ(surface.litFaces.minimumCapacity, 64u);
        EXPECT_EQ(surface.edges.data == nullptr, freeMemory);
    }
    // Without the buffer-object entry points no buffer can exist, and none is deleted.
    deletedBuffers.clear();
    // With the bind entry gone, stream buffer 9 is not deleted, but the name is still zeroed.
    // TearDown puts the entry back.
    glExtensions.glBindBufferARB = nullptr;
    MeshObjectX surface;
    surface.streamVbo = 9;
    clearMeshObjectX(surface, true);
    EXPECT_TRUE(deletedBuffers.empty());
    EXPECT_EQ(surface.streamVbo, 0u);
}

// Three textures are listed in textureNames and a fourth is a surface's cel ramp. Reset must
// delete all four plus buffer 77, leave names[4] alone, and put step and minimum back to 1 from
// the 128 and 512 set here.
TEST_F(MeshBuffers, SlotResetDeletesItsTexturesAndKeepsOrFreesBlocks) {
    if (!makeTestContext()) GTEST_SKIP() << "no GL context";
    for (bool freeMemory : {false, true}) {
        deletedBuffers.clear();
        const std::vector<GLuint> names = makeTextures(5);
        ObjectSlot slot;
        EXPECT_EQ(slot.surfaces.growthStep, 1u); // construction ends with a reset
        slot.surfaces.growthStep = slot.textureNames.growthStep = 128;
        slot.surfaces.minimumCapacity = slot.textureNames.minimumCapacity = 512;
        slot.used = 1;
        slot.perSurfaceTextures = 1;
        ASSERT_TRUE(resizeMeshArray(slot.surfaces, 2));
        slot.surfaces[1].staticVbo = 77;
        slot.surfaces[1].celRampTexture = names[3];
        ASSERT_TRUE(reserveMeshFrameArray(slot.surfaces[0].frames, 1));
        slot.surfaces[0].frames.count = 1;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(slot.textureNames.push(names[i]));

        resetObjectSlot(slot, freeMemory);
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(glIsTexture(names[i])) << i;
        EXPECT_TRUE(glIsTexture(names[4])); // not the slot's
        EXPECT_EQ(deletedBuffers, (std::vector<GLuint>{77}));
        EXPECT_EQ(slot.used, 0);
        EXPECT_EQ(slot.perSurfaceTextures, 0);
        EXPECT_EQ(slot.surfaces.count, 0u);
        EXPECT_EQ(slot.textureNames.count, 0u);
        EXPECT_EQ(slot.surfaces.growthStep, 1u);
        EXPECT_EQ(slot.surfaces.minimumCapacity, 1u);
        EXPECT_EQ(slot.textureNames.growthStep, 1u);
        EXPECT_EQ(slot.textureNames.minimumCapacity, 1u);
        EXPECT_EQ(slot.surfaces.data == nullptr, freeMemory);
        EXPECT_EQ(slot.textureNames.data == nullptr, freeMemory);
        if (!freeMemory) {
            EXPECT_EQ(slot.surfaces[0].frames.count, 0u); // cleared, kept
        }
        // names[4] never belonged to the slot, so the test deletes it itself.
        GLuint last = names[4];
        glDeleteTextures(1, &last);
    }
}

// Growing the slot table from 1 to 4097 moves the slot without deleting its buffer or textures,
// and carries its names, surfaces and textureNames step 9. The surfaces array ends up with a 512
// block.
TEST_F(MeshBuffers, SlotTableGrowthMovesSlotsWithTheirGlObjects) {
    if (!makeTestContext()) GTEST_SKIP() << "no GL context";
    const std::vector<GLuint> names = makeTextures(2);
    GrowArray<ObjectSlot> slots(1, 1);
    ASSERT_TRUE(reserveObjectSlots(slots, 1));
    ASSERT_EQ(slots.capacity, 1u);
    slots.count = 1;
    ObjectSlot& slot = slots[0];
    slot.used = 1;
    slot.perSurfaceTextures = 1;
    ASSERT_TRUE(resizeMeshArray(slot.surfaces, 1));
    slot.surfaces[0].streamVbo = 55;
    slot.surfaces[0].textureLayer1 = 1;
    for (GLuint name : names)
        ASSERT_TRUE(slot.textureNames.push(name));
    slot.textureNames.growthStep = 9;

    // A request covered by the capacity moves nothing, so the slot's address is unchanged.
    ASSERT_TRUE(reserveObjectSlots(slots, 0)); // below the capacity: nothing happens
    EXPECT_EQ(&slots[0], &slot);
    ASSERT_TRUE(reserveObjectSlots(slots, 4096));
    EXPECT_EQ(slots.capacity, 4097u);
    EXPECT_TRUE(deletedBuffers.empty());
    EXPECT_TRUE(glIsTexture(names[0]));
    EXPECT_TRUE(glIsTexture(names[1]));
    const ObjectSlot& moved = slots[0];
    EXPECT_EQ(moved.used, 1);
    EXPECT_EQ(moved.perSurfaceTextures, 1);
    ASSERT_EQ(moved.surfaces.count, 1u);
    EXPECT_EQ(moved.surfaces.capacity, 512u);
    EXPECT_EQ(moved.surfaces[0].streamVbo, 55u);
    EXPECT_EQ(moved.surfaces[0].textureLayer1, 1);
    ASSERT_EQ(moved.textureNames.count, 2u);
    EXPECT_EQ(moved.textureNames[1], names[1]);
    EXPECT_EQ(moved.textureNames.growthStep, 9u);
    // The new slot is constructed, and construction ends with a reset, so it shows step 1.
    EXPECT_EQ(slots[4096].used, 0);
    EXPECT_EQ(slots[4096].textureNames.growthStep, 1u);

    // Only releasing the table destroys the slot, and with it buffer 55 and both textures.
    slots.release(); // the slot table goes: now its objects are deleted
    EXPECT_EQ(deletedBuffers, (std::vector<GLuint>{55}));
    EXPECT_FALSE(glIsTexture(names[0]));
    EXPECT_FALSE(glIsTexture(names[1]));
}

} // namespace
} // namespace tdl
