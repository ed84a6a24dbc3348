// Triangle lists of a surface: its node groups (lists, strips and fans) turned into plain
// triangles per frame with the draw buffer refreshed, and the welded edge links between
// neighbouring faces of frame 0 that the stencil shadows walk to find silhouettes.
#pragma once

#include "mesh/mesh_model.h"

namespace tdl {

// Corners whose positions differ by less than this on every axis are one point when edges
// are linked.
inline constexpr float EDGE_WELD_DISTANCE = 0.00001f;

// Rebuilds every frame's triangleVertices from its nodes (three whole vertex copies per
// triangle, in drawing order), then the draw buffer as a copy of frame 0's list and
// hasVertexColours from the palette. A surface without frames is left unchanged. The
// palette must be current: a node's palette colour says whether it starts a group. A node
// whose palette index lies beyond the palette counts as a vertex.
// Also what MeshObjectX::buildTriangles does.
void buildTriangles(MeshObjectX& surface);

// Builds the edge links from frame 0 when the surface has frames and no edge links yet;
// otherwise does nothing (the links stay until the surface is cleared). Edge 3f + k runs from
// corner k to corner (k + 1) mod 3 of face f and names the face across it, or -1. When
// several later faces share an edge, the earlier face's edge names the last of them.
void buildEdgeLinks(MeshObjectX& surface);

} // namespace tdl
