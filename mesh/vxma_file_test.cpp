/*
 * Tests of the VXMA reader: parsing from a file and from a memory block, conversion to a mesh, the
 * tokeniser, header and size checks, and how the binary object reader logs a refused text. The
 * helpers `parse`, `load` and `numbers` wrap the parse functions over a std::string.
 * `expectTriangle` checks the mesh of the shared TRIANGLE text. Tests that touch files first make
 * a ScratchFolder the temporary folder, which is also where the error log is read.
 */
#include "mesh/vxma_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/vxm_file.h"
#include "testing/scratch_folder.h"
#include "testing/file_contents.h"

namespace tdl {
namespace {

using testing::ScratchFolder;

// One red triangle (a face of three corners) in one frame, normals (0, 0, 1).
const std::string TRIANGLE = "VXMA 1.1 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 "
                             "0 1 0 0 0 1";
// The same in version 1.0, without normals.
const std::string TRIANGLE_1_0 = "VXMA 1.0 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0";

// The four float colour components the mesh keeps per node, as a vector so that one EXPECT_EQ
// compares them all.
std::vector<float> rgba(const MeshVertex& v) {
    return std::vector<float>(v.rgba, v.rgba + 4);
}

void expectPosition(const MeshVertex& v, float x, float y, float z) {
    EXPECT_EQ(v.position.x, x);
    EXPECT_EQ(v.position.y, y);
    EXPECT_EQ(v.position.z, z);
}

bool parse(VxmaDocument& document, const std::string& text) {
    return parseVxmaText(document, reinterpret_cast<const uint8_t*>(text.data()),
                         static_cast<int64_t>(text.size()));
}

// Parses and converts text; false when either refuses.
bool load(MeshObject& mesh, const std::string& text) {
    // If parsing fails, convertVxmaToMesh is never called, so the mesh passed in keeps whatever it
    // held.
    VxmaDocument document;
    return parse(document, text) && convertVxmaToMesh(document, mesh);
}

// The numbers readVxmaNumber gives for the whole text, up to the end of its tokens.
std::vector<float> numbers(const std::string& text) {
    VxmaDocument document;
    VxmaText in{reinterpret_cast<const uint8_t*>(text.data()), static_cast<int64_t>(text.size()),
                0};
    std::vector<float> out;
    // When only blanks or a comment remain, the last call finds no token, so it returns 0 with an
    // empty token; testing token[0] drops that 0 and keeps only the numbers actually written.
    while (in.position < in.size) {
        const float n = readVxmaNumber(document, in);
        if (document.token[0] != 0) out.push_back(n);
    }
    return out;
}

// The expected mesh: one fan marker, then three corners. The marker is white with palette index 0;
// the corners are red 0x0000FF (r 255 in the low byte) with palette index 1. The palette is
// ordered marker colour first.
void expectTriangle(const MeshObject& mesh) {
    ASSERT_EQ(mesh.frames.count, 1u);
    const GrowArray<MeshVertex>& nodes = mesh.frames[0].nodes;
    ASSERT_EQ(nodes.count, 4u);
    EXPECT_EQ(nodes[0].colour, MESH_GROUP_FAN);
    EXPECT_EQ(rgba(nodes[0]), (std::vector<float>{1, 1, 1, 1}));
    expectPosition(nodes[1], 0, 0, 0);
    expectPosition(nodes[2], 1, 0, 0);
    expectPosition(nodes[3], 0, 1, 0);
    for (uint32_t i = 1; i < 4; ++i) {
        EXPECT_EQ(nodes[i].colour, 0x0000FFu);
        EXPECT_EQ(rgba(nodes[i]), (std::vector<float>{1, 0, 0, 1}));
        EXPECT_EQ(nodes[i].u, 0.0f);
        EXPECT_EQ(nodes[i].v, 0.0f);
    }
    ASSERT_EQ(mesh.palette.count, 2u);
    EXPECT_EQ(mesh.palette[0], MESH_GROUP_FAN);
    EXPECT_EQ(mesh.palette[1], 0x0000FFu);
    const std::vector<int> indices{nodes[0].paletteIndex, nodes[1].paletteIndex,
                                   nodes[2].paletteIndex, nodes[3].paletteIndex};
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(mesh.normalsValid, 1);
}

// Each source is parsed directly and also through loadVxmObject, which passes a file without the
// binary magic on to the VXMA reader; both must give the same mesh.
TEST(VxmaFile, ReadsTheTriangleFromAFileAndFromAMemoryBlockAlike) {
    ScratchFolder folder;
    folder.useAsTemporaryFolder();
    testing::MemoryFile block(TRIANGLE);
    for (const std::string& path : {folder.write("triangle.vxa", TRIANGLE), block.name}) {
        SCOPED_TRACE(path);
        VxmaDocument document;
        ASSERT_TRUE(parseVxmaFile(document, path.c_str()));
        MeshObject mesh;
        ASSERT_TRUE(convertVxmaToMesh(document, mesh));
        expectTriangle(mesh);
        for (uint32_t i = 1; i < 4; ++i) {
            EXPECT_EQ(mesh.frames[0].nodes[i].normal.x, 0.0f);
            EXPECT_EQ(mesh.frames[0].nodes[i].normal.z, 1.0f);
        }
        // The binary reader hands the text over.
        MeshObject viaVxm;
        ASSERT_TRUE(loadVxmObject(viaVxm, path.c_str()));
        expectTriangle(viaVxm);
    }
    // The memory file's bytes must still be exactly the text after every read.
    EXPECT_EQ(block.bytes, std::vector<uint8_t>(TRIANGLE.begin(), TRIANGLE.end()));
}

TEST(VxmaFile, FilesBelowVersionElevenGetNormalsComputedByPosition) {
    MeshObject mesh;
    ASSERT_TRUE(load(mesh, TRIANGLE_1_0));
    expectTriangle(mesh);
    // The triangle lies in the z = 0 plane: every corner's normal is a unit vector along z,
    // pointing the way the engine's winding rule gives for (0,0,0), (1,0,0), (0,1,0).
    for (uint32_t i = 1; i < 4; ++i) {
        const Vec3& n = mesh.frames[0].nodes[i].normal;
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, 0.0f);
        // Only the magnitude is fixed here, since the sign follows the winding rule; the next
        // check makes all three corners agree on it.
        EXPECT_EQ(std::fabs(n.z), 1.0f) << i;
        EXPECT_EQ(n.z, mesh.frames[0].nodes[1].normal.z);
    }
}

// Trace: corner k uses vertex k, and its texture pair alternates 1, 0, 1, 0. So corner 0 gets pair
// 1 (0.75, 1), stored as u 0.75, v -1. Colour 300 & 255 = 44 = 0x2C and -1 & 255 = 0xFF, with b 2
// shifted up 16, giving 0x02FF2C.
TEST(VxmaFile, FacesTakeColourBytesAndTextureCoordinates) {
    // Two texture pairs, a quad of colour (300, -1, 2) whose corners use pairs 1, 0, 1, 0,
    // two frames of four vertices.
    const std::string text = "VXMA 1.0 2 0.25 0.5 0.75 1 "
                             "1 300 -1 2 4 0 1 1 0 2 1 3 0 "
                             "2 4 0 0 0 1 0 0 1 1 0 0 1 0 "
                             "4 5 0 0 6 0 0 6 1 0 5 1 0";
    MeshObject mesh;
    ASSERT_TRUE(load(mesh, text));
    ASSERT_EQ(mesh.frames.count, 2u);
    const GrowArray<MeshVertex>& f0 = mesh.frames[0].nodes;
    const GrowArray<MeshVertex>& f1 = mesh.frames[1].nodes;
    // One fan marker plus four corners per frame.
    ASSERT_EQ(f0.count, 5u);
    ASSERT_EQ(f1.count, 5u);
    EXPECT_EQ(f0[1].colour, 0x02FF2Cu); // 300 & 255 = 44, -1 & 255 = 255
    EXPECT_EQ(f0[1].u, 0.75f);
    EXPECT_EQ(f0[1].v, -1.0f);
    EXPECT_EQ(f0[2].u, 0.25f);
    EXPECT_EQ(f0[2].v, -0.5f);
    expectPosition(f0[3], 1, 1, 0);
    expectPosition(f1[3], 6, 1, 0); // frames share the faces, not the vertices
    EXPECT_EQ(f1[4].u, 0.25f);
}

// The comment cases follow skipComment's window. With 510 x's, the LF lies at offset 513 after the
// "#", beyond the 513-byte window. So 512 characters are skipped, which leaves "3\n7". With 511
// x's, "23" is left. A 512-character comment with no LF reaches the end of the text and yields
// nothing.
TEST(VxmaFile, TokensAndNumbers) {
    const std::string x(2000, '1');
    struct Case {
        const char* what;
        std::string text;
        std::vector<float> expected;
    } cases[] = {
        {"a comment marker ends a token", "3#three faces\n4", {3, 4}},
        {"comment to the end of the text", "5 # no line break", {5}},
        {"CR and tab are white space", "\t1\r\n2\r", {1, 2}},
        {"strict decimal numbers", "1e3 -2.5 .5 +7", {1000, -2.5f, 0.5f, 7}},
        {"no hex, inf, nan", "0x10 inf nan 1,5", {0, 0, 0, 1}},
        {"a blank run longer than the buffer", std::string(1500, ' ') + "9", {9}},
        {"2000 newlines", std::string(2000, '\n') + "8", {8}},
        // A comment runs for up to 512 characters after the "#"; what is left of a longer
        // one is read as text.
        {"comment of 511", "#" + std::string(508, 'x') + "123\n7", {7}},
        {"comment of 512", "#" + std::string(509, 'x') + "123\n7", {7}},
        {"comment of 512 before CR LF", "#" + std::string(509, 'x') + "123\r\n7", {7}},
        {"comment of 512 at the end", "#" + std::string(509, 'x') + "123", {}},
        {"comment of 513", "#" + std::string(510, 'x') + "123\n7", {3, 7}},
        {"comment of 514", "#" + std::string(511, 'x') + "123\n7", {23, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numbers(c.text), c.expected) << c.what;

    // A token longer than the buffer keeps its first 1023 characters; the next one follows.
    VxmaDocument document;
    // After 1023 characters the extra digits are still consumed but dropped, so the token ends at
    // the blank and the next read gives 6.
    const std::string longToken = std::string(2000, '2') + " 6";
    VxmaText in{reinterpret_cast<const uint8_t*>(longToken.data()),
                static_cast<int64_t>(longToken.size()), 0};
    ASSERT_TRUE(readVxmaToken(document, in));
    EXPECT_EQ(std::strlen(document.token), 1023u);
    EXPECT_EQ(readVxmaNumber(document, in), 6.0f);
    // With the text used up, the token is reset to empty and false is returned.
    EXPECT_FALSE(readVxmaToken(document, in));
    EXPECT_EQ(document.token[0], 0);
}

// One face of `corners` corners on vertex 0, then `frames` frames of one vertex, then blanks
// (ignored after the last frame) to make the text `size` bytes long.
std::string manyFramesOfOneFace(int corners, int frames, size_t size) {
    // The face has no texture pairs, so its texture index 0 is never checked. Each frame is one
    // vertex of six numbers (position and normal, version 1.1). The trailing blanks only raise
    // text.size, which the nodes-per-byte bound in parseBody is measured against.
    std::string text = "VXMA 1.1 0 1 0 0 0 " + std::to_string(corners) + " ";
    for (int i = 0; i < corners; ++i)
        text += "0 0 ";
    text += std::to_string(frames) + " ";
    for (int i = 0; i < frames; ++i)
        text += "1 0 0 0 0 0 1 ";
    if (text.size() < size) text.append(size - text.size(), ' ');
    return text;
}

// Bound check for the first case: 100 × (1001 + 1) = 100,200 nodes, and 4 × 25,050 = 100,200, so
// it is not above the limit. One byte fewer gives 4 × 25,049 = 100,196 and is refused. For the
// 2000-frame case, 4 × 1,051,000 equals 2000 × 2102 exactly.
TEST(VxmaFile, HeadersAndLimits) {
    // 100 frames of a 1000-corner face make a mesh of 100 * (1001 + 1) nodes and frame
    // records: four per byte of a text of 25,050 bytes.
    const int64_t atLimit = 100 * 1002 / VXMA_NODES_PER_BYTE;
    // 2000 frames of a 2100-corner face: 4.2 million nodes, more than 1 << 22.
    const size_t beyondOldNodeLimit = (2000 * 2102 + 3) / VXMA_NODES_PER_BYTE;
    // 70,000 frames with no vertices and no faces: each count is below the bytes left, and 70,000
    // × (0 + 1) stays far below four per byte.
    std::string frames70k = "VXMA 1.1 0 0 70000";
    for (int i = 0; i < 70000; ++i)
        frames70k += " 0";
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    } cases[] = {
        {"empty", "", false},
        {"blanks and comments only", "  \n# VXMA\n\t", false},
        {"longer magic", "VXMAX 1.1", false},
        {"lower-case magic", "vxma 1.1", false},
        {"magic ended by a comment", "VXMA#c\n1.1 0 0 0", true},
        {"magic alone", "VXMA", false},
        {"2000 newlines first", std::string(2000, '\n') + TRIANGLE, true},
        {"version 1.2", "VXMA 1.2 0 0 0", false},
        {"version 1.1", "VXMA 1.1 0 0 0", true},
        {"negative counts read nothing", "VXMA 1.1 -2 -1 -5", true},
        {"1e9 texture pairs", "VXMA 1.1 1e9 0 0 0", false},
        {"1e9 faces", "VXMA 1.1 0 1e9 0", false},
        {"1e9 corners", "VXMA 1.1 0 1 0 0 0 1e9 0 0", false},
        {"1e9 frames", "VXMA 1.1 0 0 1e9", false},
        {"1e9 vertices", "VXMA 1.1 0 0 1 1e9", false},
        {"70,000 frames", frames70k, true},
        {"nodes at four per byte", manyFramesOfOneFace(1000, 100, atLimit), true},
        {"nodes beyond four per byte", manyFramesOfOneFace(1000, 100, atLimit - 1), false},
        {"4.2 million nodes", manyFramesOfOneFace(2100, 2000, beyondOldNodeLimit), true},
        // Texts cut short: their missing numbers would read as 0.
        {"a last vertex short of two numbers", TRIANGLE.substr(0, TRIANGLE.size() - 4), false},
        {"stopping after the face count", "VXMA 1.1 0 1 \r\n", false},
        {"stopping after the faces", "VXMA 1.1 0 1 255 0 0 3 0 0 1 0 2 0 ", false},
        {"three texture pairs short of three numbers", "VXMA 1.1 3 0.5 0.5 0.25", false},
        {"no version", "VXMA ", false},
        {"the whole triangle", TRIANGLE, true},
        {"vertex index = vertex count", "VXMA 1.1 0 1 0 0 0 1 3 0 1 3 0 0 0 0 0 0 0 0 0", false},
        {"negative vertex index", "VXMA 1.1 0 1 0 0 0 1 -1 0 1 1 0 0 0 0 0 0", false},
        {"index beyond a later, shorter frame", "VXMA 1.0 0 1 0 0 0 1 1 0 2 2 0 0 0 1 1 1 1 0 0 0",
         false},
        {"texture index = pair count", "VXMA 1.1 1 0 0 1 0 0 0 1 0 1 1 1 0 0 0 0 0 0", false},
        {"texture index unused without pairs", "VXMA 1.1 0 1 0 0 0 1 0 9 1 1 0 0 0 0 0 0", true},
        {"indices without frames", "VXMA 1.1 0 1 0 0 0 1 5 0 0", true},
    };
    for (const Case& c : cases) {
        VxmaDocument document;
        EXPECT_EQ(parse(document, c.text), c.accepted) << c.what;
        // A refused parse leaves the document empty, because parseVxmaText clears it again on
        // failure.
        if (!c.accepted) {
            EXPECT_EQ(document.faces.count + document.frames.count + document.texCoords.count, 0u)
                << c.what;
        }
    }
}

TEST(VxmaFile, RefusedTextIsLoggedByTheObjectReader) {
    ScratchFolder folder;
    folder.useAsTemporaryFolder();
    // The first text is refused for its version. The second has vertex index 7 but one frame of
    // zero vertices, so the index check refuses it.
    for (const std::string text : {"VXMA 1.2 0 0 0", "VXMA 1.1 0 1 0 0 0 1 7 0 1 0"}) {
        testing::MemoryFile file(text);
        MeshObject mesh;
        EXPECT_FALSE(loadVxmObject(mesh, file.name.c_str())) << text;
        EXPECT_EQ(mesh.frames.count, 0u);
        EXPECT_EQ(folder.read("ErrorLog.txt"), "# read error\n" + file.name + "\n");
        // The log is removed after each text so that the next comparison sees only its own entry.
        std::remove(folder.at("ErrorLog.txt").c_str());
    }
}

} // namespace
} // namespace tdl
