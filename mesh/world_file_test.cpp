#include "mesh/world_file.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "graphics/bmp_codec.h"
#include "graphics/graphics_fixture_testlib.h"
#include "graphics/image_buffer.h"
#include "graphics/png_codec.h"
#include "graphics/render_state.h"
#include "testing/scratch_folder.h"
#include "testing/archive_writer.h"
#include "storage/packed_archive.h"

namespace tdl {
namespace {

using testing::ScratchFolder;

constexpr int SIDE = 16;
const std::string TRIANGLE = "VXMA 1.1 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 "
                             "0 1 0 0 0 1";
// Key and section names in capitals and mixed case; object 1 uses texture 2 and texture 1.
const std::string WORLD = ";VXW world\r\n[TEXTURES]\r\nCOUNT=2\r\n1=red.bmp\r\n2=green.png\r\n"
                          "[Objects]\r\nCount=1\r\n1=tri.vxa\r\n1TA=2\r\n1tb=0\r\n";

// SIDE x SIDE RGBA pixels of one colour.
std::vector<uint8_t> oneColour(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < SIDE * SIDE; ++i)
        pixels.insert(pixels.end(), {r, g, b, 255});
    return pixels;
}

// The colour a full-viewport quad textured with texture shows at the viewport's centre.
std::vector<int> drawnColour(uint32_t texture) {
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    setTexturing(true);
    bindTexture2D(texture);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    uint8_t pixel[4] = {};
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    setTexturing(false);
    return {pixel[0], pixel[1], pixel[2]};
}

class WorldFileTest : public testing::GraphicsObjectTest {
  protected:
    void SetUp() override {
        GraphicsObjectTest::SetUp();
        folder.useAsTemporaryFolder();
        ImageBuffer red;
        ASSERT_TRUE(resizeImageBuffer(red, SIDE, SIDE));
        const std::vector<uint8_t> pixels = oneColour(255, 0, 0);
        std::copy(pixels.begin(), pixels.end(), red.pixels);
        ASSERT_TRUE(writeBmpFile(folder.at("red.bmp").c_str(), red));
        const std::vector<uint8_t> green = oneColour(0, 255, 0);
        ASSERT_TRUE(writePngFile(folder.at("green.png").c_str(), green.data(), SIDE, SIDE));
        folder.write("tri.vxa", TRIANGLE);
    }
    void TearDown() override {
        if (mediaArchiveSlot) deleteArchiveSlot(mediaArchiveSlot);
        mediaArchiveSlot = nullptr;
    }
    // Loads a world text written next to the fixtures.
    void loadText(ObjectSlot& slot, const std::string& text) {
        EXPECT_EQ(loadWorldFile(folder.write("w.vxw", text).c_str(), slot, 0xFF00FF), 1);
        EXPECT_EQ(slot.used, 1);
        EXPECT_EQ(slot.perSurfaceTextures, 1);
    }
    ScratchFolder folder;
};

// The slot of WORLD: two textures, one drawn triangle with layers 1 and 0.
void expectWorld(const ObjectSlot& slot) {
    EXPECT_EQ(slot.used, 1);
    EXPECT_EQ(slot.perSurfaceTextures, 1);
    ASSERT_EQ(slot.textureNames.count, 2u);
    ASSERT_EQ(slot.surfaces.count, 1u);
    const MeshObjectX& surface = slot.surfaces[0];
    ASSERT_EQ(surface.frames.count, 1u);
    EXPECT_EQ(surface.frames[0].triangleVertices.count, 3u);
    EXPECT_EQ(surface.drawVertices.count, 3u);
    EXPECT_GT(surface.frames[0].radius, 0.0f);
    EXPECT_EQ(surface.textureLayer0, 1);
    EXPECT_EQ(surface.textureLayer1, 0);
    EXPECT_EQ(drawnColour(slotLayerTexture(slot, surface.textureLayer0)),
              (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(drawnColour(slotLayerTexture(slot, surface.textureLayer1)),
              (std::vector<int>{255, 0, 0}));
}

TEST_F(WorldFileTest, LoadsFromItsFolderAndFromThePackedArchiveAlike) {
    {
        ObjectSlot slot;
        EXPECT_EQ(loadWorldFile(folder.write("world.vxw", WORLD).c_str(), slot, 0xFF00FF), 1);
        expectWorld(slot);
    }
    // The same files as entries of an archive appended to a carrier; the world file's
    // lookup hands over a block that the next lookup would release.
    std::vector<testing::TestArchiveEntry> entries;
    for (const char* name : {"world.vxw", "red.bmp", "green.png", "tri.vxa"})
        entries.push_back({name, testing::packLzoBlock(folder.read(name))});
    const std::string carrier = folder.write("game.bin", testing::buildArchive("program", entries));
    for (const char* name : {"world.vxw", "red.bmp", "green.png", "tri.vxa"})
        std::remove(folder.at(name).c_str());
    mediaArchiveSlot = newArchiveSlot();
    resetArchiveSlots(carrier.c_str(), carrier.c_str());
    char resolved[ARCHIVE_PATH_SIZE];
    ASSERT_EQ(resolveThroughArchive(mediaArchiveSlot, "world.vxw", resolved, true), 1);
    ObjectSlot slot;
    EXPECT_EQ(loadWorldFile(resolved, slot, 0xFF00FF), 1);
    expectWorld(slot);
}

TEST_F(WorldFileTest, TextureNumbersBecomeLayerIndices) {
    const std::string head = ";VXW\n[textures]\ncount=1\n1=red.bmp\n[objects]\ncount=6\n";
    std::string keys;
    const char* values[] = {"1", "0", nullptr, "-1", "3", "x"};
    for (int i = 0; i < 6; ++i) {
        keys += std::to_string(i + 1) + "=tri.vxa\n";
        if (values[i]) keys += std::to_string(i + 1) + "ta=" + values[i] + "\n";
    }
    ObjectSlot slot;
    loadText(slot, head + keys);
    ASSERT_EQ(slot.surfaces.count, 6u);
    const std::vector<int32_t> expected{0, 0, 0, -1, 2, 0};
    std::vector<int32_t> layers, textures;
    for (uint32_t i = 0; i < 6; ++i) {
        layers.push_back(slot.surfaces[i].textureLayer0);
        textures.push_back(slotLayerTexture(slot, slot.surfaces[i].textureLayer0) != 0);
        EXPECT_EQ(slot.surfaces[i].textureLayer1, 0);
    }
    EXPECT_EQ(layers, expected);
    // Only index 0 names a listed texture; -1 and 2 select none.
    EXPECT_EQ(textures, (std::vector<int32_t>{1, 1, 1, 0, 0, 1}));
}

TEST_F(WorldFileTest, MissingFilesAbsentCountsAndLongPaths) {
    {
        ObjectSlot slot;
        loadText(slot, ";VXW\n[textures]\ncount=3\n1=red.bmp\n2=missing.bmp\n3=green.png\n"
                       "[objects]\ncount=2\n1=missing.vxa\n2=tri.vxa\n");
        ASSERT_EQ(slot.textureNames.count, 3u);
        EXPECT_NE(slot.textureNames[0], 0u);
        EXPECT_EQ(slot.textureNames[1], 0u);
        EXPECT_NE(slot.textureNames[2], 0u);
        ASSERT_EQ(slot.surfaces.count, 2u);
        EXPECT_EQ(slot.surfaces[0].frames.count, 0u); // still counted, never drawn
        EXPECT_EQ(slot.surfaces[1].frames.count, 1u);
    }
    for (const std::string text : {";VXW\n", ";VXW\n[textures]\ncount=-4\n[objects]\ncount=-1\n"}) {
        ObjectSlot slot;
        loadText(slot, text);
        EXPECT_EQ(slot.textureNames.count, 0u);
        EXPECT_EQ(slot.surfaces.count, 0u);
    }
    {
        // More objects than a world may hold: the first 4096 are read.
        ObjectSlot slot;
        loadText(slot, ";VXW\n[objects]\ncount=100000\n");
        EXPECT_EQ(slot.surfaces.count, static_cast<uint32_t>(WORLD_MAX_OBJECTS));
    }
    {
        // A name that makes the path too long is not read; the others are.
        ObjectSlot slot;
        loadText(slot, ";VXW\n[objects]\ncount=2\n1=" + std::string(1100, 'a') + "\n2=tri.vxa\n");
        ASSERT_EQ(slot.surfaces.count, 2u);
        EXPECT_EQ(slot.surfaces[0].frames.count, 0u);
        EXPECT_EQ(slot.surfaces[1].frames.count, 1u);
    }
    {
        ObjectSlot slot;
        const std::string longPath = folder.at(std::string(1100, 'b') + ".vxw");
        EXPECT_EQ(loadWorldFile(longPath.c_str(), slot, 0), 1);
        EXPECT_EQ(slot.used, 1);
        EXPECT_EQ(slot.surfaces.count, 0u);
    }
}

} // namespace
} // namespace tdl
