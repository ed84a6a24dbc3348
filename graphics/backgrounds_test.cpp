// Tiled backgrounds: the tile layouts, a loaded picture's tiles and seam, the screen grab
// into one tile drawn back, and every tile name freed on delete.
#include "graphics/backgrounds.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/bmp_codec.h"
#include "graphics/graphics_fixture_testlib.h"
#include "graphics/primitives.h"
#include "graphics/render_state.h"

namespace tdl {
namespace {

// A grab of 640 x 0 still picks side 1024, but with 0 rows.
TEST(TileLayout, PicturesAndGrabs) {
    const struct {
        bool grab;
        int32_t w, h, max, side, columns, rows;
    } cases[] = {
        {false, 1000, 600, 2048, 512, 2, 2}, {false, 512, 512, 2048, 512, 1, 1},
        {false, 513, 512, 2048, 512, 2, 1},  {false, 300, 200, 256, 256, 2, 1},
        {false, 4097, 100, 2048, 512, 8, 1}, // more than 8 columns: clamped
        {true, 640, 480, 16384, 1024, 1, 1}, {true, 800, 600, 512, 512, 2, 2},
        {true, 100, 50, 16384, 128, 1, 1},   {true, 5000, 300, 512, 512, 8, 1},
        {true, 640, 0, 16384, 1024, 1, 0},
    };
    for (const auto& c : cases) {
        const TileLayout t =
            c.grab ? grabTileLayout(c.w, c.h, c.max) : pictureTileLayout(c.w, c.h, c.max);
        EXPECT_EQ(t.tileSide, c.side) << c.w << "x" << c.h << " max " << c.max;
        EXPECT_EQ(t.columns, c.columns) << c.w << "x" << c.h;
        EXPECT_EQ(t.rows, c.rows) << c.w << "x" << c.h;
    }
}

// A pixel colour that differs on each side of every tile seam.
uint32_t pattern(int x, int y) {
    // Red is x * 7 and green is y * 3. Blue is 20 left of x 512 and 120 from there on, so the two
    // sides of the seam differ. The result is packed as red | green << 8 | blue << 16.
    return static_cast<uint32_t>((x * 7) & 255) | static_cast<uint32_t>((y * 3) & 255) << 8 |
           static_cast<uint32_t>((x / 512) * 100 + 20) << 16;
}

class Backgrounds : public testing::GraphicsObjectTest {
  protected:
    // Frees every slot's tile names before the fixture's context goes away.
    void TearDown() override {
        for (int s = 0; s < BACKGROUND_SLOT_COUNT; ++s)
            deleteBackground(*g, s);
    }
};

TEST_F(Backgrounds, PictureTilesSeamAndNoColourKey) {
    ImageBuffer image;
    ASSERT_TRUE(resizeImageBuffer(image, 1000, 600));
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 1000; ++x) {
            uint8_t* p = image.pixels + (y * 1000 + x) * 4;
            const uint32_t c = pattern(x, y);
            p[0] = c & 255, p[1] = (c >> 8) & 255, p[2] = (c >> 16) & 255, p[3] = 255;
        }
    // Pixel (7, 7) gets red 255, green 0, blue 128, the colour writeBmpFile stores for transparent
    // pixels. Its alpha stays 255, so it is written as an ordinary colour.
    uint8_t* keyed = image.pixels + (7 * 1000 + 7) * 4;
    keyed[0] = 255, keyed[1] = 0, keyed[2] = 128;
    const auto file = dir / "picture.bmp";
    ASSERT_TRUE(writeBmpFile(file.c_str(), image));

