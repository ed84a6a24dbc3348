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
// The cull mode last set by the cull-mode command or the 3D frame start (0, 1 or -1), put back
// after each billboard; main thread.
extern int32_t rememberedCullMode;
// Sprite ids the 3D commands bind before each object draw, -1 for none; main thread.
extern int32_t current3DTexture1;
extern int32_t current3DTexture2;
// Set at start; cleared once "No OpenGL 2.0 Shader Support" was given (once a run); main thread.
extern bool shaderSupportMessagePending;
// First vertex index (face * 3) of the triangle that decided the last box, sphere or ray
// collision test, -1 when it found none and at start (collision.h); main thread.
extern int32_t lastCollisionVertex;
// Reads the game's debug-mode setting (non-zero: shader reports, light marks and collision
// marks are shown), installed by start-up; null reads as off; main thread.
extern int32_t (*engine3DDebugModeHook)();

// The debug-mode setting through engine3DDebugModeHook; 0 without one.
inline int32_t engine3DDebugMode() {
    return engine3DDebugModeHook != nullptr ? engine3DDebugModeHook() : 0;
}

} // namespace tdl
