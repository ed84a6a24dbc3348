/*
 * Tests the VXM reader and writer against byte images that Bytes builds field by field in
 * little-endian order. Two fixtures, one for version 2.0 and one for the older packed frames, are
 * loaded through testing::MemoryFile names. VxmFileTest makes a scratch folder the temporary
 * folder, where failed loads write ErrorLog.txt, so each refusal's exact log lines can be
 * compared. Writer tests build meshes with fillAuthored, save them to disk and then check the byte
 * count, the read-back nodes, and the refusals that leave an existing file untouched.
 */
#include "mesh/vxm_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "testing/file_contents.h"
#include "testing/file_size_limit.h"
#include "testing/scratch_folder.h"

namespace tdl {
namespace {

using testing::ScratchFolder;

// A palette colour with only its low byte full; the tests expect it to read back as rgba {1, 0, 0,
// 1}.
constexpr uint32_t RED = 0x0000FF;

// Little-endian file bytes built field by field.
struct Bytes {
    std::string data;
    Bytes& u8(uint8_t v) {
        data.push_back(static_cast<char>(v));
        return *this;
    }
    // Lowest byte first, so VXM_MAGIC 0x00C6B317 becomes the bytes 17 B3 C6 00 that its comment
    // gives.
    Bytes& u32(uint32_t v) {
        for (int s = 0; s < 32; s += 8)
            u8(static_cast<uint8_t>(v >> s));
        return *this;
    }
    Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    // Stores the float's raw bits, so fixture values read back bit for bit and EXPECT_EQ can
    // compare them exactly.
    Bytes& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    // Low 32 bits first, then the high ones, so the whole double is little-endian as well.
    Bytes& f64(double v) {
        const uint64_t bits = std::bit_cast<uint64_t>(v);
        u32(static_cast<uint32_t>(bits));
        return u32(static_cast<uint32_t>(bits >> 32));
    }
    // 4 bytes of magic, 8 of version and three 4-byte counts make the 24 bytes of VXM_HEADER_SIZE.
    Bytes& header(double version, int32_t frames, int32_t colours, int32_t pairs) {
        return u32(VXM_MAGIC).f64(version).i32(frames).i32(colours).i32(pairs);
    }
};

// Version 2.0: palette (red, fan marker), two texture pairs, two frames of two nodes.
Bytes plainFixture() {
    // Layout: header at 0..23, palette at 24..31, pairs at 32..47, then frame 0 at 48 and frame 1
    // at 80. Each frame is a node count followed by two 14-byte nodes (12 position bytes, normal
    // index, palette index), 112 bytes in all.
    Bytes b;
    b.header(2.0, 2, 2, 2).u32(RED).u32(MESH_GROUP_FAN);
    b.f32(0.25f).f32(0.75f).f32(0.5f).f32(1.0f);
    // The second node's palette index 1 picks the fan marker, and its normal index is 52.
    b.i32(2).f32(1).f32(2).f32(3).u8(5).u8(0).f32(-4).f32(0.5f).f32(6).u8(52).u8(1);
    // Normal index 161 is the last index the reader accepts, so this node sits at the edge of the
    // range.
    b.i32(2).f32(7).f32(8).f32(9).u8(32).u8(0).f32(0).f32(0).f32(0).u8(161).u8(0);
    return b;
}

// An older version: one frame with offset (1, 0, 0) and scale (0.5, 1, 1), two nodes.
Bytes packedFixture(double version) {
    // The frame holds a node count, offset floats at 52, scale floats at 64, then 5-byte nodes
    // from 76 (three position bytes, normal index, palette index); the file is 86 bytes in all.
    Bytes b;
    b.header(version, 1, 2, 2).u32(RED).u32(0x00FF00);
    // The pairs are (0.25, 0.75) and (-1, 0); the test expects the v values negated on reading.
    b.f32(0.25f).f32(0.75f).f32(-1).f32(0);
    b.i32(2).f32(1).f32(0).f32(0).f32(0.5f).f32(1).f32(1);
    // Position bytes (5, 7, 9) with offset (1, 0, 0) and scale (0.5, 1, 1) give ((5-1)*0.5, 7, 9)
    // = (2, 7, 9). The normal index sits at offset 79 and palette index 1 at 80.
    b.u8(5).u8(7).u8(9).u8(5).u8(1);
    // x byte 1 minus offset 1 gives 0, z byte 255 stays 255, and palette index 0 is RED.
    b.u8(1).u8(0).u8(255).u8(52).u8(0);
    return b;
}

// Uses exact float equality, because fixtures store the floats' bits and any conversion difference
// must show.
void expectVec(const Vec3& v, float x, float y, float z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

// Compares against the table entry itself, so the tests never restate the table's numbers.
void expectTableEntry(const Vec3& v, int entry) {
    expectVec(v, VXM_NORMAL_TABLE[entry][0], VXM_NORMAL_TABLE[entry][1],
              VXM_NORMAL_TABLE[entry][2]);
}

// A mesh with leftovers, to show that a load empties it first.
void fillWithLeftovers(MeshObject& mesh) {
    // Leaves a palette colour, one frame and normalsValid = 1, each of which expectEmpty requires
    // a load to clear.
    ASSERT_TRUE(mesh.palette.push(RED));
    ASSERT_TRUE(reserveMeshFrameArray(mesh.frames, 1));
    mesh.frames.count = 1;
    mesh.normalsValid = 1;
}

void expectEmpty(const MeshObject& mesh) {
    EXPECT_EQ(mesh.frames.count, 0u);
    EXPECT_EQ(mesh.palette.count, 0u);
    EXPECT_EQ(mesh.normalsValid, 0);
}

// Each test gets a fresh scratch folder as the temporary folder, so ErrorLog.txt from a failing
// load lands there and log() can compare it whole.
struct VxmFileTest : ::testing::Test {
    ScratchFolder folder;
    void SetUp() override { folder.useAsTemporaryFolder(); }
    std::string log() { return folder.read("ErrorLog.txt"); }
    // Runs before a case so that the comparison covers only that case's lines.
    void clearLog() { std::filesystem::remove(folder.at("ErrorLog.txt")); }
};

// Pins the first and last entries, then checks all 162 for unit length within 2e-6 and for
// repeats. With a repeat, the first exact match would stop the search at the earlier copy, and the
// self-mapping checked in the next test would break.
TEST(VxmNormalTable, HoldsThePublishedUnitVectors) {
    expectVec(Vec3{VXM_NORMAL_TABLE[0][0], VXM_NORMAL_TABLE[0][1], VXM_NORMAL_TABLE[0][2]},
              -0.525731f, 0.0f, 0.850651f);
    expectVec(Vec3{VXM_NORMAL_TABLE[161][0], VXM_NORMAL_TABLE[161][1], VXM_NORMAL_TABLE[161][2]},
              -0.688191f, -0.587785f, -0.425325f);
    for (int i = 0; i < VXM_NORMAL_COUNT; ++i) {
        const float* t = VXM_NORMAL_TABLE[i];
        EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1.0, 2e-6) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(t[0] == VXM_NORMAL_TABLE[j][0] && t[1] == VXM_NORMAL_TABLE[j][1] &&
                         t[2] == VXM_NORMAL_TABLE[j][2])
                << i << " repeats " << j;
    }
}

TEST(VxmNormalTable, QuantisingPicksTheNearestDirection) {
    struct Case {
        Vec3 normal;
        int index;
    };
    // (0, 0, 2) and (0, 0, 1) both give 5 because the normal is scaled to unit length first, and
    // (0, -0.5, 0) likewise matches (0, -1, 0).
    const Case cases[] = {
        {{0, 0, 2}, 5},
        {{0, 0, 1}, 5},
        {{1, 0, 0}, 52},
        {{0, 1, 0}, 32},
        {{0, 0, -3}, 84},
        {{-1, 0, 0}, 143},
        {{0, -0.5f, 0}, 104},
        {{0, 0, 0}, 0},
        // Off-table directions go to the entry they lean towards.
        {{-0.53f, 0.01f, 0.85f}, 0},
        {{-0.69f, -0.58f, -0.43f}, 161},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quantiseVxmNormal(c.normal), c.index)
            << c.normal.x << " " << c.normal.y << " " << c.normal.z;
    // Every entry quantises to itself.
    for (int i = 0; i < VXM_NORMAL_COUNT; ++i) {
        const float* t = VXM_NORMAL_TABLE[i];
        // Round trip for each index the reader accepts, 0 to 161.
        EXPECT_EQ(quantiseVxmNormal(Vec3{t[0], t[1], t[2]}), i);
    }
}

// A version 2.0 load into a dirty mesh: the leftovers must be gone, and fields the file does not
// carry (tangents, bitangents, bump light) come back as zero.
TEST_F(VxmFileTest, ReadsVersionTwoNodes) {
    testing::MemoryFile file(plainFixture().data);
    MeshObject mesh;
    fillWithLeftovers(mesh);
    ASSERT_TRUE(loadVxmObject(mesh, file.name.c_str()));
    ASSERT_EQ(mesh.palette.count, 2u);
    EXPECT_EQ(mesh.palette[1], MESH_GROUP_FAN);
    ASSERT_EQ(mesh.frames.count, 2u);
    // The load sets normalsValid, while tangents, draw vertices and triangle vertices stay empty
    // for the caller to build.
    EXPECT_EQ(mesh.normalsValid, 1);
    EXPECT_EQ(mesh.tangentsValid, 0);
    EXPECT_EQ(mesh.drawVertices.count, 0u);

    const MeshFrame& f0 = mesh.frames[0];
    ASSERT_EQ(f0.nodes.count, 2u);
    EXPECT_EQ(f0.triangleVertices.count, 0u);
    const MeshVertex& a = f0.nodes[0];
    expectVec(a.position, 1, 2, 3);
    expectTableEntry(a.normal, 5);
    EXPECT_EQ(a.u, 0.25f);
    EXPECT_EQ(a.v, 0.75f);
    expectVec(a.tangent, 0, 0, 0);
    expectVec(a.bitangent, 0, 0, 0);
    EXPECT_EQ(a.paletteIndex, 0);
    EXPECT_EQ(a.colour, RED);
    // RED's low byte becomes the red channel, with alpha 1.
    EXPECT_EQ(std::vector<float>(a.rgba, a.rgba + 4), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(a.bumpLight, a.bumpLight + 3), (std::vector<float>{0, 0, 0}));

    const MeshVertex& fan = f0.nodes[1];
    expectVec(fan.position, -4, 0.5f, 6);
    expectTableEntry(fan.normal, 52);
    EXPECT_EQ(fan.u, 0.5f);
    EXPECT_EQ(fan.v, 1.0f);
    EXPECT_EQ(fan.paletteIndex, 1);
    EXPECT_EQ(fan.colour, MESH_GROUP_FAN);
    // The fan marker's node keeps the marker as its colour but gets white rgba.
    EXPECT_EQ(std::vector<float>(fan.rgba, fan.rgba + 4), (std::vector<float>{1, 1, 1, 1}));

    // Later frames share the texture pairs by node index.
    const MeshFrame& f1 = mesh.frames[1];
    ASSERT_EQ(f1.nodes.count, 2u);
    expectVec(f1.nodes[0].position, 7, 8, 9);
    expectTableEntry(f1.nodes[0].normal, 32);
    expectTableEntry(f1.nodes[1].normal, 161);
    EXPECT_EQ(f1.nodes[1].u, 0.5f);
    EXPECT_EQ(log(), "");
}

// Older versions store each frame as bytes plus a per-frame offset and scale. The loop covers the
// oldest accepted version and two more below 2.0.
TEST_F(VxmFileTest, ReadsOlderVersionsFromBytePositions) {
    for (double version : {1.02, 1.5, 1.99}) {
        SCOPED_TRACE(version);
        testing::MemoryFile file(packedFixture(version).data);
        MeshObject mesh;
        ASSERT_TRUE(loadVxmObject(mesh, file.name.c_str()));
        ASSERT_EQ(mesh.frames.count, 1u);
        EXPECT_EQ(mesh.frames.growthStep, 1u);
        EXPECT_EQ(mesh.palette.count, 2u);
        EXPECT_EQ(mesh.normalsValid, 1);
        const GrowArray<MeshVertex>& nodes = mesh.frames[0].nodes;
        ASSERT_EQ(nodes.count, 2u);
        EXPECT_EQ(nodes.growthStep, 1u); // appended as a frame copy
        // (byte - offset) * scale per axis.
        expectVec(nodes[0].position, 2.0f, 7.0f, 9.0f);
        expectVec(nodes[1].position, 0.0f, 0.0f, 255.0f);
        expectTableEntry(nodes[0].normal, 5);
        expectTableEntry(nodes[1].normal, 52);
        EXPECT_EQ(nodes[0].u, 0.25f);
        // Older files' v is negated: 0.75 in the file reads as -0.75, and 0 reads as -0.0.
        EXPECT_EQ(nodes[0].v, -0.75f);
        EXPECT_EQ(nodes[1].u, -1.0f);
        EXPECT_EQ(nodes[1].v, -0.0f);
        for (uint32_t i = 0; i < 2; ++i) {
            // Older versions set tangent and bitangent to table entry 0, whereas version 2.0
            // leaves them zero.
            expectTableEntry(nodes[i].tangent, 0);
            expectTableEntry(nodes[i].bitangent, 0);
        }
        EXPECT_EQ(nodes[0].colour, 0x00FF00u);
        EXPECT_EQ(nodes[0].rgba[1], 1.0f);
        EXPECT_EQ(nodes[1].colour, RED);
    }
}

// The bad version is shown with two decimals, or as nan, and is followed by the read-error line
// and the path.
TEST_F(VxmFileTest, VersionOutOfRangeIsLoggedAndRefused) {
    struct Case {
        double version;
        const char* shown;
    };
    const Case cases[] = {
        {1.01, "1.01"},
        {2.01, "2.01"},
        {0.0, "0.00"},
        {-7.0, "-7.00"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const Case& c : cases) {
        Bytes b = plainFixture();
        const Bytes versioned = Bytes().u32(VXM_MAGIC).f64(c.version);
        // Overwrites the magic and the 8-byte version at bytes 0..11 and keeps the rest of the
        // fixture.
        b.data.replace(0, 12, versioned.data);
        testing::MemoryFile file(b.data);
        MeshObject mesh;
        fillWithLeftovers(mesh);
        clearLog();
        EXPECT_FALSE(loadVxmObject(mesh, file.name.c_str()));
        expectEmpty(mesh);
        EXPECT_EQ(log(), std::string("Wrong .vxm version: ") + c.shown +
                             ". Can use 1.02-2.00\n# read error\n" + file.name + "\n");
    }
    // A file that ends inside the version reads version 0.
    testing::MemoryFile cut(plainFixture().data.substr(0, 9));
    clearLog();
    MeshObject mesh;
    EXPECT_FALSE(loadVxmObject(mesh, cut.name.c_str()));
    EXPECT_EQ(log(),
              "Wrong .vxm version: 0.00. Can use 1.02-2.00\n# read error\n" + cut.name + "\n");
}

// Without the magic a file is text; these are texts the text reader refuses.
TEST_F(VxmFileTest, FilesWithoutTheMagicAreRefusedWithTheReadErrorLines) {
    // The empty file and the one- and three-byte prefixes are shorter than the magic. The last
    // text differs from VXM_MAGIC only in its fourth byte (01 for 00). None of them is read as
    // binary.
    for (std::string text : {std::string(), std::string("\x17"), std::string("\x17\xB3\xC6"),
                             std::string("VXMA 1.2\n"), std::string("\x17\xB3\xC6\x01rest")}) {
        testing::MemoryFile file(text);
        MeshObject mesh;
        fillWithLeftovers(mesh);
        clearLog();
        EXPECT_FALSE(loadVxmObject(mesh, file.name.c_str()));
        expectEmpty(mesh);
        EXPECT_EQ(log(), "# read error\n" + file.name + "\n") << text.size();
    }
}

TEST_F(VxmFileTest, MissingFileFailsWithoutALogLine) {
    MeshObject mesh;
    fillWithLeftovers(mesh);
    EXPECT_FALSE(loadVxmObject(mesh, folder.at("missing.vxm").c_str()));
    // An empty path fails the same way as a missing file.
    EXPECT_FALSE(loadVxmObject(mesh, ""));
    expectEmpty(mesh);
    // Not even an empty log file may appear when nothing opens.
    EXPECT_FALSE(std::filesystem::exists(folder.at("ErrorLog.txt")));
}

TEST_F(VxmFileTest, TruncatedFilesAreRefused) {
    for (const Bytes& whole : {plainFixture(), packedFixture(1.5)}) {
        // Every cut after the version loses a count, a colour, a pair or part of a frame.
        for (size_t size = 12; size < whole.data.size(); ++size) {
            testing::MemoryFile file(whole.data.substr(0, size));
            MeshObject mesh;
            clearLog();
            EXPECT_FALSE(loadVxmObject(mesh, file.name.c_str())) << size;
            expectEmpty(mesh);
            EXPECT_EQ(log(), "# read error\n" + file.name + "\n");
        }
    }
}

TEST_F(VxmFileTest, ForgedCountsAndIndexesAreRefused) {
    // Offsets into plainFixture: counts at 12, 16, 20; frame 0's node count at 48, its first
    // node's normal and palette index at 64 and 65.
    struct Case {
        const char* what;
        size_t offset;
        Bytes value;
    };
    // 0x40000000 colours of 4 bytes each need 2^32 bytes, a product that does not fit in 32 bits.
    // A node count of 5 needs 70 bytes from offset 52, where only 60 remain.
    const Case cases[] = {
        {"huge frame count", 12, Bytes().i32(0x7FFFFFFF)},
        {"negative frame count", 12, Bytes().i32(-1)},
        {"huge colour count", 16, Bytes().i32(0x40000000)},
        {"negative colour count", 16, Bytes().i32(-2)},
        {"huge pair count", 20, Bytes().i32(0x7FFFFFFF)},
        {"negative pair count", 20, Bytes().i32(INT32_MIN)},
        {"huge node count", 48, Bytes().i32(0x7FFFFFFF)},
        {"node count past the end", 48, Bytes().i32(5)},
        {"negative node count", 48, Bytes().i32(-1)},
        {"normal index 162", 64, Bytes().u8(162)},
        {"palette index past the palette", 65, Bytes().u8(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = plainFixture();
        // Overwrites in place, so the file stays 112 bytes long and only the forged field differs.
        b.data.replace(c.offset, c.value.data.size(), c.value.data);
        testing::MemoryFile file(b.data);
        MeshObject mesh;
        clearLog();
        EXPECT_FALSE(loadVxmObject(mesh, file.name.c_str()));
        expectEmpty(mesh);
        EXPECT_EQ(log(), "# read error\n" + file.name + "\n");
    }
    // The same for an older file's packed nodes: normal index then palette index.
    for (size_t offset : {size_t{79}, size_t{80}}) {
        Bytes b = packedFixture(1.5);
        b.data[offset] = static_cast<char>(offset == 79 ? 200 : 2);
        testing::MemoryFile file(b.data);
        MeshObject mesh;
        EXPECT_FALSE(loadVxmObject(mesh, file.name.c_str())) << offset;
        expectEmpty(mesh);
    }
}

// Frame 0 has no nodes and frame 1 has two, while the file holds one pair, so the second node gets
// u = v = 0.
TEST_F(VxmFileTest, EmptyCountsAndNodesBeyondTheTexturePairsAreRead) {
    Bytes b;
    b.header(2.0, 2, 1, 1).u32(RED).f32(3).f32(4);
    b.i32(0);
    b.i32(2).f32(1).f32(1).f32(1).u8(0).u8(0).f32(2).f32(2).f32(2).u8(0).u8(0);
    testing::MemoryFile file(b.data);
    MeshObject mesh;
    ASSERT_TRUE(loadVxmObject(mesh, file.name.c_str()));
    ASSERT_EQ(mesh.frames.count, 2u);
    EXPECT_EQ(mesh.frames[0].nodes.count, 0u);
    ASSERT_EQ(mesh.frames[1].nodes.count, 2u);
    EXPECT_EQ(mesh.frames[1].nodes[0].u, 3.0f);
    EXPECT_EQ(mesh.frames[1].nodes[1].u, 0.0f);
    EXPECT_EQ(mesh.frames[1].nodes[1].v, 0.0f);

    // A 24-byte version 1.5 file with all counts zero is valid. Loading it into the same mesh also
    // shows that the two earlier frames are cleared.
    testing::MemoryFile none(Bytes().header(1.5, 0, 0, 0).data);
    EXPECT_TRUE(loadVxmObject(mesh, none.name.c_str()));
    EXPECT_EQ(mesh.frames.count, 0u);
}

// setVertexColour fills both colour and rgba, which WrittenFilesReadBack compares after the round
// trip.
MeshVertex authored(float x, float y, float z, uint8_t paletteIndex, uint32_t colour, Vec3 normal,
                    float u, float v) {
    MeshVertex node;
    node.position = Vec3{x, y, z};
    node.normal = normal;
    node.u = u;
    node.v = v;
    node.paletteIndex = paletteIndex;
    setVertexColour(node, colour);
    return node;
}

// Two frames: a strip of a marker and three nodes, then a longer frame.
void fillAuthored(MeshObject& mesh) {
    // Palette index 0 is the strip marker, 1 is RED and 2 is 0x123456. Frame 0 has four nodes, so
    // the file gets four texture pairs.
    for (uint32_t colour : {MESH_GROUP_STRIP, RED, 0x123456u})
        ASSERT_TRUE(mesh.palette.push(colour));
    ASSERT_TRUE(reserveMeshFrameArray(mesh.frames, 2));
    mesh.frames.count = 2;
    GrowArray<MeshVertex>& f0 = mesh.frames[0].nodes;
    // A zero normal, which quantises to entry 0.
    ASSERT_TRUE(f0.push(authored(0, 0, 0, 0, MESH_GROUP_STRIP, {0, 0, 0}, 0, 0)));
    ASSERT_TRUE(f0.push(authored(1.5f, -2, 3, 1, RED, {0, 0, 2}, 0.125f, 0.5f)));
    ASSERT_TRUE(f0.push(authored(4, 5, -6.25f, 2, 0x123456, {1, 0, 0}, 1, -1)));
    // A normal off the axes, which is stored as its nearest entry.
    ASSERT_TRUE(f0.push(authored(7, 8, 9, 1, RED, {0, 0.9f, 0.1f}, 2, 3)));
    GrowArray<MeshVertex>& f1 = mesh.frames[1].nodes;
    for (uint32_t i = 0; i < 5; ++i)
        ASSERT_TRUE(f1.push(authored(i * 1.0f, 0, -1, 2, 0x123456, {0, -1, 0}, 9, 9)));
}

TEST_F(VxmFileTest, WrittenFilesReadBack) {
    MeshObject source;
    fillAuthored(source);
    const std::string path = folder.at("out.vxm");
    ASSERT_EQ(saveVxmObject(source, path.c_str()), 1);

    const std::string bytes = folder.read("out.vxm");
    const Bytes head = Bytes().header(2.0, 2, 3, 4);
    EXPECT_EQ(bytes.substr(0, 24), head.data);
    // 24 header + 12 palette + 32 pairs + 60 and 74 for the two frames = 202 bytes.
    EXPECT_EQ(bytes.size(), 24u + 3 * 4 + 4 * 8 + (4 + 4 * 14) + (4 + 5 * 14));
    // Frame 0 starts at 68 and node 1 at 68 + 4 + 14 = 86. Its normal byte follows the 12 position
    // bytes, at 98.
    EXPECT_EQ(static_cast<uint8_t>(bytes[24 + 12 + 32 + 4 + 1 * 14 + 12]), 5); // (0, 0, 2)
    EXPECT_EQ(static_cast<uint8_t>(bytes[24 + 12 + 32 + 4 + 2 * 14 + 12]), 52);

    MeshObject back;
    ASSERT_TRUE(loadVxmObject(back, path.c_str()));
    ASSERT_EQ(back.palette.count, 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(back.palette[i], source.palette[i]);
    ASSERT_EQ(back.frames.count, 2u);
    for (uint32_t f = 0; f < 2; ++f) {
        const GrowArray<MeshVertex>& was = source.frames[f].nodes;
        const GrowArray<MeshVertex>& is = back.frames[f].nodes;
        ASSERT_EQ(is.count, was.count);
        for (uint32_t i = 0; i < is.count; ++i) {
            SCOPED_TRACE(f * 100 + i);
            expectVec(is[i].position, was[i].position.x, was[i].position.y, was[i].position.z);
            EXPECT_EQ(is[i].paletteIndex, was[i].paletteIndex);
            EXPECT_EQ(is[i].colour, was[i].colour);
            EXPECT_EQ(std::vector<float>(is[i].rgba, is[i].rgba + 4),
                      std::vector<float>(was[i].rgba, was[i].rgba + 4));
            // Normals come back as the table entry of the written index, not as the authored
            // vector.
            expectTableEntry(is[i].normal, quantiseVxmNormal(was[i].normal));
            // Frame 0's texture coordinates serve every frame; frame 1's fifth node has none.
            const bool paired = i < source.frames[0].nodes.count;
            EXPECT_EQ(is[i].u, paired ? source.frames[0].nodes[i].u : 0.0f);
            EXPECT_EQ(is[i].v, paired ? source.frames[0].nodes[i].v : 0.0f);
        }
    }
}

TEST_F(VxmFileTest, WritingReplacesFilesAndEmptyFolders) {
    MeshObject mesh;
    fillAuthored(mesh);
    folder.write("old.vxm", std::string(1000, 'x'));
    // The 1000-byte file must shrink to the new 202 bytes, with no old content left past the end.
    ASSERT_EQ(saveVxmObject(mesh, folder.at("old.vxm").c_str()), 1);
    EXPECT_EQ(folder.read("old.vxm").size(), 24u + 12 + 32 + 60 + 74);

    // An empty folder with the target's name is replaced by a regular file.
    std::filesystem::create_directory(folder.at("dir.vxm"));
    ASSERT_EQ(saveVxmObject(mesh, folder.at("dir.vxm").c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.at("dir.vxm")));

    // A missing parent folder is not created, and the save returns 0.
    EXPECT_EQ(saveVxmObject(mesh, folder.at("no/such/folder.vxm").c_str()), 0);
}

// An object that cannot be written whole (a full disk) leaves the old file as it was.
TEST_F(VxmFileTest, ASaveOntoAFullDiskKeepsTheOldFile) {
    MeshObject mesh;
    fillAuthored(mesh);
    GrowArray<MeshVertex>& nodes = mesh.frames[0].nodes;
    // With 1000 nodes in frame 0 there are also 1000 pairs: 24 + 12 + 8000 + (4 + 14000) + 74 =
    // 22114 bytes, well beyond the 4096 passed to the helper.
    while (nodes.count < 1000)
        ASSERT_TRUE(nodes.push(authored(1, 2, 3, 1, RED, {0, 0, 1}, 0, 0)));
    EXPECT_TRUE(testing::failedSaveKeepsOldFile(folder.at("full.vxm"), 4096, [&](const char* path) {
        return saveVxmObject(mesh, path) == 1;
    }));
}

TEST_F(VxmFileTest, WritingIsRefusedWithoutFramesOrToMemory) {
    folder.write("keep.vxm", "kept");
    MeshObject empty;
    // A mesh without frames returns 0, and the file on disk keeps its contents.
    EXPECT_EQ(saveVxmObject(empty, folder.at("keep.vxm").c_str()), 0);
    EXPECT_EQ(folder.read("keep.vxm"), "kept");

    MeshObject mesh;
    fillAuthored(mesh);
    testing::MemoryFile file(plainFixture().data);
    // A copy of the memory file's bytes, compared again after both refused saves.
    const std::string before = std::string(file.bytes.begin(), file.bytes.end());
    EXPECT_EQ(saveVxmObject(mesh, file.name.c_str()), 0);
    EXPECT_EQ(saveVxmObject(mesh, "mem://anything"), 0);
    EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), before);
    // Checks that no folder named mem: appeared in the working folder, as it could if the name
    // were used as a disk path.
    EXPECT_FALSE(std::filesystem::exists("mem:"));
}

// The reader refuses a node whose palette index the palette does not hold, so the writer
// does not write one: nothing is touched and the refusal is logged. An index just inside the
// palette is written and read back.
TEST_F(VxmFileTest, WritingIsRefusedForAPaletteIndexTheReaderRefuses) {
    // Each case trims the palette and moves every other index at or past its end to 0. The chosen
    // index then goes on the last node of one frame, so that node alone decides the result. An
    // empty palette refuses even index 0, and the frame 1 case shows that later frames are checked
    // too.
    struct Case {
        const char* name;
        uint32_t colours; // palette entries kept of fillAuthored's three
        uint32_t frame;   // frame whose last node gets the index
        uint8_t index;
        bool written;
    } cases[] = {
        {"empty palette", 0, 0, 0, false},
        {"index at the palette's end, frame 1", 3, 1, 3, false},
        {"index at the palette's end, frame 0", 2, 0, 2, false},
        {"last index of the palette", 3, 1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        folder.write("keep.vxm", "kept");
        MeshObject mesh;
        fillAuthored(mesh);
        mesh.palette.count = c.colours;
        for (uint32_t f = 0; f < mesh.frames.count; ++f) {
            for (uint32_t i = 0; i < mesh.frames[f].nodes.count; ++i) {
                uint8_t& index = mesh.frames[f].nodes[i].paletteIndex;
                if (index >= c.colours) index = 0;
            }
        }
        GrowArray<MeshVertex>& nodes = mesh.frames[c.frame].nodes;
        nodes[nodes.count - 1].paletteIndex = c.index;
        const std::string path = folder.at("keep.vxm");
        EXPECT_EQ(saveVxmObject(mesh, path.c_str()), c.written ? 1 : 0);
        MeshObject back;
        if (!c.written) {
            EXPECT_EQ(folder.read("keep.vxm"), "kept");
            // The message gives the index and the palette's size, then the path on its own line.
            EXPECT_EQ(log(), "Cannot write .vxm: a node has palette index " +
                                 std::to_string(c.index) + ", the palette " +
                                 std::to_string(c.colours) + " colours\n" + path + "\n");
            continue;
        }
        // An index just inside the palette survives the round trip, and nothing is logged.
        ASSERT_TRUE(loadVxmObject(back, path.c_str()));
        EXPECT_EQ(back.frames[c.frame].nodes[nodes.count - 1].paletteIndex, c.index);
        EXPECT_EQ(log(), "");
    }
}

} // namespace
} // namespace tdl
