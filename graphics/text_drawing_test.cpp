// Text drawing: width and cell queries, the free-font search, the vertex strip and its
// growth, built-in text on screen, 3D text state and the billboard quad.
#include "graphics/text_drawing.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics/fonts.h"
#include "graphics/graphics_fixture_testlib.h"
#include "graphics/primitives.h"
#include "graphics/render_state.h"
#include "graphics/sprite_store.h"

namespace tdl {
namespace {

// Each test fakes or installs font records in the slots from FONT_SPRITE_BASE; TearDown deletes
// all FONT_COUNT of them so none is left for the next test.
class TextDrawing : public testing::GraphicsObjectTest {
  protected:
    void TearDown() override {
        for (int n = 0; n < FONT_COUNT; ++n)
            deleteSprite(*g, FONT_SPRITE_BASE + n);
    }
    // A font record of the given image size without a texture.
    void fakeFont(int font, int16_t w, int16_t h) {
        // Sets the image and texture sizes alike, so cell-size queries see the image, with full
        // texture coordinates; the scale goes back to 1, overwriting any scale set earlier in the
        // test.
        SpriteRecord& s = g->sprites[FONT_SPRITE_BASE + font];
        s.w = s.texW = w;
        s.h = s.texH = h;
        s.uMax = s.vMax = 1.0f;
        g->fontScale[font] = 1.0f;
    }
};

// Font 1 has 16 x 16 cells, so the fixed width is 2 bytes x 16 x 1.5 = 48 and the proportional one
// (7 + 9) x 1.5 = 24. Font 2's 128-high image divides by 8 and font 3's 512-high one by 16, and
// both give 16-wide cells. With every slot untextured the search returns 31; once all are 16 wide
// none qualifies, and slot 20 at 15 wide is the only match.
TEST_F(TextDrawing, WidthCellSizeAndFreeFont) {
    fakeFont(1, 256, 256);
    g->fontScale[1] = 1.5f;
    g->fonts[1][uint8_t{'a'}].width = 7;
    g->fonts[1][uint8_t{'b'}].width = 9;
    EXPECT_EQ(getTextWidth(*g, 1, "ab", false), 48);
    EXPECT_EQ(getTextWidth(*g, 1, "ab", true), 24);
    EXPECT_EQ(getTextWidth(*g, 40, "ab", true), 0);

    fakeFont(2, 256, 128);
    fakeFont(3, 256, 512);
    EXPECT_EQ(getFontCellSize(*g, 2).w, 16);
    EXPECT_EQ(getFontCellSize(*g, 2).h, 16);
    EXPECT_EQ(getFontCellSize(*g, 3).w, 16);
    EXPECT_EQ(getFontCellSize(*g, 3).h, 32);

    EXPECT_EQ(findFreeFont(*g), 31);
    for (int n = 0; n < FONT_COUNT; ++n)
        fakeFont(n, 16, 16);
    EXPECT_EQ(findFreeFont(*g), -1);
    fakeFont(20, 15, 16);
    EXPECT_EQ(findFreeFont(*g), 20);
}

// 600 glyphs of 4 vertices give 2400; the capacity that draw reaches, 2432, stays for the
// one-glyph draw after it.
TEST_F(TextDrawing, StripGeometryRoundingCodesAndGrowth) {
    fakeFont(0, 256, 128); // 128 glyphs, 16 x 16 cells
    drawText(*g, 0, std::string(600, 'a').c_str(), 0, 0, 0, false, false);
    EXPECT_EQ(g->textVertices.count, 2400u);
    EXPECT_EQ(g->textVertices.capacity, 2432u);
    drawText(*g, 0, "a", 0, 0, 0, false, false);
    EXPECT_EQ(g->textVertices.capacity, 2432u); // never shrinks

    drawText(*g, 0, "\xC8", 10.2f, 5.0f, 0.5f, false, false); // 200 draws glyph 72
    ASSERT_EQ(g->textVertices.count, 4u);
    // Glyph 72 sits in column 8 of 16. The pen starts at ceil 10.2 = 11, so the quad spans x 11 to
    // 27 and y 5 to 21, and v is 3/8 at the bottom vertex and 4/8 at the top one.
    const TextVertex* v = g->textVertices.data;
    const float ds = 1.0f / 16, dt = 1.0f / 8;
    EXPECT_FLOAT_EQ(v[0].x, 11.0f);
    EXPECT_FLOAT_EQ(v[0].y, 21.0f);
    EXPECT_FLOAT_EQ(v[1].y, 5.0f);
    EXPECT_FLOAT_EQ(v[0].z, 0.5f);
    EXPECT_FLOAT_EQ(v[0].u, 8 * ds);
    EXPECT_FLOAT_EQ(v[0].v, 3 * dt);
    EXPECT_FLOAT_EQ(v[1].v, 4 * dt);
    EXPECT_FLOAT_EQ(v[2].x, 27.0f);
    EXPECT_FLOAT_EQ(v[3].u, 9 * ds);

    // The literal is split because \x80cd would be read as one hex escape; the draw ends at 128,
    // leaving the 8 vertices of a and b.
    drawText(*g, 0,
             "ab\x80"
             "cd",
             0, 0, 0, false, false); // 128 reduces to 0: the end
    EXPECT_EQ(g->textVertices.count, 8u);

    // Proportional, scaled: glyph widths times the scale; the pen starts rounded up.
    g->fontScale[0] = 2.0f;
    // Width 5 at scale 2 advances 10 per glyph: the pen starts at ceil(-0.5) = 0, the first
    // glyph's right edge is at 10 with u 0.5 from the record, the second's is at 20, and the
    // scaled cell is 32 high.
    g->fonts[0][uint8_t{'a'}] = {0, 5, 0.25f, 0.5f};
    drawText(*g, 0, "aa", -0.5f, 0, 0, true, true);
    ASSERT_EQ(g->textVertices.count, 8u);
    EXPECT_FLOAT_EQ(g->textVertices.data[0].x, 0.0f);
    EXPECT_FLOAT_EQ(g->textVertices.data[0].y, 32.0f);
    EXPECT_FLOAT_EQ(g->textVertices.data[2].x, 10.0f);
    EXPECT_FLOAT_EQ(g->textVertices.data[2].u, 0.5f);
    EXPECT_FLOAT_EQ(g->textVertices.data[6].x, 20.0f);

    // A draw that does nothing leaves the previous count, so the count is cleared first to show
    // that fonts 32 and -1 add no vertices.
    g->textVertices.count = 0;
    drawText(*g, 32, "a", 0, 0, 0, false, false);
    drawText(*g, -1, "a", 0, 0, 0, false, false);
    EXPECT_EQ(g->textVertices.count, 0u);
}

// A blue clear reads back as 0xFF0000, so readScreenPixel puts red in the low byte. The pixel at x
// 10 stays blue, which shows the pen was rounded up to 11, and the right part of the 32-wide cell
// stays empty.
TEST_F(TextDrawing, BuiltInTextAtAFractionalPosition) {
    installBuiltInFont(*g, 0);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    drawText(*g, 0, "!", 10.2f, 5.0f, 0, false, true); // cells of 32 x 32 at (11, 5)
    const uint32_t white = 0xFFFFFF, outline = 0x080808, blue = 0xFF0000;
    const struct {
        int x, y;
        uint32_t colour;
    } pixels[] = {
        {11 + 12, 5 + 8, white},   {11 + 15, 5 + 19, white},   {11 + 11, 5 + 8, outline},
        {11 + 16, 5 + 8, outline}, {11 + 12, 5 + 7, outline},  {11 + 12, 5 + 4, outline},
        {11 + 12, 5 + 3, blue},    {11 + 12, 5 + 20, outline}, {11 + 12, 5 + 24, white},
        {11 + 7, 5 + 8, blue},     {10, 5 + 8, blue},          {11 + 28, 5 + 24, blue},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(readScreenPixel(*g, p.x, p.y), p.colour) << p.x << "," << p.y;
}

// Size 0 with the zero projection takes the projected path and size 2 the in-space one; both must
// leave culling and lighting enabled as they were found.
TEST_F(TextDrawing, Text3DRestoresStateAndNeedsA3DObject) {
    installBuiltInFont(*g, 0);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float zero[16] = {};
    enableCapability(CAP_CULL_FACE);
    enableCapability(CAP_LIGHTING);
    for (float size : {0.0f, 2.0f}) {
        drawText3DWithMatrices(*g, identity, zero, 0, "ab", 1, 2, 3, size, false);
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    }
    // In space: centred on the point, cells of cw x size, every byte drawn.
    ASSERT_EQ(g->textVertices.count, 8u);
    // The last draw, at size 2, spans x from 1 - 16 to 1 + 16, so the text's 32 units are centred
    // on x = 1.
    const TextVertex* v = g->textVertices.data;
    EXPECT_FLOAT_EQ(v[1].x, 1.0f - 16.0f); // A of the first glyph
    EXPECT_FLOAT_EQ(v[0].y, 2.0f + 16.0f); // D = A + height
    EXPECT_FLOAT_EQ(v[7].x, 1.0f + 16.0f);
    // When both are disabled beforehand they stay disabled: the draw puts back what was there
    // rather than switching them on.
    disableCapability(CAP_CULL_FACE);
    disableCapability(CAP_LIGHTING);
    drawText3DWithMatrices(*g, identity, zero, 0, "ab", 1, 2, 3, 0.0f, false);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

    g->textVertices.count = 0;
    drawText3D(*g, 0, "ab", 0, 0, 0, 1.0f, false); // no 3D object: nothing drawn
    EXPECT_EQ(g->textVertices.count, 0u);
}

// With an identity modelview the quad lies in the x-y plane, 64 / 2 x 1 = 32 wide and high: x runs
// from 10 - 16 to 10 + 16 and y from 20 up to 52, at z 30. The right u is 63.5 / 64, half a texel
// in from the edge.
TEST_F(TextDrawing, BillboardStandsOnThePoint) {
    SpriteRecord& s = g->sprites[9];
    s.w = s.h = s.texW = s.texH = 64;
    // Pushed and popped so the identity does not outlast this test.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    drawSpriteBillboard(*g, 9, 10, 20, 30, 1.0f);
    glPopMatrix();
    ASSERT_EQ(g->textVertices.count, 4u);
    const TextVertex* v = g->textVertices.data;
    EXPECT_FLOAT_EQ(v[0].x, -6.0f);
    EXPECT_FLOAT_EQ(v[0].y, 20.0f);
    EXPECT_FLOAT_EQ(v[2].x, 26.0f);
    EXPECT_FLOAT_EQ(v[2].y, 52.0f);
    EXPECT_FLOAT_EQ(v[2].z, 30.0f);
    EXPECT_FLOAT_EQ(v[2].u, 63.5f / 64);
    // An emptied record has no texture size, and id 70000 has none either, so neither draw adds a
    // vertex.
    s = SpriteRecord{};
    g->textVertices.count = 0;
    drawSpriteBillboard(*g, 9, 0, 0, 0, 1.0f); // no texture size: nothing
    drawSpriteBillboard(*g, 70000, 0, 0, 0, 1.0f);
    EXPECT_EQ(g->textVertices.count, 0u);
}

} // namespace
} // namespace tdl
