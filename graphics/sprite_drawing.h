// Sprite drawing: a sprite whole, stretched, or rotated and zoomed about its centre, and the
// same three for one cell of a sprite holding a grid of equal animation cells. Coordinates
// are screen pixels, y down; the current colour modulates the texture.
#pragma once

#include "graphics/graphics_object.h"

#include <cstdint>

namespace tdl {

// Draws nothing for ids outside the table and for records that hold no texture.
void drawSprite(OpenGLLumora& g, int32_t id, int32_t x, int32_t y);
// A negative size mirrors the picture, the quad extending left or up from x or y.
void drawSpriteStretched(OpenGLLumora& g, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
// Angle in degrees; a positive angle turns counter-clockwise on the screen.
void drawSpriteRotoZoom(OpenGLLumora& g, int32_t id, int32_t x, int32_t y, float angle, float zoom);

// Sets the record's animation cell size (stored as 16 bits); 0 in either means no cells.
void setSpriteCellSize(OpenGLLumora& g, int32_t id, int32_t cellW, int32_t cellH);

// Cells run left to right, then top to bottom; nothing is drawn while the sprite has no cells.
void drawSpriteFrame(OpenGLLumora& g, int32_t id, int32_t frame, int32_t x, int32_t y);
void drawSpriteFrameRotoZoom(OpenGLLumora& g, int32_t id, int32_t frame, int32_t x, int32_t y,
                             float angle, float zoom);
void drawSpriteFrameStretched(OpenGLLumora& g, int32_t id, int32_t frame, int32_t x, int32_t y,
                              int32_t w, int32_t h);

} // namespace tdl
