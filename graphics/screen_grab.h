// Screen grab: a rectangle of the current screen copied into a sprite, straight from the
// frame buffer when it has alpha and the screen is not rotated, otherwise read back, keyed
// and turned upright; and the free-sprite search.
#pragma once

#include "graphics/graphics_globals.h"

#include <cstdint>

#include "graphics/graphics_object.h"

namespace tdl {

// A transparentColour that is no 24-bit colour: while it is set the grab keys nothing.
inline constexpr uint32_t NO_GRAB_KEY = 0xFFFFFFFFu;

// Copies the screen rectangle (x, y, w, h), y down, into sprite id and clears its cell size
// and alpha mask. A size of 0 or below deletes the sprite; sizes above the texture limit are
// cut to it; ids outside the table are ignored. Returns 1, or 0 (sprite deleted) when the
// read-back buffer cannot be allocated.
int32_t grabSpriteFromScreen(OpenGLLumora& g, int32_t id, int32_t x, int32_t y, int32_t w,
                             int32_t h);

// The highest id from SCRATCH_SPRITE down to 0 whose record has w = 0; -1 when none is free.
int32_t findFreeSprite(const OpenGLLumora& g);

} // namespace tdl
