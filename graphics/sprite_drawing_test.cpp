// Sprite drawing on a real GL context with nearest filtering: exact placement, mirrored,
// rotated and zoomed draws, animation cells, and draws that must do nothing.
#include "graphics/sprite_drawing.h"

#include "graphics/graphics_fixture_testlib.h"
#include "graphics/render_state.h"
#include "graphics/sprite_store.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace tdl {
namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) {
    return o << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

constexpr Rgb BACKGROUND{0, 0, 0};
constexpr int SPRITE = 1;
constexpr int CELLS = 2;

// Colour of pixel (x, y) of the 4 x 4 fixture sprite.
Rgb spriteColour(int x, int y) {
    return {x * 60 + 10, y * 60 + 10, 100};
}
// Colour of cell c of the 32 x 16 fixture (cells of 8 x 8, 4 per row).
Rgb cellColour(int c) {
    return {20 + c * 25, 200 - c * 20, 7};
}

class SpriteDrawing : public testing::GraphicsObjectTest {
  protected:
    void SetUp() override {
        GraphicsObjectTest::SetUp();
        if (HasFatalFailure()) return;
        g->smoothing = 0;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);

        ImageBuffer image;
        ASSERT_TRUE(resizeImageBuffer(image, 4, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                setPixel(image, x, y, spriteColour(x, y));
        ASSERT_TRUE(createSpriteFromImage(*g, SPRITE, image, false));

        ASSERT_TRUE(resizeImageBuffer(image, 32, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                setPixel(image, x, y, cellColour(y / 8 * 4 + x / 8));
        ASSERT_TRUE(createSpriteFromImage(*g, CELLS, image, false));
        setSpriteCellSize(*g, CELLS, 8, 8);
    }
    void TearDown() override {
        deleteSprite(*g, SPRITE);
        deleteSprite(*g, CELLS);
    }

    static void setPixel(ImageBuffer& image, int x, int y, Rgb c) {
        uint8_t* p = image.pixels + (y * image.width + x) * 4;
        p[0] = static_cast<uint8_t>(c.r);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(c.b);
        p[3] = 255;
    }

    Rgb screen(int x, int y) const {
        uint8_t p[4] = {};
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, g->windowHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }

    // Expects the w x h block at (x, y) to show colour(i, j) and a one-pixel ring around it
    // to show the background.
    template <typename F> void expectBlock(int x, int y, int w, int h, F colour) const {
        for (int j = -1; j <= h; ++j)
            for (int i = -1; i <= w; ++i) {
                const bool inside = i >= 0 && i < w && j >= 0 && j < h;
                EXPECT_EQ(screen(x + i, y + j), inside ? colour(i, j) : BACKGROUND)
                    << i << "," << j;
            }
    }
};

TEST_F(SpriteDrawing, PlainDrawCoversExactlyTheSpritesPixels) {
    drawSprite(*g, SPRITE, 10, 20);
    expectBlock(10, 20, 4, 4, spriteColour);
    // Zoom 1 at angle 0 covers the same pixels.
    drawSpriteRotoZoom(*g, SPRITE, 30, 20, 0.0f, 1.0f);
    expectBlock(30, 20, 4, 4, spriteColour);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    g->smoothing = 1;
    drawSprite(*g, SPRITE, 60, 60);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
}

TEST_F(SpriteDrawing, StretchedDrawsScaleAndMirror) {
    drawSpriteStretched(*g, SPRITE, 10, 20, 8, 8);
    expectBlock(10, 20, 8, 8, [](int i, int j) { return spriteColour(i / 2, j / 2); });
    // Width -4 mirrors the picture over x - 4 to x; height -4 flips it over y - 4 to y.
    drawSpriteStretched(*g, SPRITE, 50, 20, -4, 4);
    expectBlock(46, 20, 4, 4, [](int i, int j) { return spriteColour(3 - i, j); });
    drawSpriteStretched(*g, SPRITE, 70, 24, 4, -4);
    expectBlock(70, 20, 4, 4, [](int i, int j) { return spriteColour(i, 3 - j); });
}

TEST_F(SpriteDrawing, RotoZoomTurnsCounterClockwiseAboutTheCentre) {
    // Angle 90: the sprite's top edge becomes its left side, its top-right corner the top-left.
    drawSpriteRotoZoom(*g, SPRITE, 100, 20, 90.0f, 1.0f);
    expectBlock(100, 20, 4, 4, [](int i, int j) { return spriteColour(3 - j, i); });
    // Zoom 2 doubles it about the same centre (142, 22). The texture rectangle is inset by
    // half a texel, so the 8 pixels sample texels 0.5 + 3 (k + 0.5) / 8: 0, 1, 1, 1, 2, 2, 2, 3.
    drawSpriteRotoZoom(*g, SPRITE, 140, 20, 0.0f, 2.0f);
    static constexpr int texel[8] = {0, 1, 1, 1, 2, 2, 2, 3};
    expectBlock(138, 18, 8, 8, [](int i, int j) { return spriteColour(texel[i], texel[j]); });
}

TEST_F(SpriteDrawing, FramesSelectCellsLeftToRightThenTopToBottom) {
    // Frame 5 of 4 cells per row: row 1, column 1.
    drawSpriteFrame(*g, CELLS, 5, 200, 20);
    expectBlock(200, 20, 8, 8, [](int, int) { return cellColour(5); });
    drawSpriteFrame(*g, CELLS, 2, 220, 20);
    expectBlock(220, 20, 8, 8, [](int, int) { return cellColour(2); });
    drawSpriteFrameRotoZoom(*g, CELLS, 6, 240, 20, 0.0f, 1.0f);
    expectBlock(240, 20, 8, 8, [](int, int) { return cellColour(6); });
    drawSpriteFrameRotoZoom(*g, CELLS, 4, 260, 20, 180.0f, 1.0f);
    expectBlock(260, 20, 8, 8, [](int, int) { return cellColour(4); });
    // The stretched cell draw reaches a tenth of a pixel beyond its size: 16 pixels from 10.
    drawSpriteFrameStretched(*g, CELLS, 7, 10, 100, 16, 16);
    expectBlock(10, 100, 16, 16, [](int, int) { return cellColour(7); });

    // A sprite narrower than one cell takes column = frame on row 0.
    setSpriteCellSize(*g, CELLS, 64, 8);
    drawSpriteFrame(*g, CELLS, 0, 300, 20);
    EXPECT_EQ(screen(300, 20), cellColour(0));
    EXPECT_EQ(screen(331, 27), cellColour(3));
}

TEST_F(SpriteDrawing, DrawsThatMustDoNothing) {
    const int32_t bound = g->boundSprite;
    drawSprite(*g, 3, 10, 10); // never used: texture width 0
    drawSpriteRotoZoom(*g, 3, 10, 10, 45.0f, 2.0f);
    drawSpriteFrame(*g, 3, 1, 10, 10);
    drawSprite(*g, -1, 10, 10); // outside the table
    drawSprite(*g, 65537, 10, 10);
    drawSpriteStretched(*g, INT_MAX, 10, 10, 5, 5);
    setSpriteCellSize(*g, 70000, 1, 1);
    EXPECT_EQ(g->boundSprite, bound);
    setSpriteCellSize(*g, CELLS, 0, 8); // no cells: nothing drawn, nothing bound
    drawSpriteFrame(*g, CELLS, 0, 10, 10);
    drawSpriteFrameStretched(*g, CELLS, 0, 10, 10, 8, 8);
    EXPECT_EQ(g->boundSprite, bound);
    for (int y = 8; y < 30; ++y)
        for (int x = 8; x < 30; ++x)
            ASSERT_EQ(screen(x, y), BACKGROUND) << x << "," << y;

    // A negative cell width as wide as the sprite gives -1 cells per row: the lowest frame
    // number must not trap (the sanitizer build checks), wherever its cell lands.
    setSpriteCellSize(*g, CELLS, -32, 8);
    drawSpriteFrame(*g, CELLS, INT_MIN, 400, 400);
    drawSpriteFrameRotoZoom(*g, CELLS, INT_MIN, 400, 400, 10.0f, 1.0f);
    drawSpriteFrameStretched(*g, CELLS, INT_MIN, 400, 400, 8, 8);
    drawSpriteFrame(*g, CELLS, INT_MAX, INT_MAX, INT_MAX);
    drawSpriteStretched(*g, SPRITE, INT_MAX, INT_MIN, INT_MAX, INT_MIN);
}

} // namespace
} // namespace tdl
