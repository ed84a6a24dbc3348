#include "mesh/world_file.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "graphics/bmp_codec.h"
#include "graphics/graphics_fixture_testlib.h"
#include "graphics/image_buffer.h"
#include "graphics/image_testlib.h"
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

// Opens of files in a folder, counted by an inotify watch from construction on. Closes are
// watched too: inotify folds an event into the one before it when they are the same, and
// an open and a close never are.
class OpenCounter {
  public:
    explicit OpenCounter(const std::string& folder) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(fd_, 0);
        EXPECT_GE(fd_ >= 0 ? inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE) : -1, 0);
    }
    ~OpenCounter() {
        if (fd_ >= 0) close(fd_);
    }
    // Opens of name since the last call; a queue that overflowed counts as very many.
    int64_t opensOf(const std::string& name) {
        int64_t opens = 0;
        alignas(inotify_event) char buffer[65536];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->mask & IN_Q_OVERFLOW) opens += int64_t{1} << 32;
                if ((event->mask & IN_OPEN) && event->len > 0 && name == event->name) ++opens;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return opens;
    }

  private:
    int fd_ = -1;
};

// Counts far beyond the keys the file holds: each absent key names the file "0", which is
// read once however many entries name it, as an image and as an object (the BMP, PNG and
// JPEG readers, then the VXM reader and the VXMA parser: five opens at most); the slot is
// what the counts state, up to the limits: 65,536 texture entries and 4,096 surfaces.
TEST_F(WorldFileTest, StatedCountsCostInStepWithTheFileNotWithTheCounts) {
    const std::string world = ";VXW\n[textures]\ncount=88888883\n[objects]\ncount=88888883\n";
    for (const bool image : {false, true}) {
        SCOPED_TRACE(image ? "0 is an image" : "0 is no image or object");
        if (image)
            testing::writeOneColourBmp(folder.at("0"), SIDE, SIDE, 255, 0, 0);
        else
            folder.write("0", "neither an image nor an object");
        OpenCounter counter(folder.path());
        ObjectSlot slot;
        loadText(slot, world);
        EXPECT_LE(counter.opensOf("0"), 5);
        ASSERT_EQ(slot.textureNames.count, static_cast<uint32_t>(WORLD_MAX_TEXTURES));
        ASSERT_EQ(slot.surfaces.count, static_cast<uint32_t>(WORLD_MAX_OBJECTS));
        const uint32_t first = slot.textureNames[0];
        EXPECT_EQ(first != 0, image);
        uint32_t differing = 0;
        for (uint32_t i = 0; i < slot.textureNames.count; ++i)
            differing += slot.textureNames[i] != first;
        EXPECT_EQ(differing, 0u);
        if (image) {
            EXPECT_EQ(drawnColour(first), (std::vector<int>{255, 0, 0}));
        }
        uint32_t withFrames = 0, withLayers = 0;
        for (uint32_t i = 0; i < slot.surfaces.count; ++i) {
            withFrames += slot.surfaces[i].frames.count != 0;
            withLayers +=
                slot.surfaces[i].textureLayer0 != 0 || slot.surfaces[i].textureLayer1 != 0;
        }
        EXPECT_EQ(withFrames, 0u);
        EXPECT_EQ(withLayers, 0u);
    }
}

// Numbered keys are found as iniGetValue finds them: in the first section of the name, the
// first pair of the key, by the decimal text alone ("01" is not key 1); entries that name
// the same file share its texture.
TEST_F(WorldFileTest, NumberedKeysAreTheFirstPairsOfTheirDecimalText) {
    ObjectSlot slot;
    loadText(slot, ";VXW\n[textures]\ncount=4\n01=green.png\n1=red.bmp\n3=green.png\n"
                   "1=green.png\n4=red.bmp\n[objects]\ncount=3\n1=tri.vxa\n1TA=3\n1ta=2\n"
                   "3=tri.vxa\n03tb=2\n3tb=4\n3Tb=1\n[textures]\n2=red.bmp\n[objects]\n"
                   "2=tri.vxa\n");
    ASSERT_EQ(slot.textureNames.count, 4u);
    EXPECT_EQ(drawnColour(slot.textureNames[0]), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(slot.textureNames[1], 0u);
    EXPECT_EQ(drawnColour(slot.textureNames[2]), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(slot.textureNames[3], slot.textureNames[0]);
    ASSERT_EQ(slot.surfaces.count, 3u);
    const int32_t frames[3] = {1, 0, 1}, layer0[3] = {2, 0, 0}, layer1[3] = {0, 0, 3};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(slot.surfaces[i].frames.count, static_cast<uint32_t>(frames[i]));
        EXPECT_EQ(slot.surfaces[i].textureLayer0, layer0[i]);
        EXPECT_EQ(slot.surfaces[i].textureLayer1, layer1[i]);
    }
}

} // namespace
} // namespace tdl
