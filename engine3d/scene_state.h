// Fixed-function state of a 3D scene: the eight GL lights and the engine's lighting effects
// (switched by negative light numbers), a light at the camera, fog, face culling and the
// depth test. Every capability goes through the shared render-state cache. Main thread only.
#pragma once

#include <cstdint>

namespace tdl {

class Lumora3D;

inline constexpr int GL_LIGHT_COUNT = 8;
// Debug marks of a light: its position and, for a spot light, its direction.
inline constexpr int32_t LIGHT_MARK_COLOUR = 8440063; // red 255, green 200, blue 128
inline constexpr float LIGHT_MARK_SIZE = 40.0f;
inline constexpr int32_t SPOT_MARK_COLOUR = 7121633; // red 225, green 170, blue 108
inline constexpr float SPOT_MARK_WIDTH = 3.0f;
inline constexpr float SPOT_MARK_LENGTH = 500.0f;

// n >= 0: GL light n & 7 by its cutoff in degrees: exactly 0 (or NaN) switches it off; 180
// is a directional light shining along the direction; above 90 a point light at the
// position; 90 or below a spot light, its cone clamped to 0..90. Position and direction both
// zero is the default light shining along -z. Positions and directions are in the space of
// the current model-view matrix, which is left as it was. Debug non-zero draws the marks.
// n < 0: the lighting effect (-1 bump, -3 stencil shadows, any other cel shading), on when
// |cutoff| >= 0.00001, with the colour and the position as the effect's; the shadow effect
// opens or closes the shadow pass.
void setLight(Lumora3D& e, int32_t n, int32_t colour, float px, float py, float pz, float dx,
              float dy, float dz, float cutoff, int32_t debug);
// A directional light from the camera position towards the origin.
void setCameraLight(Lumora3D& e, int32_t n, int32_t colour);
// Colour -1 switches fog off. Exponential non-zero: GL_EXP with density a (below 0 taken as
// 0); otherwise linear from a to b, both 0 meaning the clipping distances of the last 3D
// frame start. The fog colour's alpha is 0.
void setFog(Lumora3D& e, int32_t colour, int32_t exponential, float a, float b);
// 0 culling off; 1 clockwise front faces; -1 counter-clockwise front faces; any other value
// only records the mode. The culled side stays GL's cull-face setting.
void setCullMode(Lumora3D& e, int32_t mode);
// Non-zero: depth test on, and GL_LESS sent on every call; zero: off.
void setDepthTest(Lumora3D& e, uint8_t on);

} // namespace tdl
