// Whole-surface operations of 3D objects: bounding spheres per frame, scaling every frame,
// and cutting a slot down to its first triangle.
#pragma once

#include "mesh/mesh_model.h"

namespace tdl {

// Squared lengths at or below this count as zero (radius, scale normalisation).
inline constexpr float SURFACE_EPSILON_SQUARED = 1e-7f;

// Every frame: centre := mean of its triangle-vertex positions, radius := largest distance
// from the centre to one of them (a squared distance of 1e-7 or less counts as 0). A frame
// without triangle vertices gets centre (0, 0, 0) and radius 0.
void computeFrameBounds(MeshObjectX& surface);

// Every frame: triangle-vertex positions, normals, tangents and bitangents multiplied by
// (sx, sy, sz); node positions by (sx, sy, sz), node normals, tangents and bitangents by
// (sx, sy, sz) / |(sx, sy, sz)|; then the bounds. The static buffer object, which holds
// the unscaled frame 0, is deleted so the next draw rebuilds it from the scaled frame.
void scaleMesh(MeshObjectX& surface, float sx, float sy, float sz);

// Every surface of the slot: palette, edge links and lit faces freed; the sole remaining
// frame is a copy of frame 0 with its first 3 nodes and its first 3 triangle vertices, and
// the draw buffer holds those 3 vertices. Buffer objects, ramp texture, normal flags and
// texture layers stay as they were.
void reduceObjectToTriangle(ObjectSlot& slot);

} // namespace tdl
