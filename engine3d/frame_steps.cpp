// The 3D engine's steps of the per-frame 2D reset (see frame_steps.h).
#include "engine3d/frame_steps.h"

#include "engine3d/lumora3d.h"
#include "engine3d/shaders.h"

namespace tdl {

int32_t texture3DMode = 0;

void set3DTextureMode(int32_t mode) {
    texture3DMode = mode;
}

void reset3DAfterFrame(Lumora3D* e) {
    set3DTextureMode(0);
    if (e != nullptr) useShader(*e, static_cast<uint32_t>(-1));
}

} // namespace tdl
