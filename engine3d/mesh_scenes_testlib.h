// Test support for the mesh renderer and the shadows: surfaces made from plain triangle
// corners (one frame each), the closed cube wound clockwise as seen from outside, a square,
// and whole-picture read-back of the pixel view.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh_model.h"

namespace tdl::testing {

// Appends a frame whose nodes are the corners (a plain triangle list) in one colour, and
// brings the palette, the triangle lists and the draw buffer up to date. The frame's bounding
// sphere: centre at the origin, radius `radius`.
void addCornerFrame(MeshObjectX& surface, const std::vector<Vec3>& corners, uint32_t colour,
                    float radius = 2.0f);
// The 12 triangles of the cube with corners (+-h, +-h, +-h) moved by `centre`, each wound
// clockwise as seen from outside (so (P - Q) x (R - Q) points outwards).
std::vector<Vec3> cubeCorners(float h, Vec3 centre = {0, 0, 0});
// Two triangles of the rectangle x0..x1, y0..y1 at height z, clockwise as seen from +z.
std::vector<Vec3> rectangleCorners(float x0, float y0, float x1, float y1, float z = 0);
// The pixel view's colours, row by row from the bottom, RGBA.
std::vector<uint8_t> readPixelView();

} // namespace tdl::testing
