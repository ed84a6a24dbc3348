// Loading world files into object slots. The INI reader and each name lookup release the
// block of the previous archive lookup, so a world file that arrives as a memory-file name
// is copied into a block of our own before anything else is looked up.
#include "mesh/world_file.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

// A stated count: negative counts are 0, larger ones than limit are limit.
int32_t readCount(const IniFile& document, const char* section, int32_t limit) {
    const int32_t n = stringToInt(iniGetValue(document, section, "count", StringValue("0")));
    return n < 0 ? 0 : (n > limit ? limit : n);
}

// The values of a section's numbered keys for i = 1 .. count: key i and, with layers, the
// keys i + "ta" and i + "tb" (letters in either case); each the value of the first pair of
// that key in the first section of that name, as iniGetValue finds it, and null where the
// key is absent (it reads as "0"). Made in one pass over the section, so that the entries
// cost time in step with the file, not with the counts it states.
struct NumberedKeys {
    std::vector<const StringValue*> names, firstLayers, secondLayers; // indexed by i
};

NumberedKeys findNumberedKeys(const IniFile& document, const char* section, int32_t count,
                              bool layers) {
    NumberedKeys keys;
    const size_t entries = static_cast<size_t>(count) + 1;
    keys.names.assign(entries, nullptr);
    if (layers) {
        keys.firstLayers.assign(entries, nullptr);
        keys.secondLayers.assign(entries, nullptr);
    }
    const IniSection* found = iniFindSection(document, section);
    for (uint32_t k = 0; found != nullptr && k < found->pairs.count; ++k) {
        // The decimal text of a number from 1 to count: no sign, no leading zero.
        const char* p = found->pairs[k].key.buf;
        if (*p < '1' || *p > '9') continue;
        int64_t i = 0;
        while (*p >= '0' && *p <= '9' && i <= count)
            i = i * 10 + (*p++ - '0');
        if (i > count) continue;
        // A layer key's two letters are read only up to the text's end.
        const bool layerKey = layers && (p[0] | 0x20) == 't' && p[1] != 0 && p[2] == 0;
        std::vector<const StringValue*>* target = nullptr;
        if (*p == 0)
            target = &keys.names;
        else if (layerKey && (p[1] | 0x20) == 'a')
            target = &keys.firstLayers;
        else if (layerKey && (p[1] | 0x20) == 'b')
            target = &keys.secondLayers;
        if (target != nullptr && (*target)[static_cast<size_t>(i)] == nullptr)
            (*target)[static_cast<size_t>(i)] = &found->pairs[k].value;
    }
    return keys;
}

// The entry's file name: its value, or "0" for an absent key.
const char* entryName(const std::vector<const StringValue*>& names, int32_t i) {
    const StringValue* name = names[static_cast<size_t>(i)];
    return name != nullptr ? name->buf : "0";
}

int32_t entryNumber(const std::vector<const StringValue*>& values, int32_t i) {
    const StringValue* value = values[static_cast<size_t>(i)];
    return value != nullptr ? stringToInt(*value) : 0;
}

// The name resolved next to the world file or in the archive into resolved
// (ARCHIVE_PATH_SIZE bytes); false when the path would be too long.
bool resolveEntry(const char* name, const std::string& folder, char* resolved) {
    const std::string full = folder + name;
    resolved[0] = 0;
    if (full.size() > static_cast<size_t>(WORLD_MAX_PATH)) return false;
    resolveThroughArchive(mediaArchiveSlot, full.c_str(), resolved, true);
    return true;
}

// Texture numbers count from 1 in the file; 0, missing and negative values stay as they are.
int32_t layerIndex(int32_t value) {
    return value >= 1 ? value - 1 : value;
}

// The GL texture of the image file name names (0 when no reader takes it).
uint32_t loadTexture(const char* name, const std::string& folder, int32_t transparentColour) {
    char resolved[ARCHIVE_PATH_SIZE];
    if (!resolveEntry(name, folder, resolved)) return 0;
    ImageBuffer image;
    if (!loadKeyedImageFile(image, resolved, transparentColour)) return 0;
    SpriteRecord record{};
    const bool uploaded = uploadImageTexture(image, 0, 0, 0, 0, record, nullptr, false, false);
    releaseImageBuffer(image);
    return uploaded ? record.tex : 0;
}

// Each file name is read and uploaded once: entries that name the same file (every absent
// key names "0") share its texture, which draws as a texture of their own would.
void loadTextures(const IniFile& document, const std::string& folder, ObjectSlot& slot,
                  int32_t transparentColour) {
    const int32_t n = readCount(document, "textures", WORLD_MAX_TEXTURES);
    if (!reserveIntArray(slot.textureNames, n)) return;
    for (int32_t i = 0; i < n; ++i)
        slot.textureNames[static_cast<uint32_t>(i)] = 0;
    slot.textureNames.count = static_cast<uint32_t>(n);
    const NumberedKeys keys = findNumberedKeys(document, "textures", n, false);
    std::unordered_map<std::string_view, uint32_t> textures;
    for (int32_t i = 1; i <= n; ++i) {
        const char* name = entryName(keys.names, i);
        const auto [known, added] = textures.try_emplace(name, 0);
        if (added) known->second = loadTexture(name, folder, transparentColour);
        slot.textureNames[static_cast<uint32_t>(i - 1)] = known->second;
    }
}

// A file name that no object reader took is not tried again: its later surfaces are left
// as the reader left the first, empty.
void loadObjects(const IniFile& document, const std::string& folder, ObjectSlot& slot) {
    const int32_t n = readCount(document, "objects", WORLD_MAX_OBJECTS);
    if (!resizeMeshArray(slot.surfaces, n)) return;
    const NumberedKeys keys = findNumberedKeys(document, "objects", n, true);
    std::unordered_set<std::string_view> unreadable;
    char resolved[ARCHIVE_PATH_SIZE];
    for (int32_t i = 1; i <= n; ++i) {
        MeshObjectX& surface = slot.surfaces[static_cast<uint32_t>(i - 1)];
        const char* name = entryName(keys.names, i);
        if (unreadable.count(name) != 0 || !resolveEntry(name, folder, resolved) ||
            !loadVxmObject(surface, resolved)) {
            clearMeshObject(surface, true);
            unreadable.insert(name);
        }
        surface.textureLayer0 = layerIndex(entryNumber(keys.firstLayers, i));
        surface.textureLayer1 = layerIndex(entryNumber(keys.secondLayers, i));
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
