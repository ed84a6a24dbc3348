// Text drawing with the bitmap fonts: text width, cell size and the free-font search; 2D
// text as one triangle strip of the graphics object's textVertices; the same text facing the
// camera in 3D space or projected to the screen; and sprites drawn as camera-facing quads.
#pragma once

#include "graphics/graphics_globals.h"

#include <cstdint>

#include "graphics/graphics_object.h"

namespace tdl {

// The text's width in pixels (proportional glyph widths, or the fixed cell width per
// byte) times the font's scale, truncated toward zero. 0 for a font outside 0 to 31.
int32_t getTextWidth(const OpenGLLumora& g, int32_t font, const char* text, bool proportional);

struct FontCellSize {
    int32_t w = 0;
    int32_t h = 0;
};
// The glyph cell of the font's image: width / 16 by height / 16 (tall images) or / 8.
FontCellSize getFontCellSize(const OpenGLLumora& g, int32_t font);

// The highest slot from 31 down whose texture is narrower than 16 pixels, or -1.
int32_t findFreeFont(const OpenGLLumora& g);

// Draws the text with its top-left corner at (ceil x, ceil y) as one strip, stopping at the
// first code that reduces to 0. `scaled` multiplies the cell (and proportional widths) by
// the font's scale. Fonts outside 0 to 31, and texts whose vertices cannot be held, draw
// nothing.
void drawText(OpenGLLumora& g, int32_t font, const char* text, float x, float y, float z,
              bool proportional, bool scaled);

// Text facing the camera centred on (x, y, z), glyphs `size` world units per cell pixel;
// size 0 projects the point to the screen and draws 2D text there. Culling and lighting are
// off during the draw and restored after. Nothing is drawn without a 3D object.
void drawText3D(OpenGLLumora& g, int32_t font, const char* text, float x, float y, float z,
                float size, bool proportional);
// drawText3D with the camera V and projection P given.
void drawText3DWithMatrices(OpenGLLumora& g, const float camera[16], const float projection[16],
                            int32_t font, const char* text, float x, float y, float z, float size,
                            bool proportional);

// Draws the sprite as a quad facing the viewer (by the current modelview), its bottom edge
// centred on (x, y, z), w / 2 x size wide and h / 2 x size high. Ids without a texture size
// draw nothing.
void drawSpriteBillboard(OpenGLLumora& g, int32_t id, float x, float y, float z, float size);

} // namespace tdl
