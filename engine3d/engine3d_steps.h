// The 3D engine's steps of start-up, the frame step, the per-frame 2D reset and shutdown.
// frame/ calls them in its fixed order. Main thread only.
#pragma once

#include "graphics/graphics_object.h"

namespace tdl {

// Start-up: the 3D object bound to the graphics object (constructLumora3D) into engine3D.
// False, with engine3D left null, when it cannot be allocated: start-up then stops.
bool createEngine3D(OpenGLLumora& g);

// Frame step (and the screen commands, through graphics' endShadowPassStep): ends an open
// shadow pass of the 3D object. Nothing to do without a 3D object.
void endShadowPass();

// Per-frame 2D reset: 3D texture mode 0 and shaders off (no shader in use). The 3D engine has
// neither a texture mode nor shaders in use yet, so there is nothing to reset: does nothing.
void reset3DTextureModeAndShaders();

// Shutdown, after the graphics object: the 3D object destroyed; engine3D null. Null is
// ignored.
void destroyEngine3D();

} // namespace tdl
