// The 3D engine's steps of start-up, the frame step, the per-frame 2D reset and shutdown.
// frame/ calls them in its fixed order. Main thread only.
#pragma once

#include "graphics/graphics_object.h"

namespace tdl {

// Start-up: the 3D object bound to the graphics object (constructLumora3D) into engine3D,
// the shadow renderer installed as its shadow-pass setter, the cel ramp made empty.
// False, with engine3D left null, when it cannot be allocated: start-up then stops.
bool createEngine3D(OpenGLLumora& g);

// Frame step (and the screen commands, through graphics' endShadowPassStep): ends an open
// shadow pass of the 3D object. Nothing to do without a 3D object.
void endShadowPass();

// Per-frame 2D reset: 3D texture mode 0, and no shader in use (useShader with -1) when there
// is a 3D object.
void reset3DTextureModeAndShaders();

// Shutdown, after the graphics object: the 3D object destroyed; engine3D null, no
// shadow-pass setter, the cel ramp freed. Null is ignored.
void destroyEngine3D();

} // namespace tdl
