// Building a 3D object vertex by vertex: open a slot, choose frames, set normals, add
// vertices and group markers, then close it (frames checked, palette, normals, triangles
// and bounds built). One object is under construction at a time. Main thread only.
#pragma once

#include "engine3d/engine3d_globals.h"

#include <cstdint>

#include "engine3d/lumora3d.h"

namespace tdl {

// Frames an object can be given while it is built; a larger frame number is ignored.
inline constexpr int32_t MAX_BUILD_FRAMES = 65536;

// Empties the slot (memory kept, textures deleted) and opens it with one empty frame, the
// template normal (0, 0, 1) and a first group of the given type.
void beginObjectBuild(Lumora3D& e, int32_t slot, int32_t groupType);
// Makes frame n the build frame, creating frames up to n; an empty frame n receives a copy
// of frame 0's first node. Nothing for n < 0, n >= MAX_BUILD_FRAMES or when memory runs out.
void selectBuildFrame(Lumora3D& e, int32_t n);
void setBuildNormal(Lumora3D& e, float x, float y, float z);
// Appends a vertex (v stored negated, colour 0xBBGGRR) to the build frame and prints
// "frame count\n" to standard output.
void addBuildVertex(Lumora3D& e, float x, float y, float z, float u, float v, uint32_t colour);
// Appends a group marker: type 0 a triangle list, 2 a fan, anything else a strip.
void beginVertexGroup(Lumora3D& e, int32_t groupType);
// Checks and finishes the object and closes the build. Frame 0 with 2 nodes or fewer drops
// the object; a frame whose node count differs from frame 0's is reported to the debugger
// output and the diagnostic log and leaves the slot out of use.
void endObjectBuild(Lumora3D& e);

} // namespace tdl
