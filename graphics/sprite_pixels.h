// Sprite pixels and image saving: a sprite's texture read back into an ImageBuffer, top row
// first, through a temporary framebuffer (or straight from the texture when none can be made),
// and the sprite and whole-screen savers.
#pragma once

#include <cstdint>

#include "graphics/graphics_object.h"
#include "graphics/image_buffer.h"

namespace tdl {

// Fills the image with the sprite's w x h RGBA pixels, top row first, and ends the current
// off-screen screen. False, image unchanged, for a sprite without an image; false, image
// released, when it cannot be allocated.
bool readSpriteImage(OpenGLLumora& g, int32_t id, ImageBuffer& image);
// Writes the sprite's pixels to an image file chosen by the extension (saveImageFile).
bool saveSpriteFile(OpenGLLumora& g, int32_t id, const char* path);
// Writes the screen's current contents (the screen's size, its sides swapped in orientations
// 1 and 3) through a free sprite, which is free again afterwards.
bool saveScreenFile(OpenGLLumora& g, const char* path);

} // namespace tdl
