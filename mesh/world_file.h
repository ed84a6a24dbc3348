// World files: an INI text (its first line starts ";VXW") listing texture images and object
// files relative to its own folder; loading one fills an object slot with a surface per
// object and the textures the surfaces select through their two texture layers.
#pragma once

#include <cstdint>

#include "mesh/mesh_model.h"

namespace tdl {

// The first four bytes of every world file.
inline constexpr char WORLD_FILE_PREFIX[] = ";VXW";
// Limits on the counts a world file states; a larger count loads this many.
inline constexpr int32_t WORLD_MAX_TEXTURES = 65536;
inline constexpr int32_t WORLD_MAX_OBJECTS = 4096;
// Longest path of the world file or of a file it names (folder and name together).
inline constexpr int32_t WORLD_MAX_PATH = 1023;

// Reads the world file at path (a file or a memory-file name) into slot, which is expected
// empty. The slot is marked used with per-surface textures whatever follows. Texture i
// ([textures] key i, 1 .. count) is read as BMP or PNG with transparentColour as the key
// (0xBBGGRR), else as JPEG, and uploaded into textureNames[i - 1] (0 when no reader takes
// it); textures of the same file name (every absent key names "0") are read once and share
// one GL texture. Object i ([objects] key i) is read into surfaces[i - 1] with its layers
// from the keys "ita" and "itb" (a value v >= 1 stored as v - 1, others as they are) and
// gets its triangles and bounds; a file name that could not be read is not tried again.
// So the work grows with the file, not with the counts it states. Names are found next to
// the world file, else in the packed archive; a world file that is itself a memory-file
// name (an archive entry) is copied first and its names are looked up by name alone. Paths
// over WORLD_MAX_PATH characters are not read. Always 1.
int32_t loadWorldFile(const char* path, ObjectSlot& slot, int32_t transparentColour);

// The GL texture a surface's layer index selects in its slot: 0 (no texture) for an index
// outside textureNames, as world files may name textures they do not list.
uint32_t slotLayerTexture(const ObjectSlot& slot, int32_t layer);

} // namespace tdl
