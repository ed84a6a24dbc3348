// Lumora3D: the one object holding the whole state of the 3D engine (4096 object slots, 255
// shader slots, transform stack, camera, projection, frustum planes, effect switches), its
// construction against the graphics object and its teardown. Reached through `engine3D`.
#pragma once

#include "engine3d/engine3d_globals.h"

#include <cstdint>

#include "engine3d/transform_stack.h"
#include "graphics/graphics_object.h"
#include "mesh/mesh_model.h"
#include "runtime/grow_array.h"

namespace tdl {

inline constexpr int OBJECT_SLOT_COUNT = 4096;
inline constexpr int SHADER_SLOT_COUNT = 255;

// GL handles of a linked program and its two shader objects; 0 when absent.
struct ShaderSlot {
    uint32_t program = 0;
    uint32_t vertexShader = 0;
    uint32_t fragmentShader = 0;
    uint8_t linked = 0; // program linked; a program whose link failed is never made current
};

// A plane a*x + b*y + c*z + d = 0 with (a, b, c) of length 1; inside where the sum is >= 0.
struct FrustumPlane {
    float a = 0, b = 0, c = 0, d = 0;
};

// Indexes of frustumPlanes.
enum FrustumPlaneIndex : int32_t {
    PLANE_RIGHT,
    PLANE_LEFT,
    PLANE_BOTTOM,
    PLANE_TOP,
    PLANE_FAR,
    PLANE_NEAR,
    FRUSTUM_PLANE_COUNT
};

class Lumora3D {
  public:
    // constructLumora3D runs from createLumora3D, which can report its failure.
    Lumora3D() = default;
    // destroyLumora3D.
    virtual ~Lumora3D();
    Lumora3D(const Lumora3D&) = delete;
    Lumora3D& operator=(const Lumora3D&) = delete;

    GrowArray<ObjectSlot> slots{128, 512}; // object slots 0..4095; count 4096 once built
    int32_t buildFrame = 0;                // frame number of the object under construction
    FrustumPlane frustumPlanes[FRUSTUM_PLANE_COUNT]; // right, left, bottom, top, far, near
    ShaderSlot shaderSlots[SHADER_SLOT_COUNT];       // GLSL program slots 0..254, owned
    int32_t currentShader = -1;                      // shader slot in use, -1 for none
    MeshVertex buildTemplate; // template vertex of the object under construction
    uint8_t shadowPass = 0;   // 1 while the stencil shadow pass is open
    int8_t cullMode = 0;      // 0 off, 1 clockwise fronts, -1 counter-clockwise
    TransformLevel levels[TRANSFORM_LEVEL_COUNT]; // the transform stack
    int32_t currentLevel = 0;                     // index of the current level, 0..15
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // without quarter turn
    float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};     // view matrix
    float textureOffset[2] = {0, 0};  // u, v added to every drawn texture coordinate
    uint8_t lightMask = 0;            // bit i: GL light i switched on by this engine
    uint8_t sphereMapping = 0;        // sphere (environment) mapping on
    OpenGLLumora* graphics = nullptr; // the graphics object; not owned
    uint8_t effectOn = 0;             // the lighting effect is on
    uint8_t effectKind = 0;           // 1 bump mapping, 2 cel shading, 3 stencil shadows
    float effectLight[3] = {0, 0, 0}; // position of the effect's light
    int32_t effectColour = 0;         // colour of the effect (shadow colour), 0xBBGGRR
    float cameraUp[3] = {0, 1, 0};
    float cameraEye[3] = {0, 0, 0};
    float cameraTarget[3] = {0, 0, -1};
    float fovFactor = 0; // tangent factor of the field of view
    float nearPlane = 0; // clipping distances of the last 3D frame start
    float farPlane = 0;
    int32_t smoothing = 2; // normal smoothing: 0 none, 1 per node, 2 by position
};

// Slot `slot` of the table; null outside 0..4095 or past a table not (yet) built.
inline ObjectSlot* objectSlotAt(Lumora3D& e, int32_t slot) {
    if (slot < 0 || slot >= OBJECT_SLOT_COUNT || static_cast<uint32_t>(slot) >= e.slots.count)
        return nullptr;
    return &e.slots[static_cast<uint32_t>(slot)];
}
inline const ObjectSlot* objectSlotAt(const Lumora3D& e, int32_t slot) {
    return objectSlotAt(const_cast<Lumora3D&>(e), slot);
}

// Builds the object on the graphics object: empty slot table reserved for 4096 empty slots,
// shader slots zeroed, the back pointer of the graphics object set and its 3D matrix reader
// installed. False when the slot table cannot be allocated: the slots built so far are
// destroyed, the table freed and its count left 0.
bool constructLumora3D(Lumora3D& e, OpenGLLumora& g);
// Teardown: every slot (surfaces, textures, lists) last to first, the table freed; then the
// shader objects, only where the shader entry points exist.
void destroyLumora3D(Lumora3D& e);
// Teardown, then the object's memory is freed. Null is ignored.
void deleteLumora3D(Lumora3D* e);

// Opens (non-zero) or closes (0) the shadow pass through the hook, when one is installed.
// Without stencil bits in the window's pixel format an open pass would darken every pixel,
// so opening then does nothing, said once per run in the log.
void setShadowPass(Lumora3D& e, uint8_t on);
// setShadowPass with 0.
void closeShadowPass(Lumora3D& e);

} // namespace tdl
