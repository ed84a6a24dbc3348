// The mesh renderer: an object slot's surfaces drawn with GL's fixed-function pipeline from
// interleaved vertex records (animation frames blended, bounding-sphere culling, DOT3 bump
// mapping, cel shading with its ramp texture and outline, or the shadow volume while the
// shadow pass is open), and the process-wide cel-shading ramp. Main thread only.
#pragma once

#include <cstdint>

#include "mesh/mesh_model.h"
#include "runtime/grow_array.h"

namespace tdl {

class Lumora3D;

// Intensities 0..255 that scale the colours of the cel ramp texture, the first for the
// least light; empty until the first ramp texture fills in the 16 default bytes. Owned by
// start-up and shutdown (initCelRamp); main thread.
extern GrowArray<uint8_t> celRamp;
// The ramp used while celRamp is empty.
inline constexpr uint8_t DEFAULT_CEL_RAMP[16] = {100, 160, 160, 160, 160, 160, 160, 207,
                                                 255, 255, 255, 255, 255, 255, 255, 255};
// Rows of a ramp texture: one per palette entry, at most this many (palette indexes are
// one byte).
inline constexpr uint32_t CEL_RAMP_ROW_LIMIT = 256;

// Initialise: the ramp emptied, growth step 128, minimum capacity 512. Otherwise its block
// freed, count and capacity 0.
void initCelRamp(bool initialise);
// Length <= 0: the ramp becomes {255}; otherwise a copy of the bytes. Every ramp texture of
// the object slots is deleted, so the next cel draw of each surface rebuilds it.
void setCelRamp(Lumora3D& e, const uint8_t* bytes, int32_t length);
// The surface's ramp texture, built once: a row per palette entry (the smallest power of two
// >= the count, at most 256; one grey row for an empty palette), 64 to 512 columns of the
// entry's colour scaled by the ramp; grey rows for group markers. BGRA upload when `bgra`.
void createCelRampTexture(MeshObjectX& surface, bool bgra);

// Which way a surface was drawn, and how many vertices went to GL.
enum class MeshDrawPath : uint8_t { NONE, CULLED, PLAIN, GENERAL, SHADOW };
struct MeshDrawResult {
    MeshDrawPath path = MeshDrawPath::NONE;
    uint32_t vertices = 0;    // triangle corners drawn (the shadow path: the faces * 3 marked)
    uint8_t outline = 0;      // the cel outline was drawn
    uint32_t shadowQuads = 0; // silhouette quads per pass of the shadow path
};

// Draws one surface at frames frameA / frameB blended by `blend` (with `animate`: the
// frame at frameA + (frameB - frameA) * blend, between its two neighbours; without: frameB
// weighted by blend over frameA). `names`, when given, holds nameCount GL texture names by
// sprite id; otherwise the graphics object's sprite table supplies them. With the shadow
// effect on, only the shadow volume is drawn, and only while the shadow pass is open; a
// surface outside the view still casts it. Only as many
// vertices as the drawn frame, its partner and the draw buffer all hold are read.
MeshDrawResult drawMesh(Lumora3D& e, MeshObjectX& surface, int32_t frameA, int32_t frameB,
                        float blend, bool animate, const uint32_t* names = nullptr,
                        int32_t nameCount = 0);
// Draws object slot `slot` (0..4095; others are ignored): every surface with its own texture
// layers when the slot has per-surface textures, else surface 0 with the caller's textures.
void drawObject(Lumora3D& e, int32_t slot, int32_t frameA, int32_t frameB, float blend,
                bool animate);

// The inverse used to bring the effect light and the camera into a surface's space:
// Gauss-Jordan elimination; with a zero pivot the matrix itself.
void invertForEffects(const float m[16], float out[16]);

} // namespace tdl
