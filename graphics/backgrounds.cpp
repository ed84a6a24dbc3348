// Tiled backgrounds: drawing a slot.
#include "graphics/backgrounds.h"

namespace tdl {

void drawBackground(OpenGLLumora&, int32_t) {}

} // namespace tdl
