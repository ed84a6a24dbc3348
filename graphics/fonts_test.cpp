// Fonts: the built-in font image checked glyph by glyph against drawings, glyph measuring on
// small images, and installing and loading fonts on a real GL context.
#include "graphics/fonts.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/graphics_fixture_testlib.h"
#include "graphics/png_codec.h"
#include "graphics/render_state.h"
#include "graphics/sprite_store.h"
#include "graphics/text_drawing.h"
#include "testing/image_builders.h"

namespace tdl {
namespace {

// A 5 x 6 glyph drawn as text, '#' lit; row 0 the top.
using Drawing = std::vector<std::string>;

// The 8 x 8 cell a drawing gives: 'W' white, 'o' outline, '.' transparent.
std::vector<std::string> expectedCell(const Drawing& d) {
    auto lit = [&](int gx, int gy) {
        return gx >= 0 && gx < 5 && gy >= 0 && gy < 6 && d[gy][gx] == '#';
    };
    std::vector<std::string> cell(8, std::string(8, '.'));
    for (int py = 0; py < 8; ++py)
        for (int px = 0; px < 8; ++px) {
            const int gx = px - 1, gy = py - 1;
            if (lit(gx, gy))
                cell[py][px] = 'W';
            else if (lit(gx - 1, gy) || lit(gx + 1, gy) || lit(gx, gy - 1) || lit(gx, gy + 1))
                cell[py][px] = 'o';
        }
    return cell;
}

std::vector<std::string> actualCell(const ImageBuffer& image, int code) {
    const int left = 8 * (code % 16), top = 8 * (code / 16);
    std::vector<std::string> cell(8, std::string(8, '?'));
    for (int py = 0; py < 8; ++py)
        for (int px = 0; px < 8; ++px) {
            const uint8_t* p = image.pixels + ((top + py) * image.width + left + px) * 4;
            if (p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255)
                cell[py][px] = 'W';
            else if (p[0] == 8 && p[1] == 8 && p[2] == 8 && p[3] == 255)
                cell[py][px] = 'o';
            else if ((p[0] | p[1] | p[2] | p[3]) == 0)
                cell[py][px] = '.';
        }
    return cell;
}

TEST(BuiltInFont, GlyphsMatchTheirDrawings) {
    ImageBuffer image;
    ASSERT_TRUE(buildBuiltInFontImage(image));
    ASSERT_EQ(image.width, 128);
    ASSERT_EQ(image.height, 64);
    const struct {
        int code;
        Drawing drawing;
    } glyphs[] = {
        {'!', {".....", "..#..", "..#..", "..#..", ".....", "..#.."}},
        {127, {"#####", "#...#", "#...#", "#...#", "#...#", "#####"}},
        {'A', {".###.", ".#.#.", ".###.", ".#.#.", ".#.#.", "....."}},
        {'M', {"#####", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "....."}},
        {'j', {"..#..", ".....", "..#..", "..#..", "..#..", ".#..."}},
        {'g', {".....", ".....", ".###.", ".###.", "...#.", "..#.."}},
        {'0', {".###.", ".#.#.", ".#.#.", ".#.#.", ".###.", "....."}},
        {' ', {".....", ".....", ".....", ".....", ".....", "....."}},
    };
    for (const auto& g : glyphs) {
        SCOPED_TRACE(g.code);
        EXPECT_EQ(actualCell(image, g.code), expectedCell(g.drawing));
    }
    // Codes 0 to 31 are transparent, and so is column 7 of every cell.
    for (int code = 0; code < 128; ++code) {
        const std::vector<std::string> cell = actualCell(image, code);
        for (int row = 0; row < 8; ++row) {
            if (code < 32) {
                EXPECT_EQ(cell[row], "........") << code;
            }
            EXPECT_EQ(cell[row][7], '.') << code;
        }
    }
}

TEST(GlyphGrid, ShapesOfTheImage) {
    const struct {
        int32_t w, h, glyphs, rows, cellW, cellH;
    } cases[] = {{256, 128, 128, 8, 16, 16},
                 {128, 256, 256, 16, 8, 16},
                 {256, 256, 128, 8, 16, 32},
                 {8, 8, 128, 8, 0, 1}};
    for (const auto& c : cases) {
        const GlyphGrid g = glyphGridFor(c.w, c.h);
        EXPECT_EQ(g.glyphs, c.glyphs) << c.w << "x" << c.h;
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_EQ(g.cellW, c.cellW);
        EXPECT_EQ(g.cellH, c.cellH);
    }
}

// Makes the cell of `code` opaque in columns first..last (cell-relative), one pixel row.
void ink(ImageBuffer& image, const GlyphGrid& grid, int code, int first, int last) {
    const int x0 = (code % 16) * grid.cellW, y0 = (code / 16) * grid.cellH;
    for (int x = first; x <= last; ++x)
        image.pixels[((y0 + 1) * image.width + x0 + x) * 4 + 3] = 255;
}

TEST(MeasureGlyphs, WidthsSpacingEmptyCellsSpaceAndCopies) {
    ImageBuffer image;
    ASSERT_TRUE(resizeImageBuffer(image, 256, 128)); // 128 glyphs of 16 x 16
    const GlyphGrid grid = glyphGridFor(256, 128);
    ink(image, grid, 'A', 3, 9);
    ink(image, grid, 'B', 2, 15);
    ink(image, grid, ' ', 0, 4);
    ink(image, grid, 'j', 5, 7);
    FontGlyph glyphs[FONT_GLYPH_COUNT] = {};
    measureGlyphs(image, 256, glyphs);

    const int ax = ('A' % 16) * 16;
    EXPECT_EQ(glyphs[uint8_t{'A'}].left, 3);
    EXPECT_EQ(glyphs[uint8_t{'A'}].width, 8); // 7 columns and the spacing column
    EXPECT_FLOAT_EQ(glyphs[uint8_t{'A'}].u0, (ax + 3) / 256.0f);
    EXPECT_FLOAT_EQ(glyphs[uint8_t{'A'}].u1, (ax + 11) / 256.0f);
    EXPECT_EQ(glyphs[uint8_t{'B'}].left, 2);
    EXPECT_EQ(glyphs[uint8_t{'B'}].width, 14); // reaches the right edge: no spacing
    const int cx = ('C' % 16) * 16;
    EXPECT_EQ(glyphs[uint8_t{'C'}].width, 16); // empty
    EXPECT_EQ(glyphs[uint8_t{'C'}].left, 0);
    EXPECT_FLOAT_EQ(glyphs[uint8_t{'C'}].u0, cx / 256.0f);
    EXPECT_FLOAT_EQ(glyphs[uint8_t{'C'}].u1, cx / 256.0f);
    // The space takes 'j' (4 = 3 columns and spacing) from its cell's left edge; 160 keeps its own.
    EXPECT_EQ(glyphs[uint8_t{' '}].width, 4);
    EXPECT_FLOAT_EQ(glyphs[uint8_t{' '}].u0, 0.0f);
    EXPECT_FLOAT_EQ(glyphs[uint8_t{' '}].u1, 4 / 256.0f);
    EXPECT_EQ(glyphs[160].width, 6);
    EXPECT_EQ(glyphs['A' + 128].width, 8);
    EXPECT_FLOAT_EQ(glyphs['A' + 128].u0, glyphs[uint8_t{'A'}].u0);
    EXPECT_EQ(glyphs['j' + 128].width, 4);
}

TEST(MeasureGlyphs, TallFontsMeasureTheUpperCodesAndOddSizesStayInRange) {
    ImageBuffer tall;
    ASSERT_TRUE(resizeImageBuffer(tall, 128, 256)); // 256 glyphs of 8 x 16
    const GlyphGrid grid = glyphGridFor(128, 256);
    ink(tall, grid, 200, 1, 2);
    FontGlyph glyphs[FONT_GLYPH_COUNT] = {};
    measureGlyphs(tall, 128, glyphs);
    EXPECT_EQ(glyphs[200].left, 1);
    EXPECT_EQ(glyphs[200].width, 3);
    EXPECT_EQ(glyphs[200 - 128].width, 8); // empty, not a copy

    // An image narrower than 16 pixels has cells of width 0: every glyph is empty.
    ImageBuffer narrow;
    ASSERT_TRUE(resizeImageBuffer(narrow, 8, 8));
    narrow.pixels[3] = 255;
    measureGlyphs(narrow, 16, glyphs);
    EXPECT_EQ(glyphs[uint8_t{'A'}].width, 0);
    EXPECT_FLOAT_EQ(glyphs[uint8_t{'A'}].u0, glyphs[uint8_t{'A'}].u1);

    // Cells wider than 255 pixels: widths are clamped to the 8-bit field.
    ImageBuffer wide;
    ASSERT_TRUE(resizeImageBuffer(wide, 8192, 16)); // cells of 512 x 2
    const GlyphGrid wideGrid = glyphGridFor(8192, 16);
    ink(wide, wideGrid, 1, 0, 400);
    measureGlyphs(wide, 8192, glyphs);
    EXPECT_EQ(glyphs[1].width, 255);
    EXPECT_EQ(glyphs[2].width, 255); // empty cell of 512
}

using FontsGl = testing::GraphicsObjectTest;

TEST_F(FontsGl, BuiltInFontInstallsItsTextureGlyphsAndScale) {
    installBuiltInFont(*g, 5);
    const SpriteRecord& s = g->sprites[FONT_SPRITE_BASE + 5];
    EXPECT_EQ(s.w, 128);
    EXPECT_EQ(s.texW, 128);
    EXPECT_EQ(s.h, 64);
    EXPECT_EQ(s.texH, 64);
    EXPECT_FLOAT_EQ(g->fontScale[5], 4.0f);
    EXPECT_EQ(g->fonts[5][200].width, 8);
    EXPECT_FLOAT_EQ(g->fonts[5][200].u0, 8.0f * (200 % 16) / 128.0f);
    EXPECT_FLOAT_EQ(g->fonts[5][200].u1, g->fonts[5][200].u0 + 0.0625f);
    // The '!' bar's top pixel: image (8 + 3, 16 + 2) is texel row 63 - 18.
    std::vector<uint8_t> tex(128 * 64 * 4);
    glBindTexture(GL_TEXTURE_2D, s.tex);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
    EXPECT_EQ(tex[((63 - 18) * 128 + 11) * 4 + 3], 255);
    EXPECT_EQ(tex[((63 - 18) * 128 + 11) * 4], 255);
    const uint32_t name = s.tex;
    installBuiltInFont(*g, 5);
    EXPECT_EQ(g->sprites[FONT_SPRITE_BASE + 5].tex, name); // the name is reused
    deleteSprite(*g, FONT_SPRITE_BASE + 5);
    installBuiltInFont(*g, 32); // refused
    installBuiltInFont(*g, -1);
}

TEST_F(FontsGl, FontFilesLoadWithKeyAndFailuresFreeTheSlot) {
    // A 256 x 128 PNG, black (the font key) except 'A' in white over columns 3 to 9.
    testing::PngLayout png;
    png.width = 256;
    png.height = 128;
    png.colourType = 2;
    png.samples.assign(256 * 128 * 3, 0);
    const int ax = ('A' % 16) * 16, ay = ('A' / 16) * 16;
    for (int x = 3; x <= 9; ++x)
        for (int c = 0; c < 3; ++c)
            png.samples[((ay + 4) * 256 + ax + x) * 3 + c] = 255;
    const auto file = dir / "font.png";
    testing::writeBytes(file, testing::buildPng(png));

    g->fontScale[2] = 4.0f;
    ASSERT_TRUE(loadFontFile(*g, 2, file.c_str()));
    EXPECT_FLOAT_EQ(g->fontScale[2], 1.0f);
    EXPECT_EQ(g->sprites[FONT_SPRITE_BASE + 2].w, 256);
    EXPECT_EQ(g->fonts[2][uint8_t{'A'}].left, 3);
    EXPECT_EQ(g->fonts[2][uint8_t{'A'}].width, 8);
    EXPECT_EQ(g->fonts[2][uint8_t{'B'}].width, 16);
    EXPECT_EQ(findFreeFont(*g), 31);

    // Missing file and JPEG: false, the slot's texture deleted.
    const auto jpeg = dir / "font.jpg";
    testing::writeBytes(jpeg, testing::buildJpeg(32, 32, 3, testing::Bytes(32 * 32 * 3, 200)));
    for (const std::string& path :
         {std::string((dir / "none.png").c_str()), std::string(jpeg.c_str()), std::string()}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(loadFontFile(*g, 2, file.c_str()));
        EXPECT_FALSE(loadFontFile(*g, 2, path.c_str()));
        EXPECT_EQ(g->sprites[FONT_SPRITE_BASE + 2].w, 0);
        EXPECT_EQ(g->sprites[FONT_SPRITE_BASE + 2].tex, 0u);
    }
    EXPECT_FALSE(loadFontFile(*g, 32, file.c_str()));
}

} // namespace
} // namespace tdl
