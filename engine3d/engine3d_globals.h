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

} // namespace tdl
