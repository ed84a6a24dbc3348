// Loading world files into object slots. The INI reader and each name lookup release the
// block of the previous archive lookup, so a world file that arrives as a memory-file name
// is copied into a block of our own before anything else is looked up.
#include "mesh/world_file.h"

#include <string>

#include "graphics/graphics_records.h"
#include "graphics/image_buffer.h"
#include "graphics/sprite_store.h"
#include "mesh/surface_ops.h"
#include "mesh/triangle_lists.h"
#include "mesh/vxm_file.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"
#include "runtime/number_text.h"
#include "storage/ini_document.h"
#include "storage/packed_archive.h"

namespace tdl {

namespace {

// A private copy of a memory-file block, registered under a name of its own for as long as
// the copy lives.
struct BlockCopy {
    GrowArray<uint8_t> bytes{1, 1};
    char name[MEMORY_FILE_NAME_CAPACITY] = {};

    bool copyFrom(const char* memoryName) {
        FileReader reader{};
        if (!fileReaderOpen(reader, memoryName)) return false;
        const int64_t size = fileReaderSize(reader);
        int64_t copied = 0;
        // One spare byte, so that even an empty block has an address of its own.
        const bool read =
            size >= 0 && size < int64_t{UINT32_MAX} &&
            bytes.reserveExactly(static_cast<uint32_t>(size) + 1) &&
            (size == 0 || (fileReaderRead(reader, bytes.data, size, &copied) && copied == size));
        fileReaderClose(reader);
        if (!read) return false;
        bytes.count = static_cast<uint32_t>(size);
        registerMemoryBlock(bytes.data, bytes.count);
        return makeMemoryFileName(name, sizeof name, bytes.data, bytes.count);
    }
    ~BlockCopy() {
        if (bytes.data) releaseMemoryBlock(bytes.data);
    }
};

// The folder part of path: up to and with its last '/' or '\'; empty when it has neither.
std::string folderOf(const char* path) {
    const std::string p(path);
    const size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
}

int32_t readInt(const IniFile& document, const char* section, const std::string& key) {
    return stringToInt(iniGetValue(document, section, key.c_str(), StringValue("0")));
}

// A stated count: negative counts are 0, larger ones than limit are limit.
int32_t readCount(const IniFile& document, const char* section, int32_t limit) {
    const int32_t n = readInt(document, section, "count");
    return n < 0 ? 0 : (n > limit ? limit : n);
}

// The name of entry key resolved next to the world file or in the archive into resolved
// (ARCHIVE_PATH_SIZE bytes); false when the path would be too long.
bool resolveEntry(const IniFile& document, const char* section, int32_t key,
                  const std::string& folder, char* resolved) {
    const StringValue name =
        iniGetValue(document, section, std::to_string(key).c_str(), StringValue("0"));
    const std::string full = folder + name.buf;
    resolved[0] = 0;
    if (full.size() > static_cast<size_t>(WORLD_MAX_PATH)) return false;
    resolveThroughArchive(mediaArchiveSlot, full.c_str(), resolved, true);
    return true;
}

// Texture numbers count from 1 in the file; 0, missing and negative values stay as they are.
int32_t layerIndex(int32_t value) {
    return value >= 1 ? value - 1 : value;
}

void loadTextures(const IniFile& document, const std::string& folder, ObjectSlot& slot,
                  int32_t transparentColour) {
    const int32_t n = readCount(document, "textures", WORLD_MAX_TEXTURES);
    if (!reserveIntArray(slot.textureNames, n)) return;
    for (int32_t i = 0; i < n; ++i)
        slot.textureNames[static_cast<uint32_t>(i)] = 0;
    slot.textureNames.count = static_cast<uint32_t>(n);
    char resolved[ARCHIVE_PATH_SIZE];
    for (int32_t i = 1; i <= n; ++i) {
        if (!resolveEntry(document, "textures", i, folder, resolved)) continue;
        ImageBuffer image;
        if (!loadKeyedImageFile(image, resolved, transparentColour)) continue;
        SpriteRecord record{};
        if (uploadImageTexture(image, 0, 0, 0, 0, record, nullptr, false, false))
            slot.textureNames[static_cast<uint32_t>(i - 1)] = record.tex;
        releaseImageBuffer(image);
    }
}

void loadObjects(const IniFile& document, const std::string& folder, ObjectSlot& slot) {
    const int32_t n = readCount(document, "objects", WORLD_MAX_OBJECTS);
    if (!resizeMeshArray(slot.surfaces, n)) return;
    char resolved[ARCHIVE_PATH_SIZE];
    for (int32_t i = 1; i <= n; ++i) {
        MeshObjectX& surface = slot.surfaces[static_cast<uint32_t>(i - 1)];
        if (resolveEntry(document, "objects", i, folder, resolved))
            loadVxmObject(surface, resolved);
        else
            clearMeshObject(surface, true);
        surface.textureLayer0 = layerIndex(readInt(document, "objects", std::to_string(i) + "ta"));
        surface.textureLayer1 = layerIndex(readInt(document, "objects", std::to_string(i) + "tb"));
        buildTriangles(surface);
        computeFrameBounds(surface);
    }
}

} // namespace

int32_t loadWorldFile(const char* path, ObjectSlot& slot, int32_t transparentColour) {
    slot.used = 1;
    slot.perSurfaceTextures = 1;
    if (path == nullptr || std::char_traits<char>::length(path) > WORLD_MAX_PATH) return 1;
    IniFile document;
    std::string folder;
    if (isMemoryFileName(path)) {
        // An archive entry: its names are archive entries too, found by name alone.
        BlockCopy copy;
        if (copy.copyFrom(path)) iniLoad(document, StringValue(copy.name));
    } else {
        iniLoad(document, StringValue(path));
        folder = folderOf(path);
    }
    loadTextures(document, folder, slot, transparentColour);
    loadObjects(document, folder, slot);
    iniClear(document);
    return 1;
}

uint32_t slotLayerTexture(const ObjectSlot& slot, int32_t layer) {
    if (layer < 0 || static_cast<uint32_t>(layer) >= slot.textureNames.count) return 0;
    return slot.textureNames[static_cast<uint32_t>(layer)];
}

} // namespace tdl
