// Display modes and the window's end. For now only destroyDisplayWindow, as far as the
// graphics object's teardown and the multisample re-creation of the window need it.
#pragma once

#include "graphics/graphics_object.h"

namespace tdl {

// Deletes every sprite texture (ids 0 to 65535) and background tile, releases the context
// from the window and destroys the window; W and H become 0. Returns 0. With no window it
// only clears the texture names (no GL call is made without a context).
int32_t destroyDisplayWindow(OpenGLLumora& g);

} // namespace tdl
