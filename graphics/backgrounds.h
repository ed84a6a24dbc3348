// Tiled backgrounds. For now only the drawing call that starting a frame makes.
#pragma once

#include "graphics/graphics_object.h"

namespace tdl {

// Draws the slot's tiles with the screen's top-left corner as origin. Tiles cannot be loaded
// yet, so there is nothing to draw until the background commands exist.
void drawBackground(OpenGLLumora& g, int32_t slot);

} // namespace tdl
