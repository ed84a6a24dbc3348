// The 3D object's construction on the graphics object and its teardown: the 4096 object
// slots, the shader slots' GL objects, and the graphics object's view of the 3D matrices.
#include "engine3d/lumora3d.h"

#include <GL/gl.h>

#include <cstring>

#include "engine3d/shaders.h"
#include "graphics/display_window.h"
#include "graphics/text_drawing.h"
#include "runtime/error_log.h"

namespace tdl {

Lumora3D* engine3D = nullptr;
ShadowPassSetter setShadowPassHook = nullptr;

namespace {

// The 3D text of the graphics object reads camera and projection through this.
void copyMatrices(const Lumora3D& e, float camera[16], float projection[16]) {
    std::memcpy(camera, e.camera, sizeof(e.camera));
    std::memcpy(projection, e.projection, sizeof(e.projection));
}

} // namespace

Lumora3D::~Lumora3D() {
    destroyLumora3D(*this);
}

bool constructLumora3D(Lumora3D& e, OpenGLLumora& g) {
    e.slots.release();
    e.slots.growthStep = 128;
    e.slots.minimumCapacity = 512;
    e.lightMask = 0;
    e.buildFrame = 0;
    e.smoothing = 2;
    e.graphics = &g;
    e.currentLevel = 0;
    e.shadowPass = 0;
    // Every record of the new block is constructed empty: not used, per-surface textures
    // off, no surfaces, no texture names.
    if (!reserveObjectSlots(e.slots, OBJECT_SLOT_COUNT)) {
        e.slots.release();
        return false;
    }
    e.slots.count = OBJECT_SLOT_COUNT;
    for (ShaderSlot& s : e.shaderSlots)
        s = ShaderSlot{};
    g.lumora3D = &e;
    readLumora3DMatrices = copyMatrices;
    return true;
}

void destroyLumora3D(Lumora3D& e) {
    for (uint32_t i = e.slots.count; i > 0; --i)
        resetObjectSlot(e.slots[i - 1], true);
    e.slots.release();
    // Shader objects exist only where the shader entry points do.
    for (uint32_t slot = 0; slot < SHADER_SLOT_COUNT; ++slot)
        deleteShaderSlot(e, slot);
}

void deleteLumora3D(Lumora3D* e) {
    delete e;
}

void setShadowPass(Lumora3D& e, uint8_t on) {
    if (setShadowPassHook == nullptr) return;
    if (on != 0 && e.graphics != nullptr && e.graphics->stencilBits <= 0) {
        static bool said = false;
        if (!said) appendErrorLog("no stencil buffer: shadows off\n");
        said = true;
        return;
    }
    setShadowPassHook(e, on);
}

void closeShadowPass(Lumora3D& e) {
    setShadowPass(e, 0);
}

} // namespace tdl
