// Pixel collision: per-sprite alpha masks read back from the textures on first need and
// freed when the sprite's pixels change, and the overlap tests of whole sprites and of
// single animation cells.
#pragma once

#include <cstdint>

#include "graphics/graphics_object.h"

namespace tdl {

// Makes the mask of a sprite that has none: one byte per texel of level 0 (GL_ALPHA), rows
// as in the texture, at least 64 bytes. Ids outside the table are ignored.
void buildAlphaMask(OpenGLLumora& g, int32_t id);
// Frees the sprite's mask (its pixels are about to change); ids outside the table are ignored.
void freeAlphaMask(OpenGLLumora& g, int32_t id);

// True when the sprites, drawn whole with their top-left corners at the given points, have a
// solid (alpha not 0) pixel at the same screen point. Edges that only touch do not collide.
bool spritesCollide(OpenGLLumora& g, int32_t a, int32_t xa, int32_t ya, int32_t b, int32_t xb,
                    int32_t yb);
// The same for one animation cell of each sprite; a frame outside the sprite's grid of cells,
// or a sprite without an image, never collides.
bool spriteFramesCollide(OpenGLLumora& g, int32_t a, int32_t frameA, int32_t xa, int32_t ya,
                         int32_t b, int32_t frameB, int32_t xb, int32_t yb);
// The pixel test over left <= x < right, top <= y < bottom, each sprite's whole image placed
// at its point; points outside a sprite's image are not solid.
bool alphaMasksOverlap(OpenGLLumora& g, int32_t a, int32_t xa, int32_t ya, int32_t b, int32_t xb,
                       int32_t yb, int32_t left, int32_t top, int32_t right, int32_t bottom);

} // namespace tdl
