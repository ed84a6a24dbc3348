// Loading and saving object slots. A slot is emptied before anything is read, so a failed
// load never leaves the previous object (or its textures) behind.
#include "engine3d/object_files.h"

#include <cstring>
#include <string>

#include "engine3d/lumora3d.h"
#include "mesh/surface_ops.h"
#include "mesh/triangle_lists.h"
#include "mesh/vxm_file.h"
#include "mesh/world_file.h"
#include "runtime/file_reader.h"

namespace tdl {

namespace {

bool usablePath(const char* path) {
    return path != nullptr && path[0] != 0 &&
           std::char_traits<char>::length(path) <= static_cast<size_t>(OBJECT_FILE_MAX_PATH);
}

// True when the file's first four bytes are the world-file prefix; false, with opened false,
// when nothing opens.
bool startsAsWorldFile(const char* path, bool& opened) {
    FileReader reader{};
    opened = fileReaderOpen(reader, path);
    if (!opened) return false;
    char head[4] = {};
    int64_t copied = 0;
    const bool read = fileReaderRead(reader, head, 4, &copied) && copied == 4;
    fileReaderClose(reader);
    return read && std::memcmp(head, WORLD_FILE_PREFIX, 4) == 0;
}

} // namespace

bool loadObject(Lumora3D& e, const char* path, int32_t slotNumber) {
    ObjectSlot* slot = objectSlotAt(e, slotNumber);
    if (!slot) return false;
    resetObjectSlot(*slot, true);
    if (!usablePath(path)) return false;
    bool opened = false;
    if (startsAsWorldFile(path, opened)) {
        const int32_t key = static_cast<int32_t>(e.graphics ? e.graphics->transparentColour
                                                            : DEFAULT_TRANSPARENT_COLOUR);
        return loadWorldFile(path, *slot, key) != 0;
    }
    if (!opened || !resizeMeshArray(slot->surfaces, 1)) return false;
    MeshObjectX& surface = slot->surfaces[0];
    if (!loadVxmObject(surface, path) || surface.frames.count == 0 ||
        surface.frames[0].nodes.count == 0) {
        resetObjectSlot(*slot, true);
        return false;
    }
    slot->used = 1;
    slot->perSurfaceTextures = 0;
    buildTriangles(surface);
    computeFrameBounds(surface);
    return true;
}

int32_t saveObject(Lumora3D& e, const char* path, int32_t slotNumber) {
    ObjectSlot* slot = objectSlotAt(e, slotNumber);
    if (!slot || slot->surfaces.count == 0 || !usablePath(path)) return 1;
    saveVxmObject(slot->surfaces[0], path);
    return 1;
}

} // namespace tdl
