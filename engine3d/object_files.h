// Loading an object slot from a file (a world file becomes a multi-surface object with its
// own textures, anything else one surface from a VXM or VXMA file) and saving a slot's
// first surface as a VXM file. Main thread only (GL).
#pragma once

#include <cstdint>

#include "engine3d/lumora3d.h"

namespace tdl {

// Longest path the loader and the saver take.
inline constexpr int32_t OBJECT_FILE_MAX_PATH = 1023;

// Empties slot (surfaces freed, GL textures deleted), then fills it from path (a file or a
// memory-file name): a file whose first four bytes are ";VXW" goes to the world loader with
// the graphics object's transparent colour; any other file is read as one surface that gets
// its triangles and bounds. True when the slot holds a loaded object afterwards. False,
// with the slot left empty, for an empty, too long or unopenable path, a file the object
// reader refuses and an object without nodes in frame 0. A slot outside the table is false.
bool loadObject(Lumora3D& e, const char* path, int32_t slot);

// Writes surface 0 of slot as a VXM 2.0 file at path; a slot without surfaces, a memory-file
// name or a too long path writes nothing, and so does a surface the VXM reader would refuse
// (saveVxmObject). Always 1: failures go to the diagnostic log only.
int32_t saveObject(Lumora3D& e, const char* path, int32_t slot);

} // namespace tdl
