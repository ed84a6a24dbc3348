// Whole-surface derivations over the authored nodes of a mesh: smooth vertex normals,
// tangents and bitangents from the triangles the node groups describe, and the palette of
// distinct colour words with each node's palette index.
#pragma once

#include "mesh/mesh_model.h"

namespace tdl {

// Computes the node normals (when doNormals and not yet current) and tangents with
// bitangents (when doTangents and not yet current) of every frame, then calls the mesh's
// buildTriangles so the triangle lists carry the new vectors. Corners share one accumulated
// normal by node index, or with smoothByPosition by a key made from their position. Does
// nothing (and builds nothing) when nothing is left to compute.
void computeMeshNormals(MeshObject& mesh, bool doNormals, bool smoothByPosition, bool doTangents);

// Collects the distinct colour words of all nodes (markers included) into the palette in
// order of first appearance and gives every node its palette index. The one-byte index
// reaches 256 entries: when the nodes hold more distinct words, the markers still get
// entries of their own, real colours fill the other entries in order of appearance, and each
// further colour takes the index of the palette colour nearest to it.
void rebuildMeshPalette(MeshObject& mesh);

} // namespace tdl
