// Archive lookup through a slot: release of the previous result, the existing-file test,
// the carrier's magic and directory, unpacking the matching entry into a memory-file block
// or a temporary file; slot reset, creation and teardown, and the string form used by the
// load commands.
#include "storage/packed_archive.h"

#include "platform/files.h"
#include "storage/compression.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace tdl {

ArchiveSlot* mediaArchiveSlot = nullptr;
ArchiveSlot* movieArchiveSlot = nullptr;

namespace {

// Bytes at the carrier's end taken by the magic and the directory offset.
constexpr int64_t ARCHIVE_TRAILER_SIZE = 7;

// Forgets the block or file handed out by the slot's last lookup: the block leaves the
// memory-file registry before it is freed, so its name opens nothing from here on.
void releaseHandedOut(ArchiveSlot& slot) {
    if (slot.lastMemBlock != nullptr) {
        releaseMemoryBlock(slot.lastMemBlock);
        std::free(slot.lastMemBlock);
        slot.lastMemBlock = nullptr;
    }
    if (slot.lastTempFile[0] != 0) {
        removeFileOrEmptyFolder(slot.lastTempFile);
        slot.lastTempFile[0] = 0;
    }
}

void freeList(ArchiveSlot& slot) {
    while (slot.list != nullptr) {
        ArchiveListNode* next = slot.list->next;
        delete slot.list;
        slot.list = next;
    }
}

// Moves the reader to offset; false outside [0, size].
bool seekReader(FileReader& reader, int64_t offset) {
    if (offset < 0 || offset > reader.size) return false;
    reader.position = offset;
    return !reader.file || seekFile(reader.file, offset);
}

// Reads exactly n bytes; a block that ends first (which the reader reports as a success
// with fewer bytes) fails here too, so file and memory carriers end the directory alike.
bool readExactly(FileReader& reader, void* destination, int64_t n) {
    int64_t copied = 0;
    return fileReaderRead(reader, destination, n, &copied) && copied == n;
}

bool readInt32(FileReader& reader, int32_t& value) {
    uint8_t bytes[4];
    if (!readExactly(reader, bytes, 4)) return false;
    value = static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                 uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
    return true;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool equalIgnoringAsciiCase(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
    return *a == *b;
}

// The characters after the last '/' or '\' (the whole name when it has none).
const char* baseNameOf(const char* name) {
    const char* base = name;
    for (const char* p = name; *p != 0; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

struct ArchiveEntry {
    char name[ARCHIVE_ENTRY_NAME_SIZE];
    int32_t offset;     // as stored
    int32_t packedSize; // as stored
    int64_t start;      // offset in the carrier
};

enum class DirectorySearch {
    Found,
    NotFound,   // no entry of that name, or a directory that cannot be read
    ReadFailed, // the magic or the directory offset could not be read
    NoArchive,  // the carrier is too short or lacks the magic
};

// Magic, directory offset and the directory, up to the first entry named baseName.
DirectorySearch findEntry(FileReader& carrier, const char* baseName, ArchiveEntry& entry) {
    const int64_t size = carrier.size;
    if (size < ARCHIVE_TRAILER_SIZE) return DirectorySearch::NoArchive;
    char magic[3];
    if (!seekReader(carrier, size - ARCHIVE_TRAILER_SIZE) || !readExactly(carrier, magic, 3))
        return DirectorySearch::ReadFailed;
    if (std::memcmp(magic, ARCHIVE_MAGIC, 3) != 0) return DirectorySearch::NoArchive;
    int32_t directory = 0;
    if (!readInt32(carrier, directory)) return DirectorySearch::ReadFailed;
    const bool fromEnd = directory < 0;
    if (!seekReader(carrier, fromEnd ? size + directory : int64_t{directory}))
        return DirectorySearch::NotFound;
    for (;;) {
        uint8_t nameLength = 0;
        if (!readExactly(carrier, &nameLength, 1) || nameLength == 0) break;
        if (!readExactly(carrier, entry.name, nameLength)) break;
        entry.name[nameLength] = 0;
        if (!readInt32(carrier, entry.offset) || !readInt32(carrier, entry.packedSize)) break;
        if (!equalIgnoringAsciiCase(entry.name, baseName)) continue;
        entry.start = fromEnd ? size + entry.offset : int64_t{entry.offset};
        return DirectorySearch::Found;
    }
    return DirectorySearch::NotFound;
}

// The entry's packed bytes unpacked into a block the caller owns (never null, at least one
// byte, length in unpackedLength). An entry whose stored range lies outside the carrier or
// whose data cannot be read is damaged and unpacks to nothing, as a damaged stream does.
uint8_t* unpackEntry(FileReader& carrier, const ArchiveEntry& entry, int32_t& unpackedLength) {
    unpackedLength = 0;
    uint8_t* packed = nullptr;
    const int64_t packedSize = entry.packedSize;
    bool inside = packedSize >= 0 && entry.start >= 0 && entry.start <= carrier.size &&
                  packedSize <= carrier.size - entry.start;
    if (inside && seekReader(carrier, entry.start)) {
        packed =
            static_cast<uint8_t*>(std::calloc(static_cast<size_t>((packedSize + 4) / 4 * 4), 1));
        if (packed != nullptr && !readExactly(carrier, packed, packedSize)) {
            std::free(packed);
            packed = nullptr;
        }
    }
    fileReaderClose(carrier);

    CompressedBuffer codec{};
    codec.hashTable = std::calloc(COMPRESSED_HASH_AREA_SIZE, 1);
    codec.mode = COMPRESSED_MODE_LZO;
    if (packed != nullptr) {
        // The result is not used: a damaged stream leaves an empty output behind.
        compressedBufferDecompress(codec, packed, entry.packedSize);
        std::free(packed);
    }
    uint8_t* unpacked = codec.output;
    unpackedLength = codec.outputLength;
    codec.output = nullptr;
    codec.outputLength = 0;
    std::free(codec.hashTable);
    if (unpacked == nullptr) {
        unpacked = static_cast<uint8_t*>(std::malloc(1));
        unpackedLength = 0;
    }
    return unpacked;
}

char letterFor(int32_t value) {
    return static_cast<char>('A' + (static_cast<uint32_t>(value) & 0xFF) % 26);
}

// The temporary folder, "hmp", the letters of the entry's offset and packed size, the entry
// name. False when the result would not fit a path or would leave the temporary folder.
bool temporaryNameFor(const ArchiveEntry& entry, std::string& path) {
    path = temporaryFolderPath();
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || path.back() != '/') path += '/';
    // The entry name equals a base name, so it holds no separator; checked again because the
    // name decides where a file is created.
    if (std::strpbrk(entry.name, "/\\") != nullptr) return false;
    path += ARCHIVE_TEMP_PREFIX;
    path += letterFor(entry.offset);
    path += letterFor(entry.packedSize);
    path += entry.name;
    return path.size() <= static_cast<size_t>(MAX_PATH_LENGTH) && !isMemoryFileName(path.c_str());
}

// Writes the unpacked bytes to a new temporary file; true when all of them are there.
bool extractToTemporaryFile(const std::string& path, const uint8_t* data, int32_t length) {
    removeFileOrEmptyFolder(path.c_str());
    PlatformFile file = createFileExclusive(path.c_str());
    if (!file) return false;
    bool written = length == 0 || writeToFile(file, data, length);
    closeFile(file);
    if (!written) removeFileOrEmptyFolder(path.c_str());
    return written;
}

} // namespace

int32_t resolveThroughArchive(ArchiveSlot* slot, const char* name, char* destination,
                              bool wantMemory) {
    if (slot != nullptr) releaseHandedOut(*slot);
    destination[0] = 0;
    if (name == nullptr || name[0] == 0) return 0;
    const size_t nameLength = std::strlen(name);
    if (nameLength > static_cast<size_t>(MAX_PATH_LENGTH)) return 0;
    std::memcpy(destination, name, nameLength + 1);
    if (isMemoryFileName(name) || isExistingFile(name)) return 1;
    if (slot == nullptr || slot->enabled == 0) return 0;

    FileReader carrier{};
    if (slot->archivePath[0] == 0 || !fileReaderOpen(carrier, slot->archivePath)) {
        slot->enabled = 0;
        return 0;
    }
    ArchiveEntry entry{};
    switch (findEntry(carrier, baseNameOf(name), entry)) {
    case DirectorySearch::Found:
        break;
    case DirectorySearch::NoArchive:
        fileReaderClose(carrier);
        slot->enabled = 0;
        return 0;
    case DirectorySearch::NotFound:
    case DirectorySearch::ReadFailed:
        fileReaderClose(carrier);
        destination[0] = 0;
        return 0;
    }

    int32_t length = 0;
    uint8_t* unpacked = unpackEntry(carrier, entry, length);
    if (wantMemory) {
        registerMemoryBlock(unpacked, static_cast<uint64_t>(length));
        slot->lastMemBlock = unpacked;
        makeMemoryFileName(destination, ARCHIVE_PATH_SIZE, unpacked, static_cast<uint64_t>(length));
        return 1;
    }
    std::string path;
    bool extracted =
        temporaryNameFor(entry, path) && extractToTemporaryFile(path, unpacked, length);
    std::free(unpacked);
    if (!extracted) return 0;
    std::memcpy(slot->lastTempFile, path.c_str(), path.size() + 1);
    std::memcpy(destination, path.c_str(), path.size() + 1);
    return 1;
}

int32_t resolvePackedPath(StringValue& name) {
    if (name.length == 0) return 0;
    char resolved[ARCHIVE_PATH_SIZE];
    if (resolveThroughArchive(mediaArchiveSlot, name.buf, resolved, true) != 1) return 0;
    name = resolved;
    return 1;
}

bool resolveCommandFileName(StringValue& name) { return resolvePackedPath(name) == 1; }

void resetArchiveSlots(const char* mediaPath, const char* moviePath) {
    ArchiveSlot* slots[2] = {mediaArchiveSlot, movieArchiveSlot};
    const char* paths[2] = {mediaPath, moviePath};
    for (int i = 0; i < 2; ++i) {
        ArchiveSlot* slot = slots[i];
        if (slot == nullptr) continue;
        slot->enabled = 1;
        releaseHandedOut(*slot);
        freeList(*slot);
        slot->archivePath[0] = 0;
        const char* path = paths[i] != nullptr ? paths[i] : "";
        size_t length = std::strlen(path);
        // A carrier path that does not fit is no carrier: the first lookup switches off.
        if (length < sizeof slot->archivePath) std::memcpy(slot->archivePath, path, length + 1);
    }
}

ArchiveSlot* newArchiveSlot() {
    auto* slot = new ArchiveSlot{};
    slot->enabled = 1;
    return slot;
}

void deleteArchiveSlot(ArchiveSlot* slot) {
    if (slot == nullptr) return;
    releaseHandedOut(*slot);
    freeList(*slot);
    delete slot;
}

} // namespace tdl
