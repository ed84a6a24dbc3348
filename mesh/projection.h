// World-to-window projection and window-to-world unprojection with a projection matrix, a
// view matrix and a viewport. Matrices are 16 f32 in GL column order (row r, column c at
// c * 4 + r) applied to column vectors; a viewport is {x, y, width, height} in window pixels.
// All arithmetic is f32.
#pragma once

#include <cstdint>

namespace tdl {

// Where the world point (x, y, z) lands: window x from the viewport's left edge, window y
// counted downwards (flipped with the viewport's height), depth 0 (near) to 1 (far). False,
// leaving the outputs untouched, when the point's clip w is 0.
bool projectToScreen(float x, float y, float z, float& sx, float& sy, float& sz,
                     const int32_t viewport[4], const float projection[16], const float view[16]);

// The world point at window position (sx, sy) and depth sz, with sy counted upwards from the
// viewport's bottom edge. A singular projection * view is replaced by the identity. False,
// leaving the outputs untouched, when the unprojected w is 0.
bool unprojectFromScreen(float sx, float sy, float sz, float& x, float& y, float& z,
                         const int32_t viewport[4], const float projection[16],
                         const float view[16]);

} // namespace tdl
