// The 3D engine's steps of start-up, the frame step and shutdown (see engine3d_steps.h).
#include "engine3d/engine3d_steps.h"

#include "engine3d/commands3d.h"
#include "engine3d/lumora3d.h"
#include "engine3d/mesh_renderer.h"
#include "engine3d/shaders.h"
#include "engine3d/stencil_shadows.h"

#include <new>

namespace tdl {

// Allocates with nothrow so an out-of-memory start-up returns false instead of throwing; engine3D
// is assigned only after construction succeeds, so a failed start-up leaves it null.
bool createEngine3D(OpenGLLumora& g) {
    Lumora3D* e = new (std::nothrow) Lumora3D();
    if (e == nullptr) return false;
    // A failed construction has already released its slot table, so deleteLumora3D's teardown
    // finds an empty table before the memory is freed.
    if (!constructLumora3D(*e, g)) {
        deleteLumora3D(e);
        return false;
    }
    engine3D = e;
    setShadowPassHook = applyShadowPass;
    initCelRamp(true);
    return true;
}

void endShadowPass() {
    if (engine3D != nullptr) closeShadowPass(*engine3D);
}

void reset3DTextureModeAndShaders() {
    set3DTextureMode(0);
    if (engine3D != nullptr) useShader(*engine3D, static_cast<uint32_t>(-1));
}

// Clears engine3D and the hook after the delete so no later frame step reaches the freed object; a
// second call passes null and does nothing.
void destroyEngine3D() {
    deleteLumora3D(engine3D);
    engine3D = nullptr;
    setShadowPassHook = nullptr;
    initCelRamp(false);
}

} // namespace tdl
