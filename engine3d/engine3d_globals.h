// The 3D engine's engine-wide variables, in one place: each with its meaning, its unit and
// the thread that owns it, with the hook type they need. The 3D engine's headers include this
// one; each variable is defined beside the code that owns it.
#pragma once

#include <cstdint>

namespace tdl {

class Lumora3D;

// The 3D object; made by start-up, null before it and after shutdown; main thread.
extern Lumora3D* engine3D;
// Slot of the 3D object under construction (object_build.h), -1 when none; main thread.
extern int32_t buildSlot;
// Opens (on non-zero) or closes (0) the stencil shadow pass of the 3D object.
using ShadowPassSetter = void (*)(Lumora3D& e, uint8_t on);
// The shadow renderer's setter; null = no pass can be open (nothing to close); main thread.
extern ShadowPassSetter setShadowPassHook;
// The 3D commands' texture mode: the mip-mapped flag of their texture bindings, 0 after
// every presented frame; main thread.
extern int32_t texture3DMode;
// Set at start; cleared once "No OpenGL 2.0 Shader Support" was given (once a run); main thread.
extern bool shaderSupportMessagePending;
// The debug-mode setting for reportShaderError, installed by start-up; null reads as off;
// main thread.
extern int32_t (*shaderDebugModeHook)();
// First vertex index (face * 3) of the triangle that decided the last box, sphere or ray
// collision test, -1 when it found none and at start (collision.h); main thread.
extern int32_t lastCollisionVertex;

} // namespace tdl
