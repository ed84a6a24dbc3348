// Bitmap fonts: the glyph grid of a font image, the built-in 5 x 6 face drawn white with a
// dark outline, and loading a font image file with proportional glyph widths measured from
// its alpha channel. Font n's texture is sprite FONT_SPRITE_BASE + n.
#pragma once

#include <cstdint>

#include "graphics/graphics_object.h"
#include "graphics/image_buffer.h"

namespace tdl {

// Glyph bitmaps of the built-in font for codes 32 to 127: bit 5 * row + column (row 0 the
// top, column 0 the left) is set where glyph pixel (column, row) of the 5 x 6 face is lit.
inline constexpr uint32_t BUILTIN_FONT_BITS[96] = {
    0x00000000, 0x08021080, 0x00002940, 0x15F57D40, 0x08E619C4, 0x14222140, 0x0ED114E0, 0x00001080,
    0x08210880, 0x04421040, 0x09575480, 0x08471080, 0x04400000, 0x00070000, 0x08000000, 0x04222100,
    0x00E5294E, 0x004210C4, 0x00E1390E, 0x00E4390E, 0x0084394A, 0x00E4384E, 0x00E5384E, 0x0042210E,
    0x00E5394E, 0x00E4394E, 0x00020080, 0x00220080, 0x00820888, 0x000701C0, 0x00222082, 0x0040310E,
    0x00E0B526, 0x00A5394E, 0x00E5194E, 0x00E5094E, 0x00E52946, 0x00E1384E, 0x0021384E, 0x00E5284E,
    0x00A5394A, 0x00E2108E, 0x00E5210C, 0x00A5194A, 0x00E10842, 0x015AD6BF, 0x00A5294E, 0x00E5294E,
    0x0021394E, 0x00F294A7, 0x00A5194E, 0x00E4384E, 0x0042108E, 0x00E5294A, 0x0045294A, 0x01FAD6B5,
    0x00A5114A, 0x0042394A, 0x00E1110E, 0x00610846, 0x01041041, 0x00621086, 0x00000144, 0x00E00000,
    0x00000082, 0x00E53000, 0x00E53842, 0x00E13800, 0x00E53908, 0x08273800, 0x00423888, 0x08873800,
    0x00A51842, 0x00421004, 0x04421004, 0x00A32842, 0x00421084, 0x015ABC00, 0x00A51800, 0x00E53800,
    0x04E51800, 0x10E53000, 0x00253800, 0x00E409C0, 0x00C23884, 0x00C52800, 0x00452800, 0x00EAD400,
    0x00A22800, 0x1C872800, 0x00E121C0, 0x00821888, 0x00421084, 0x00223082, 0x0002A800, 0x3F18C63F,
};

inline constexpr int32_t BUILTIN_FONT_WIDTH = 128; // 16 cells of 8 pixels
inline constexpr int32_t BUILTIN_FONT_HEIGHT = 64; // 8 cells of 8 pixels
inline constexpr float BUILTIN_FONT_SCALE = 4.0f;  // built-in text is drawn four times its size

// Where the glyphs of a font image of width x height lie: a wide or square image holds 128
// glyphs in 16 x 8 cells, a tall one 256 glyphs in 16 x 16; cell sides drop the fraction.
struct GlyphGrid {
    int32_t glyphs; // 128 or 256
    int32_t rows;   // 8 or 16 (always 16 columns)
    int32_t cellW;  // width / 16; 0 for an image narrower than 16 pixels
    int32_t cellH;  // height / rows
};
GlyphGrid glyphGridFor(int32_t width, int32_t height);

// Fills image with the 128 x 64 built-in font: codes 32 to 127 white glyphs in cell columns
// 1 to 5 and rows 1 to 6 with a four-neighbour outline of (8, 8, 8); the rest transparent.
// False when the buffer cannot be sized.
bool buildBuiltInFontImage(ImageBuffer& image);

// Measures the glyph records of a font image whose texture will be textureWidth texels wide:
// each glyph's first opaque column (`left`), its width plus one spacing column when it does
// not reach the cell's right edge, and its s-coordinates. An empty cell advances by the
// whole cell and draws nothing. The space takes the width of 'j'; in a 128-glyph font codes
// 128 to 255 copy codes 0 to 127 (code 160 keeping the space cell's own measurement). Widths
// beyond the 8-bit field are clamped to 255.
void measureGlyphs(const ImageBuffer& image, int32_t textureWidth,
                   FontGlyph glyphs[FONT_GLYPH_COUNT]);

// Makes slot n (0 to 31) the built-in font with scale 4.0, reusing the slot's texture name.
void installBuiltInFont(OpenGLLumora& g, int32_t slot);

// Makes slot n the font in a BMP or PNG file (keyed by fontColourKey) with scale 1.0. False
// when the file cannot be read or uploaded; the slot's texture is then deleted, which frees
// the slot. Slots outside 0 to 31 are refused (false, nothing changed).
bool loadFontFile(OpenGLLumora& g, int32_t slot, const char* path);

} // namespace tdl
