// VXM, the engine's binary file for one mesh: animation frames of nodes (positions,
// quantised normals, palette indices), the colour palette and one set of texture coordinates
// shared by all frames. Versions 1.02 to 2.0 are read; 2.0 is written.
#pragma once

#include <cstdint>

#include "mesh/mesh_model.h"

namespace tdl {

// First four bytes of every VXM file (17 B3 C6 00).
inline constexpr uint32_t VXM_MAGIC = 0x00C6B317u;
// The version written, and the oldest one read.
inline constexpr double VXM_VERSION = 2.0;
inline constexpr double VXM_OLDEST_VERSION = 1.02;
// Bytes of the header: magic, f64 version, frame, colour and texture-coordinate counts.
inline constexpr int64_t VXM_HEADER_SIZE = 24;

// The unit vectors a node's one-byte normal index selects, in their published order.
inline constexpr int VXM_NORMAL_COUNT = 162;
extern const float VXM_NORMAL_TABLE[VXM_NORMAL_COUNT][3];

// Fills mesh from the file at path (a file, or a memory-file name). The mesh is emptied
// first in every case. True when the file was read. False, with the mesh left empty, when
// nothing opens (nothing logged) and, with the failure lines logged ("# read error" and the
// path; a version outside 1.02..2.0 first logs its own line), when the file has a version
// out of range or is damaged: a negative count, counts that need more bytes than the file
// has left, a normal index of 162 or more, or a palette index beyond the palette. Nodes past
// the file's texture-coordinate pairs get u = v = 0. A file that does not begin with
// VXM_MAGIC is read as VXMA text (mesh/vxma_file.h), with the same failure lines when the
// text reader refuses it. Triangles, the draw buffer and bounds are left to the caller;
// normalsValid becomes 1 (text files without normals get computed ones).
bool loadVxmObject(MeshObject& mesh, const char* path);

// Writes mesh as a version 2.0 file at path, replacing a file or empty folder of that name.
// 1 when the file was written; 0 for a mesh without frames or a memory-file name (nothing is
// touched), when the file cannot be created, or when a write fails. A mesh with a node whose
// palette index the palette does not hold (a palette never built) is a file loadVxmObject
// would refuse: 0, nothing touched, and two lines logged ("Cannot write .vxm: ..." and the
// path). The texture coordinates are frame 0's; each node's normal is stored as
// quantiseVxmNormal of it.
int32_t saveVxmObject(const MeshObject& mesh, const char* path);

// The table index for a normal: the normal is scaled to unit length (normalizeVector), then
// the entry t with the smallest |n . (n - t)| wins, the later entry among equals, except that
// the first entry at exactly 0 ends the search. A zero normal gives 0.
uint8_t quantiseVxmNormal(const Vec3& normal);

} // namespace tdl
