// Bitmap fonts: glyph grids, the built-in font image and its install, and font files with
// proportional widths measured from the image's alpha channel.
#include "graphics/fonts.h"

#include <algorithm>

#include "graphics/bmp_codec.h"
#include "graphics/png_codec.h"
#include "graphics/sprite_store.h"

namespace tdl {
namespace {

constexpr uint8_t OUTLINE_GREY = 8;

// Glyph pixel (gx, gy) of a built-in glyph; false outside the 5 x 6 face.
bool glyphBit(uint32_t bits, int gx, int gy) {
    if (gx < 0 || gx > 4 || gy < 0 || gy > 5) return false;
    // Bits run row by row, five per row, so pixel (2, 1) is bit 5 * 1 + 2 = 7.
    return (bits >> (5 * gy + gx)) & 1u;
}

bool validSlot(int32_t slot) {
    return slot >= 0 && slot < FONT_COUNT;
}

uint8_t clampToByte(int32_t v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Whether column x0 + j of the cell holds a pixel with alpha not 0.
bool columnHasInk(const ImageBuffer& image, int32_t x, int32_t y0, int32_t cellH) {
    for (int32_t r = 0; r < cellH; ++r) {
        // Pixels are 4-byte RGBA and +3 picks the alpha byte; the product is widened to 64 bits so
        // large images cannot overflow it.
        const int64_t at = (static_cast<int64_t>(y0 + r) * image.width + x) * 4 + 3;
        if (image.pixels[at] != 0) return true;
    }
    return false;
}

} // namespace

GlyphGrid glyphGridFor(int32_t width, int32_t height) {
    // A square image counts as wide and gets the 128-glyph grid.
    const bool tall = width < height;
    const int32_t rows = tall ? 16 : 8;
    // For example, 128 x 256 is tall: 256 glyphs in cells of 128 / 16 = 8 by 256 / 16 = 16.
    return {tall ? 256 : 128, rows, width / 16, height / rows};
}

bool buildBuiltInFontImage(ImageBuffer& image) {
    if (!resizeImageBuffer(image, BUILTIN_FONT_WIDTH, BUILTIN_FONT_HEIGHT)) return false;
    for (int c = 32; c < 128; ++c) {
        const uint32_t bits = BUILTIN_FONT_BITS[c - 32];
        const int left = 8 * ((c - 32) % 16);
        // Code 32 starts on cell row 2, so each code's cell index equals the code itself and codes
        // 0 to 31 stay transparent.
        const int top = 8 * (2 + (c - 32) / 16);
        for (int py = 0; py < 8; ++py)
            for (int px = 0; px < 8; ++px) {
                uint8_t* p = image.pixels + ((top + py) * BUILTIN_FONT_WIDTH + left + px) * 4;
                // The face is shifted one pixel right and down so its outline fits inside the 8 x
                // 8 cell; face columns reach px 5 and outline px 6, leaving column 7 empty.
                if (glyphBit(bits, px - 1, py - 1)) {
                    p[0] = p[1] = p[2] = p[3] = 255;
                } else if (glyphBit(bits, px, py - 1) || glyphBit(bits, px - 2, py - 1) ||
                           glyphBit(bits, px - 1, py - 2) || glyphBit(bits, px - 1, py)) {
                    // Outline pixels are those not lit themselves but with a lit four-neighbour.
                    p[0] = p[1] = p[2] = OUTLINE_GREY;
                    p[3] = 255;
                }
            }
    }
    return true;
}

void measureGlyphs(const ImageBuffer& image, int32_t textureWidth,
                   FontGlyph glyphs[FONT_GLYPH_COUNT]) {
    const GlyphGrid grid = glyphGridFor(image.width, image.height);
    const int32_t cw = grid.cellW;
    const int32_t ch = grid.cellH;
    const float t = static_cast<float>(textureWidth);
    for (int32_t c = 0; c < grid.glyphs; ++c) {
        const int32_t x0 = (c % 16) * cw;
        const int32_t y0 = (c / 16) * ch;
        FontGlyph& glyph = glyphs[c];
        glyph.left = 0;
        glyph.width = 0;

        // When no column has ink, left stays 0 and width stays 0, which marks the cell as empty
        // below.
        int32_t left = 0;
        for (int32_t j = 0; j < cw; ++j)
            if (columnHasInk(image, x0 + j, y0, ch)) {
                left = j;
                break;
            }
        int32_t width = 0;
        // The backward scan stops at left, so width counts from the first to the last inked
        // column.
        for (int32_t j = cw - 1; j >= left; --j)
            if (columnHasInk(image, x0 + j, y0, ch)) {
                width = j - left + 1;
                break;
            }

        if (width == 0) {
            glyph.left = 0;
            glyph.width = clampToByte(cw);
            // u0 equals u1, so the glyph draws nothing but still advances by the whole cell.
            glyph.u0 = glyph.u1 = static_cast<float>(x0) / t;
        } else {
            // For example, ink in columns 3 to 9 of a 16-wide cell gives left 3 and width 7 + 1 =
            // 8, so u1 is (x0 + 11) / t.
            if (left + width < cw) ++width; // one spacing column
            glyph.left = clampToByte(left);
            glyph.width = clampToByte(width);
            glyph.u0 = static_cast<float>(x0 + left) / t;
            glyph.u1 = static_cast<float>(x0 + left + width) / t;
        }

        if (c == 'j') {
            // The space (code 32) is measured before 'j', so its own measurement is replaced here.
            // Its s-range starts at 0 and spans the width of 'j'.
            FontGlyph& space = glyphs[static_cast<unsigned char>(' ')];
            space.width = glyph.width;
            space.u0 = 0.0f;
            space.u1 = glyph.u1 - glyph.u0;
        }
        // Code 160 was copied when the space was first measured, before 'j' overwrote it, so code
        // 160 keeps the space's own values.
        if (grid.glyphs == 128) glyphs[c + 128] = glyph;
    }
}

void installBuiltInFont(OpenGLLumora& g, int32_t slot) {
    if (!validSlot(slot) || g.sprites == nullptr) return;
    g.fontScale[slot] = BUILTIN_FONT_SCALE;
    ImageBuffer image;
    buildBuiltInFontImage(image);
    SpriteRecord& record = g.sprites[FONT_SPRITE_BASE + slot];
    // Not deleted first: the texture name, and an alpha mask the sprite has, are kept.
    uploadImageTexture(image, 0, 0, 0, 0, record, nullptr, false, true);
    record.texW = record.w = BUILTIN_FONT_WIDTH;
    record.texH = record.h = BUILTIN_FONT_HEIGHT;
    record.uMax = record.vMax = 1.0f;
    for (int c = 0; c < FONT_GLYPH_COUNT; ++c) {
        FontGlyph& glyph = g.fonts[slot][c];
        glyph.left = 0;
        glyph.width = 8;
        // The image is 128 wide with 8-pixel cells, so u0 is the cell column divided by 16. Every
        // code gets the same fixed advance of 8.
        glyph.u0 = 8.0f * static_cast<float>(c % 16) / 128.0f;
        glyph.u1 = glyph.u0 + 8.0f / 128.0f;
    }
    releaseImageBuffer(image);
}

bool loadFontFile(OpenGLLumora& g, int32_t slot, const char* path) {
    if (!validSlot(slot)) return false;
    // The scale is reset before loading, so it is already 1.0 even when the load fails.
    g.fontScale[slot] = 1.0f;
    const int32_t key = static_cast<int32_t>(g.fontColourKey);
    ImageBuffer image;
    // BMP is tried first, then PNG, both with the same colour key.
    if (!loadBmpImage(image, path, key) && !loadPngImage(image, path, key)) {
        deleteSprite(g, FONT_SPRITE_BASE + slot);
        releaseImageBuffer(image);
        return false;
    }
    // Texture coordinates are divided by the width textureSideFor gives, which is not necessarily
    // the image's own width.
    measureGlyphs(image, textureSideFor(image.width), g.fonts[slot]);
    const bool uploaded = createSpriteFromImage(g, FONT_SPRITE_BASE + slot, image, false);
    releaseImageBuffer(image);
    return uploaded;
}

} // namespace tdl
