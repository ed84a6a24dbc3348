// Texture backup to a temporary file: the writer of the sprite records and the restore that
// checks each record before it becomes a sprite.
#include "graphics/texture_backup.h"

#include <string>

#include "graphics/image_buffer.h"
#include "graphics/sprite_pixels.h"
#include "graphics/sprite_store.h"
#include "platform/files.h"
#include "runtime/error_log.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"

namespace tdl {

namespace {

// Converts to unsigned before shifting, so a negative value stores its two's-complement bytes,
// lowest first: 0x01020304 becomes 04 03 02 01.
void storeLittleEndian32(uint8_t* p, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The byte count is taken in 64 bits so a 65536 x 65536 image cannot wrap to 0. An empty image
// skips the pixel write and its record is the 12-byte header alone; a 3 x 2 image gives 12 + 24
// bytes.
bool writeRecord(PlatformFile file, int32_t id, const ImageBuffer& image) {
    uint8_t header[TEXTURE_BACKUP_RECORD_HEADER];
    storeLittleEndian32(header, id);
    storeLittleEndian32(header + 4, image.width);
    storeLittleEndian32(header + 8, image.height);
    if (!writeToFile(file, header, sizeof header)) return false;
    const int64_t bytes = int64_t{image.width} * image.height * 4;
    return bytes == 0 || writeToFile(file, image.pixels, bytes);
}

uint8_t writeBackup(OpenGLLumora& g) {
    const std::string name = textureBackupFileName(g);
    appendErrorLog(("move textures from mem to temp file\n   \"" + name + "\"\n").c_str());
    // A memory-file name is refused before anything is deleted. The old file is removed first so
    // that the exclusive create fails on whatever is still at the name, rather than writing
    // through it.
    if (isMemoryFileName(name.c_str())) return 0;
    deleteTextureBackupFile(g);
    PlatformFile file = createFileExclusive(name.c_str());
    if (!file) return 0;
    ImageBuffer image;
    bool written = true;
    // Checking written in the condition stops the loop at the first failed write; ids with no
    // record, or with a width of 0 or below, get no record.
    for (int32_t id = 0; id <= TEXTURE_BACKUP_LAST_ID && written; ++id) {
        const SpriteRecord* sprite = spriteRecordOf(g, id);
        if (sprite == nullptr || sprite->w <= 0) continue;
        // A sprite whose pixels cannot be read gets an empty record, never the pixels left
        // in the image by the sprite before it.
        if (!readSpriteImage(g, id, image)) releaseImageBuffer(image);
        written = writeRecord(file, id, image);
    }
    closeFile(file);
    releaseImageBuffer(image);
    // The closed partial file is deleted and the log gets no done line.
    if (!written) {
        deleteTextureBackupFile(g);
        return 0;
    }
    appendErrorLog("   ...done\n");
    return 1;
}

// Reads the next record's pixels into image when the record is whole and valid; false,
// ending the restore, otherwise.
bool readRecord(FileReader& reader, int32_t maxSide, int32_t& id, ImageBuffer& image) {
    int32_t w = 0, h = 0;
    if (!fileReaderReadInt32(reader, &id) || !fileReaderReadInt32(reader, &w) ||
        !fileReaderReadInt32(reader, &h))
        return false;
    // These checks come before any allocation: id and sides first, then the 64-bit byte count
    // against what is left of the file, which also catches a pixel block that is cut short.
    if (id < 0 || id > TEXTURE_BACKUP_LAST_ID || w < 0 || h < 0 || w > maxSide || h > maxSide)
        return false;
    const int64_t bytes = int64_t{w} * h * 4;
    if (bytes > reader.size - reader.position || !imageSizeAllowed(w, h)) return false;
    if (!resizeImageBuffer(image, w, h)) return false;
    return bytes == 0 || fileReaderRead(reader, image.pixels, bytes);
}

uint8_t restoreBackup(OpenGLLumora& g) {
    appendErrorLog("restoring textures from temp file\n");
    const std::string name = textureBackupFileName(g);
    FileReader reader{};
    if (!fileReaderOpen(reader, name.c_str())) return 0;
    const int32_t maxSide = maxTextureSide();
    ImageBuffer image;
    // At most 65536 records are read, and an empty file reads none.
    for (int32_t n = 0; n <= TEXTURE_BACKUP_LAST_ID && reader.position < reader.size; ++n) {
        int32_t id = 0;
        if (!readRecord(reader, maxSide, id, image)) break;
        createSpriteFromImage(g, id, image, false);
    }
    fileReaderClose(reader);
    // The file is deleted and 1 is returned even when a bad record stopped the loop early.
    deleteTextureBackupFile(g);
    appendErrorLog("   ...done\n");
    releaseImageBuffer(image);
    return 1;
}

} // namespace

uint8_t swapTexturesWithTempFile(OpenGLLumora& g, uint8_t restore) {
    return restore != 0 ? restoreBackup(g) : writeBackup(g);
}

// One static string holds the text, so each call overwrites what the previous call returned.
const char* textureBackupFileName() {
    static std::string name;
    name = graphicsEngine != nullptr ? textureBackupFileName(*graphicsEngine) : std::string();
    return name.c_str();
}

int32_t swapTextures(int32_t flag) {
    if (graphicsEngine == nullptr) return 0;
    return swapTexturesWithTempFile(*graphicsEngine, flag != 0 ? 1 : 0) != 0 ? 1 : 0;
}

} // namespace tdl