    ASSERT_TRUE(loadBackgroundImage(*g, 3, file.c_str()));
    const BackgroundSlot& b = g->backgrounds[3];
    EXPECT_EQ(b.columns, 2);
    EXPECT_EQ(b.rows, 2);
    // Tile column 1, row 1.
    const int i = 1 * 8 + 1;
    EXPECT_EQ(b.texW[i], 512);
    EXPECT_EQ(b.w[i], 512);
    EXPECT_EQ(b.h[i], 512);
    // Tile (1, 1) holds picture pixels (512.., 512..) at its top-left: texel row 511 is its top.
    std::vector<uint8_t> tex(512 * 512 * 4);
    glBindTexture(GL_TEXTURE_2D, b.tex[i]);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
    const uint8_t* top = &tex[(511 * 512 + 0) * 4];
    EXPECT_EQ(top[0] | top[1] << 8 | top[2] << 16, pattern(512, 512));
    const uint8_t* beyond = &tex[(511 * 512 + 500) * 4]; // right of the picture (x 1012)
    EXPECT_EQ(beyond[0] | beyond[1] | beyond[2] | beyond[3], 0);
    glBindTexture(GL_TEXTURE_2D, b.tex[0]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
    // Tile 0's texture row 511 - 7 is picture row 7. Loading with NO_COLOUR_KEY must keep that
    // pixel opaque.
    EXPECT_EQ(tex[((511 - 7) * 512 + 7) * 4 + 3], 255); // the key colour stays opaque

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    drawBackground(*g, 3);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // (511, 100) and (512, 100) lie on either side of the vertical seam. (639, 479) lies in tile
    // column 1, row 0.
    for (auto [x, y] : {std::pair{511, 100}, {512, 100}, {0, 0}, {639, 479}, {300, 250}})
        EXPECT_EQ(readScreenPixel(*g, x, y), pattern(x, y)) << x << "," << y;

    // The file fails to load before the slot is deleted, so the previous tiles stay.
    EXPECT_FALSE(loadBackgroundImage(*g, 3, (dir / "missing.png").c_str()));
    EXPECT_EQ(g->backgrounds[3].columns, 2); // untouched
}

TEST_F(Backgrounds, GrabOfTheWindowIsOneTileDrawnBack) {
    // Runs first the direct-copy path, then the read-back path.
    for (uint8_t bgra : {1, 0}) {
        SCOPED_TRACE(int{bgra});
        g->bgraSupported = bgra;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Marks at two corners and near the middle check both the orientation and the edges of
        // each region.
        fillRect(*g, 0, 0, 40, 30, 0x0000FF);
        fillRect(*g, 600, 450, 40, 30, 0x00FF00);
        fillRect(*g, 300, 200, 10, 10, 0xFF0000);
        grabScreenToBackground(*g, 0);
        BackgroundSlot& b = g->backgrounds[0];
        ASSERT_EQ(b.columns, 1);
        ASSERT_EQ(b.rows, 1);
        EXPECT_EQ(b.texW[0], 1024);
        EXPECT_EQ(b.texH[0], 1024);
        EXPECT_EQ(b.w[0], 640);
        EXPECT_EQ(b.h[0], 480);
        const uint32_t name = b.tex[0];
        // The same window size leaves the tile 1024 x 1024, so its name is kept.
        grabScreenToBackground(*g, 0);
        EXPECT_EQ(b.tex[0], name); // reused

        glClear(GL_COLOR_BUFFER_BIT);
        drawBackground(*g, 0); // texture coordinates up to (0.625, 0.46875)
        const struct {
            int x, y;
            uint32_t colour;
        } pixels[] = {{0, 0, 0x0000FF},     {39, 29, 0x0000FF},   {40, 30, 0},
                      {639, 479, 0x00FF00}, {600, 450, 0x00FF00}, {599, 449, 0},
                      {305, 205, 0xFF0000}, {310, 210, 0}};
        for (const auto& p : pixels)
            EXPECT_EQ(readScreenPixel(*g, p.x, p.y), p.colour) << p.x << "," << p.y;
    }
}

TEST_F(Backgrounds, DeleteFreesEveryNameAndAGrabReplacesResizedTiles) {
    BackgroundSlot& b = g->backgrounds[2];
    g->windowWidth = 100;
    g->windowHeight = 100;
    // A 100 x 100 window gives e of 128.
    grabScreenToBackground(*g, 2); // one 128 tile
    const uint32_t small = b.tex[0];
    ASSERT_TRUE(glIsTexture(small));
    g->windowWidth = 640;
    g->windowHeight = 480;
    grabScreenToBackground(*g, 2); // one 1024 tile: the 128 texture goes
    // makeGrabTile deletes the 128 texture and generates a new one, and GL may hand back the freed
    // name, so either outcome passes.
    EXPECT_TRUE(b.tex[0] == small || !glIsTexture(small));
    EXPECT_EQ(b.texW[0], 1024);

    // A name outside columns x rows (a load that failed in a later row leaves such names).
    uint32_t stray = 0;
    glGenTextures(1, &stray);
    glBindTexture(GL_TEXTURE_2D, stray);
    // Index 63 is column 7, row 7, outside the 1 x 1 grid, yet deleteBackground must still free
    // it.
    b.tex[63] = stray;
    const uint32_t tile = b.tex[0];
    deleteBackground(*g, 2);
    EXPECT_FALSE(glIsTexture(stray));
    EXPECT_FALSE(glIsTexture(tile));
    EXPECT_EQ(b.columns, 0);
    EXPECT_EQ(b.tex[63], 0u);

    // An empty slot draws nothing and changes no state.
    enableCapability(CAP_BLEND);
    drawBackground(*g, 2);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // -1 and 8 lie outside the slots, so both calls must do nothing.
    deleteBackground(*g, -1);
    deleteBackground(*g, 8);
}

} // namespace
} // namespace tdl
