// Pixel collision against a brute-force reference over random masks and positions, edges that
// only touch, animation cells and frames outside the grid, and masks renewed after changes.
#include "graphics/pixel_collision.h"

#include <random>
#include <vector>

#include "graphics/primitives.h"
#include "graphics/screen_grab.h"
#include "graphics/screens_testlib.h"
#include "graphics/sprite_drawing.h"
#include "graphics/sprite_store.h"

namespace tdl {
namespace {

class PixelCollision : public testing::ScreensTest {
  protected:
    // Sprite id from a solid-or-clear grid (row 0 at the top).
    void makeMaskSprite(int32_t id, int32_t w, int32_t h, const std::vector<uint8_t>& solid) {
        ImageBuffer image;
        ASSERT_TRUE(resizeImageBuffer(image, w, h));
        for (int i = 0; i < w * h; ++i) {
            image.pixels[i * 4 + 0] = 200;
            image.pixels[i * 4 + 3] = solid[i] ? static_cast<uint8_t>(1 + i % 255) : 0;
        }
        ASSERT_TRUE(createSpriteFromImage(*g, id, image, false));
    }
    void makeOpaque(int32_t id, int32_t w, int32_t h) {
        makeMaskSprite(id, w, h, std::vector<uint8_t>(w * h, 1));
    }
};

struct Mask {
    int w, h;
    std::vector<uint8_t> solid;
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && solid[y * w + x]; }
};

TEST_F(PixelCollision, MatchesBruteForceOverRandomMasksAndPositions) {
    std::mt19937 random(12345);
    auto uniform = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    for (int round = 0; round < 60; ++round) {
        Mask m[2];
        for (int s = 0; s < 2; ++s) {
            m[s].w = uniform(1, 24);
            m[s].h = uniform(1, 24);
            const int density = uniform(0, 3);
            for (int i = 0; i < m[s].w * m[s].h; ++i)
                m[s].solid.push_back(uniform(0, 9) < density);
            makeMaskSprite(1 + s, m[s].w, m[s].h, m[s].solid);
        }
        for (int trial = 0; trial < 20; ++trial) {
            const int xa = uniform(-30, 30), ya = uniform(-30, 30), xb = uniform(-30, 30),
                      yb = uniform(-30, 30);
            bool expected = false;
            for (int y = -60; y < 60 && !expected; ++y)
                for (int x = -60; x < 60 && !expected; ++x)
                    expected = m[0].at(x - xa, y - ya) && m[1].at(x - xb, y - yb);
            ASSERT_EQ(spritesCollide(*g, 1, xa, ya, 2, xb, yb), expected)
                << "round " << round << " a at " << xa << "," << ya << " b at " << xb << "," << yb;
        }
    }
}

TEST_F(PixelCollision, TouchingEdgesAndSinglePixels) {
    makeOpaque(1, 10, 10);
    makeOpaque(2, 10, 10);
    EXPECT_FALSE(spritesCollide(*g, 1, 0, 0, 2, 10, 0));
    EXPECT_FALSE(spritesCollide(*g, 1, 0, 0, 2, 0, -10));
    EXPECT_TRUE(spritesCollide(*g, 1, 0, 0, 2, 9, 0));
    EXPECT_TRUE(spritesCollide(*g, 1, 0, 0, 2, -9, 9));

    std::vector<uint8_t> corner(16 * 8, 0);
    corner[0] = 1; // image (0, 0) only
    makeMaskSprite(3, 16, 8, corner);
    EXPECT_TRUE(spritesCollide(*g, 3, 100, 50, 2, 91, 41));
    EXPECT_TRUE(spritesCollide(*g, 3, 100, 50, 2, 100, 50));
    EXPECT_FALSE(spritesCollide(*g, 3, 100, 50, 2, 90, 41));
    EXPECT_FALSE(spritesCollide(*g, 3, 100, 50, 2, 101, 51));

    // Deleted, never used and out-of-table sprites never collide.
    deleteSprite(*g, 2);
    EXPECT_FALSE(spritesCollide(*g, 1, 0, 0, 2, 0, 0));
    EXPECT_FALSE(spritesCollide(*g, 1, 0, 0, 9, 0, 0));
    EXPECT_FALSE(spritesCollide(*g, 1, 0, 0, 70000, 0, 0));
    EXPECT_FALSE(spritesCollide(*g, 1, INT32_MAX, INT32_MAX, 3, INT32_MIN, INT32_MIN));
}

TEST_F(PixelCollision, AnimationCellsAndFramesOutsideTheGrid) {
    // 64 x 32 with 16 x 16 cells; only cell 5 (image 16..31, 16..31) is solid.
    std::vector<uint8_t> solid(64 * 32, 0);
    for (int y = 16; y < 32; ++y)
        for (int x = 16; x < 32; ++x)
            solid[y * 64 + x] = 1;
    makeMaskSprite(1, 64, 32, solid);
    setSpriteCellSize(*g, 1, 16, 16);
    makeOpaque(2, 4, 4);
    EXPECT_TRUE(spriteFramesCollide(*g, 1, 5, 0, 0, 2, 0, 14, 14));
    EXPECT_FALSE(spriteFramesCollide(*g, 1, 5, 0, 0, 2, 0, 16, 0)); // touching
    EXPECT_FALSE(spriteFramesCollide(*g, 1, 4, 0, 0, 2, 0, 0, 0));
    for (int32_t frame : {-1, 8, 1000, INT32_MIN, INT32_MAX})
        EXPECT_FALSE(spriteFramesCollide(*g, 1, frame, 0, 0, 2, 0, 0, 0)) << frame;

    // A cell wider than the image gives one cell per row.
    setSpriteCellSize(*g, 1, 100, 16);
    EXPECT_TRUE(spriteFramesCollide(*g, 1, 1, 0, 0, 2, 0, 20, 0));
    EXPECT_FALSE(spriteFramesCollide(*g, 1, 2, 0, 0, 2, 0, 20, 0));

    // A deleted sprite keeps its cells but has no image.
    setSpriteCellSize(*g, 1, 16, 16);
    deleteSprite(*g, 1);
    EXPECT_FALSE(spriteFramesCollide(*g, 1, 5, 0, 0, 2, 0, 14, 14));
    // Without cells the frame is the whole image.
    EXPECT_TRUE(spriteFramesCollide(*g, 2, 0, 0, 0, 2, 7, 3, 3));
}

TEST_F(PixelCollision, MasksAreRenewedWhenTheSpriteChanges) {
    makeOpaque(1, 8, 8);
    makeMaskSprite(2, 8, 8, std::vector<uint8_t>(64, 0));
    EXPECT_FALSE(spritesCollide(*g, 1, 0, 0, 2, 0, 0));
    ASSERT_NE(g->alphaMasks[2], nullptr);

    makeOpaque(2, 8, 8); // reloaded
    EXPECT_TRUE(spritesCollide(*g, 1, 0, 0, 2, 0, 0));

    // Grabbed from a screen of the key colour, read back without frame-buffer alpha.
    frameBufferAlphaBits = 0;
    const uint32_t key = g->transparentColour;
    g->transparentColour = NO_GRAB_KEY;
    fillRect(*g, 0, 0, 8, 8, key);
    g->transparentColour = key;
    grabSpriteFromScreen(*g, 2, 0, 0, 8, 8);
    EXPECT_EQ(g->alphaMasks[2], nullptr);
    EXPECT_FALSE(spritesCollide(*g, 1, 0, 0, 2, 0, 0));

    // Drawn into as an off-screen screen.
    ASSERT_TRUE(createOffscreenScreen(*g, 0, 3, 8, 8));
    EXPECT_FALSE(spritesCollide(*g, 1, 0, 0, 3, 0, 0));
    useOffscreenScreen(*g, 0);
    EXPECT_EQ(g->alphaMasks[3], nullptr);
    fillRect(*g, 2, 2, 1, 1, 0xFFFFFF);
    endOffscreenScreen(*g);
    EXPECT_TRUE(spritesCollide(*g, 1, 0, 0, 3, 0, 0));
}

} // namespace
} // namespace tdl
