#include "engine3d/object_files.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine3d/engine3d_fixture_testlib.h"
#include "engine3d/object_build.h"
#include "graphics/bmp_codec.h"
#include "graphics/image_buffer.h"
#include "mesh/vxm_file.h"
#include "testing/scratch_folder.h"
#include "testing/file_contents.h"

namespace tdl {
namespace {

using testing::ScratchFolder;

const std::string TRIANGLE = "VXMA 1.1 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 "
                             "0 1 0 0 0 1";
// VXM 2.0: one frame without nodes (magic, version 2.0, 1 frame, no colours or pairs).
const std::string EMPTY_FRAME_VXM = std::string("\x17\xB3\xC6\x00", 4) +
                                    std::string("\x00\x00\x00\x00\x00\x00\x00\x40", 8) +
                                    std::string("\x01\x00\x00\x00", 4) + std::string(12, '\0');

// VXM 2.0 with a one-colour palette, three texture pairs and two frames of 3 and 2 nodes.
std::string unequalFramesVxm() {
    std::string node(14, '\0');
    node[12] = 5; // normal index; palette index 0
    return std::string("\x17\xB3\xC6\x00", 4) + std::string("\x00\x00\x00\x00\x00\x00\x00\x40", 8) +
           std::string("\x02\x00\x00\x00\x01\x00\x00\x00\x03\x00\x00\x00", 12) +
           std::string("\xFF\x00\x00\x00", 4) + std::string(24, '\0') +
           std::string("\x03\x00\x00\x00", 4) + node + node + node +
           std::string("\x02\x00\x00\x00", 4) + node + node;
}

class ObjectFilesTest : public testing::Engine3DTest {
  protected:
    void SetUp() override {
        Engine3DTest::SetUp();
        if (IsSkipped()) return;
        folder.useAsTemporaryFolder();
        ImageBuffer image;
        ASSERT_TRUE(resizeImageBuffer(image, 16, 16));
        ASSERT_TRUE(writeBmpFile(folder.at("t.bmp").c_str(), image));
        folder.write("tri.vxa", TRIANGLE);
        world = folder.write("w.vxw", ";VXW\n[textures]\ncount=1\n1=t.bmp\n[objects]\ncount=1\n"
                                      "1=tri.vxa\n");
    }
    ObjectSlot& slot(int n) { return e->slots[static_cast<uint32_t>(n)]; }
    ScratchFolder folder;
    std::string world;
};

TEST_F(ObjectFilesTest, LoadingFillsOrEmptiesTheSlot) {
    struct Case {
        const char* what;
        std::string content; // written as the file; "-" for no file at all
        bool loaded;
        int perSurfaceTextures;
        uint32_t surfaces;
    } cases[] = {
        {"VXMA text", TRIANGLE, true, 0, 1},
        {"world prefix, rest no world", ";VXW garbage", true, 1, 0},
        {"three bytes are no world file", ";VX", false, 0, 0},
        {"frame 0 without nodes", EMPTY_FRAME_VXM, false, 0, 0},
        {"text without frames", "VXMA 1.1 0 0 0", false, 0, 0},
        {"frames of unequal node counts", unequalFramesVxm(), true, 0, 1},
        {"missing file", "-", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each load starts on a slot that holds a world object with a texture.
        ASSERT_TRUE(loadObject(*e, world.c_str(), 5));
        const uint32_t oldTexture = slot(5).textureNames[0];
        ASSERT_TRUE(glIsTexture(oldTexture));
        const std::string path = folder.at("object");
        std::filesystem::remove(path);
        if (c.content != "-") folder.write("object", c.content);

        EXPECT_EQ(loadObject(*e, path.c_str(), 5), c.loaded);
        EXPECT_FALSE(glIsTexture(oldTexture));
        EXPECT_EQ(slot(5).used, c.loaded ? 1 : 0);
        EXPECT_EQ(slot(5).perSurfaceTextures, c.perSurfaceTextures);
        EXPECT_EQ(slot(5).surfaces.count, c.surfaces);
        EXPECT_EQ(slot(5).textureNames.count, 0u);
    }
    // The loaded text object is ready to draw: triangles, draw buffer and bounds.
    ASSERT_TRUE(loadObject(*e, folder.write("t.vxa", TRIANGLE).c_str(), 5));
    const MeshObjectX& surface = slot(5).surfaces[0];
    EXPECT_EQ(surface.frames[0].triangleVertices.count, 3u);
    EXPECT_EQ(surface.drawVertices.count, 3u);
    EXPECT_GT(surface.frames[0].radius, 0.0f);

    // An empty path only empties the slot; so does a path beyond the path limit.
    EXPECT_FALSE(loadObject(*e, "", 5));
    EXPECT_EQ(slot(5).surfaces.count, 0u);
    EXPECT_EQ(slot(5).used, 0);
    ASSERT_TRUE(loadObject(*e, world.c_str(), 5));
    EXPECT_FALSE(loadObject(*e, (folder.at("") + std::string(1100, 'x')).c_str(), 5));
    EXPECT_EQ(slot(5).surfaces.count, 0u);
    EXPECT_EQ(slot(5).textureNames.count, 0u);
}

TEST_F(ObjectFilesTest, TextsCutShortAreRefusedAndLogged) {
    const std::string cases[] = {
        TRIANGLE.substr(0, TRIANGLE.size() - 4), // the last vertex short of two numbers
        "VXMA 1.1 0 1 \n",                       // stops after its face count
        "VXMA 1.1 3 0.5 0.5 0.25",               // three texture pairs in three numbers
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(loadObject(*e, world.c_str(), 4));
        std::filesystem::remove(folder.at("ErrorLog.txt"));
        const std::string path = folder.write("short.vxa", text);
        EXPECT_FALSE(loadObject(*e, path.c_str(), 4));
        EXPECT_EQ(slot(4).used, 0);
        EXPECT_EQ(slot(4).surfaces.count, 0u);
        EXPECT_EQ(slot(4).textureNames.count, 0u);
        EXPECT_EQ(folder.read("ErrorLog.txt"), "# read error\n" + path + "\n");
    }
}

TEST_F(ObjectFilesTest, ACommentOf512CharactersIsSkippedWhole) {
    // A red and a green triangle with a comment of 512 characters between them.
    const std::string text = "VXMA 1.1 0 2 255 0 0 3 0 0 1 0 2 0\n#" + std::string(511, 'x') +
                             "7\n0 255 0 3 0 0 2 0 1 0\n"
                             "1 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1\n";
    ASSERT_TRUE(loadObject(*e, folder.write("comment.vxa", text).c_str(), 6));
    const GrowArray<MeshVertex>& corners = slot(6).surfaces[0].frames[0].triangleVertices;
    ASSERT_EQ(corners.count, 6u);
    EXPECT_EQ(corners[0].colour, 0x0000FFu);
    EXPECT_EQ(corners[3].colour, 0x00FF00u);
}

TEST_F(ObjectFilesTest, LoadsFromMemoryFileNames) {
    testing::MemoryFile text(TRIANGLE);
    EXPECT_TRUE(loadObject(*e, text.name.c_str(), 9));
    EXPECT_EQ(slot(9).surfaces[0].drawVertices.count, 3u);
}

TEST_F(ObjectFilesTest, SavingWritesSurfaceZeroThatLoadsBack) {
    ASSERT_TRUE(loadObject(*e, folder.at("tri.vxa").c_str(), 1));
    const std::string saved = folder.at("saved.vxm");
    EXPECT_EQ(saveObject(*e, saved.c_str(), 1), 1);
    ASSERT_TRUE(loadObject(*e, saved.c_str(), 2));
    const GrowArray<MeshVertex>& a = slot(1).surfaces[0].frames[0].nodes;
    const GrowArray<MeshVertex>& b = slot(2).surfaces[0].frames[0].nodes;
    ASSERT_EQ(a.count, b.count);
    for (uint32_t i = 0; i < a.count; ++i) {
        EXPECT_EQ(a[i].position.x, b[i].position.x);
        EXPECT_EQ(a[i].position.y, b[i].position.y);
        EXPECT_EQ(a[i].colour, b[i].colour);
    }
    EXPECT_EQ(slot(2).surfaces[0].drawVertices.count, 3u);

    // An empty slot writes nothing and still answers 1.
    const std::string none = folder.at("none.vxm");
    EXPECT_EQ(saveObject(*e, none.c_str(), 3), 1);
    EXPECT_FALSE(std::filesystem::exists(none));
}

// A save leaves either a file the loader takes or the file that was there: a slot whose
// palette was never built (its build still open, or refused by endObjectBuild) writes
// nothing, logs why and keeps the old file; a built slot loads back as it was saved.
TEST_F(ObjectFilesTest, ASaveLeavesAFileTheLoaderTakes) {
    const auto strip = [](Lumora3D& e) { testing::beginStripObject(e, 5); };
    struct Case {
        const char* name;
        std::function<void(Lumora3D&)> build;
        bool written;
    } cases[] = {
        {"build still open", strip, false},
        {"build refused: frames of unequal nodes",
         [&](Lumora3D& e) {
             strip(e);
             selectBuildFrame(e, 1);
             addBuildVertex(e, 2, 2, 2, 0, 0, 0);
             endObjectBuild(e);
         },
         false},
        {"built",
         [&](Lumora3D& e) {
             strip(e);
             endObjectBuild(e);
         },
         true},
    };
    const std::string path = folder.at("object.vxm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(loadObject(*e, folder.at("tri.vxa").c_str(), 1));
        ASSERT_EQ(saveObject(*e, path.c_str(), 1), 1);
        const std::string old = folder.read("object.vxm");
        std::filesystem::remove(folder.at("ErrorLog.txt"));

        c.build(*e);
        EXPECT_EQ(saveObject(*e, path.c_str(), 5), 1);
        endObjectBuild(*e); // no build is left open for the next case
        ASSERT_TRUE(loadObject(*e, path.c_str(), 6));
        if (!c.written) {
            EXPECT_EQ(folder.read("object.vxm"), old);
            // After the refusal's reason from the build, if any.
            const std::string lines =
                "Cannot write .vxm: a node has palette index 0, the palette 0 colours\n" + path +
                "\n";
            const std::string log = folder.read("ErrorLog.txt");
            EXPECT_TRUE(log.ends_with(lines)) << log;
            continue;
        }
        const GrowArray<MeshVertex>& saved = slot(5).surfaces[0].frames[0].nodes;
        const GrowArray<MeshVertex>& loaded = slot(6).surfaces[0].frames[0].nodes;
        ASSERT_EQ(loaded.count, saved.count);
        for (uint32_t i = 0; i < saved.count; ++i) {
            EXPECT_EQ(loaded[i].position.x, saved[i].position.x) << i;
            EXPECT_EQ(loaded[i].position.y, saved[i].position.y) << i;
            EXPECT_EQ(loaded[i].colour, saved[i].colour) << i;
        }
    }
}

} // namespace
} // namespace tdl
