// The 3D engine's steps of start-up, the frame step and shutdown (see engine3d_steps.h).
#include "engine3d/engine3d_steps.h"

#include "engine3d/lumora3d.h"

#include <new>

namespace tdl {

bool createEngine3D(OpenGLLumora& g) {
    Lumora3D* e = new (std::nothrow) Lumora3D();
    if (e == nullptr) return false;
    if (!constructLumora3D(*e, g)) {
        deleteLumora3D(e);
        return false;
    }
    engine3D = e;
    return true;
}

void endShadowPass() {
    if (engine3D != nullptr) closeShadowPass(*engine3D);
}

void reset3DTextureModeAndShaders() {}

void destroyEngine3D() {
    deleteLumora3D(engine3D);
    engine3D = nullptr;
}

} // namespace tdl
