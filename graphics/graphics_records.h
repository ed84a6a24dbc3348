// Records held in the graphics object's tables: sprites, font glyphs, tiled backgrounds,
// off-screen screen framebuffers and text vertices. Layouts only; the code that fills each
// record lives with the sprite store, fonts, backgrounds, off-screen screens and text drawing.
#pragma once

#include <cstdint>

namespace tdl {

// One sprite id's texture. A texture made from an image holds the image in its lower-left
// w x h texels, bottom image row in texture row 0, every other texel transparent black, so
// texture coordinates (0, 0) to (uMax, vMax) cover the image with t = vMax at its top edge.
struct SpriteRecord {
    uint32_t tex;    // GL texture name of the sprite's texture; 0 = none
    uint32_t texMip; // GL texture name of the square mip-mapped copy; 0 = none
    float uMax;      // w / texW: s-coordinate of the image's right edge
    float vMax;      // h / texH: t-coordinate of the image's top edge
    int16_t texW;    // texture width, a power of two (at least 16 for textures made here)
    int16_t texH;    // texture height, likewise
    int16_t w;       // image width in pixels; 0 means the id is free
    int16_t h;       // image height in pixels
    int16_t cellW;   // animation cell width; 0 = no cells
    int16_t cellH;   // animation cell height
};

// One glyph of a font. The t-coordinates are not stored: text drawing derives them from the
// glyph's row in the grid and the texture's vMax.
struct FontGlyph {
    uint8_t left;  // first column of the cell with an opaque pixel (0 for empty cells)
    uint8_t width; // proportional width in pixels: drawn width and advance
    float u0;      // s-coordinate of the glyph's left edge
    float u1;      // s-coordinate of the glyph's right edge
};

inline constexpr int BACKGROUND_TILE_COUNT = 64; // 8 columns x 8 rows

// One tiled background. Tile (column c, row r) is entry c * 8 + r of each array; column 0 is
// the screen's left edge, row 0 its top. All tiles of a slot share one texture size.
struct BackgroundSlot {
    uint32_t tex[BACKGROUND_TILE_COUNT]; // GL texture names of the tiles
    int16_t texW[BACKGROUND_TILE_COUNT]; // texture width of each tile
    int16_t texH[BACKGROUND_TILE_COUNT]; // texture height of each tile
    int16_t w[BACKGROUND_TILE_COUNT];    // drawn width of each tile in pixels
    int16_t h[BACKGROUND_TILE_COUNT];    // drawn height of each tile in pixels
    uint8_t columns;                     // tile columns; 0 = the slot is empty
    uint8_t rows;                        // tile rows
};

// The framebuffer record of one off-screen screen. The empty record is {0, 0, -1, 0, 0, -1}.
struct OffscreenScreen {
    int32_t framebuffer = 0;       // framebuffer object name; 0 = none
    int32_t depthRenderbuffer = 0; // depth renderbuffer name; 0 = none
    int32_t bindingToRestore = -1; // binding in force when this one was bound; -1 = not bound
    int32_t width = 0;             // framebuffer width (sprite's texture width); 0 = no framebuffer
    int32_t height = 0;            // framebuffer height (texture height)
    int32_t spriteId = -1;         // sprite whose texture is the colour attachment; -1 = none
};

// One vertex of the text and billboard vertex buffer.
struct TextVertex {
    float x, y, z; // position
    float u, v;    // texture coordinates
};

} // namespace tdl
