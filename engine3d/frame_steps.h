// The 3D engine's part of the per-frame 2D reset that follows every presented frame: the 3D
// texture mode back to 0 and no GLSL program current. Called from frame's reset list.
#pragma once

#include <cstdint>

namespace tdl {

class Lumora3D;

// The 3D commands' texture mode: the mip-mapped flag of their texture bindings. Main thread.
extern int32_t texture3DMode;

void set3DTextureMode(int32_t mode);
// set3DTextureMode(0), then useShader(-1) on the 3D object when there is one.
void reset3DAfterFrame(Lumora3D* e);

} // namespace tdl
