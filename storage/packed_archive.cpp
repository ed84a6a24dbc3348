// Archive lookup through a slot: release of the previous result, the existing-file test,
// the carrier's magic and directory, unpacking the matching entry into a memory-file block
// or a temporary file; slot reset, creation and teardown, and the string form used by the
// load commands.
#include "storage/packed_archive.h"

#include "platform/files.h"
#include "storage/compression.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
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

// Bytes of a directory record besides its name: the length byte and the two offsets.
constexpr size_t RECORD_FIXED_BYTES = 1 + 8;
// The first and the largest piece the directory is read in.
constexpr int64_t DIRECTORY_FIRST_PIECE = 64 * 1024;
constexpr int64_t DIRECTORY_LARGEST_PIECE = 16 * 1024 * 1024;

} // namespace

// A directory as read from a carrier: its complete records as stored, an index of them by
// name, and what the carrier was when they were read.
struct ArchiveDirectory {
    bool fromFile = false;          // the carrier was a file (else a memory block)
    FileIdentity file;              // the file's identity at the read
    const uint8_t* block = nullptr; // the memory block's address at the read
    int64_t carrierSize = 0;        // the carrier's size at the read, bytes
    uint8_t trailer[7] = {};        // the carrier's last seven bytes: magic and directory offset
    std::vector<uint8_t> records;   // the records before the end mark, as stored
    std::vector<uint32_t> byName;   // offsets of the records into records, ordered by name
                                    // ignoring ASCII case, in directory order among equal names
};

namespace {

void forgetDirectory(ArchiveSlot& slot) {
    delete slot.directory;
    slot.directory = nullptr;
}

// The name of the record at offset as the lookup compares it: its bytes up to the first zero
// byte (names are compared as C strings).
struct RecordName {
    const char* text;
    size_t length;
};

RecordName nameAt(const std::vector<uint8_t>& records, uint32_t offset) {
    const char* text = reinterpret_cast<const char*>(records.data() + offset + 1);
    return {text, strnlen(text, records[offset])};
}

// Order of names ignoring ASCII case, by unsigned bytes; a name comes before its extensions.
int compareNames(const char* a, size_t aLength, const char* b, size_t bLength) {
    const size_t n = aLength < bLength ? aLength : bLength;
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(lowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return aLength == bLength ? 0 : aLength < bLength ? -1 : 1;
}

int32_t int32At(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

// Reads the directory's records from start in pieces that double in size, up to the end
// mark (a name length of 0), a record cut short by the carrier's end, or a failed read.
// complete is false only after a failed read: such a directory serves one lookup and is
// not kept.
std::unique_ptr<ArchiveDirectory> readDirectory(FileReader& carrier, int64_t start,
                                                bool& complete) {
    auto directory = std::make_unique<ArchiveDirectory>();
    complete = true;
    if (!seekReader(carrier, start)) return directory;
    std::vector<uint8_t>& bytes = directory->records;
    int64_t readTo = start;
    int64_t piece = DIRECTORY_FIRST_PIECE;
    // True when n bytes from parsed are in the buffer, reading more as needed.
    auto have = [&](size_t parsed, size_t n) {
        while (bytes.size() - parsed < n) {
            if (readTo >= carrier.size) return false;
            const int64_t want = std::min(piece, carrier.size - readTo);
            const size_t old = bytes.size();
            bytes.resize(old + static_cast<size_t>(want));
            int64_t got = 0;
            fileReaderRead(carrier, bytes.data() + old, want, &got);
            bytes.resize(old + static_cast<size_t>(got));
            if (got != want) {
                complete = false;
                return false;
            }
            readTo += want;
            piece = std::min(piece * 2, DIRECTORY_LARGEST_PIECE);
        }
        return true;
    };
    size_t parsed = 0;
    while (have(parsed, 1) && bytes[parsed] != 0 &&
           have(parsed, RECORD_FIXED_BYTES + bytes[parsed])) {
        directory->byName.push_back(static_cast<uint32_t>(parsed));
        parsed += RECORD_FIXED_BYTES + bytes[parsed];
    }
    bytes.resize(parsed);
    bytes.shrink_to_fit();
    std::stable_sort(directory->byName.begin(), directory->byName.end(),
                     [&](uint32_t a, uint32_t b) {
                         const RecordName x = nameAt(bytes, a), y = nameAt(bytes, b);
                         return compareNames(x.text, x.length, y.text, y.length) < 0;
                     });
    return directory;
}

// Whether the kept directory was read from the carrier as it is now: the same file with the
// same identity, or the same block, of the same size and with the same trailer.
bool directoryIsCurrent(const ArchiveDirectory* directory, const FileReader& carrier,
                        const uint8_t* trailer) {
    if (directory == nullptr || directory->carrierSize != carrier.size ||
        std::memcmp(directory->trailer, trailer, sizeof directory->trailer) != 0)
        return false;
    if (!carrier.file) return !directory->fromFile && directory->block == carrier.memBlock;
    FileIdentity now;
    return directory->fromFile && fileIdentityOf(carrier.file, now) && now == directory->file;
}

// The first record of the directory whose name equals baseName ignoring ASCII case.
bool findRecord(const ArchiveDirectory& directory, const char* baseName, bool fromEnd,
                int64_t carrierSize, ArchiveEntry& entry) {
    const size_t length = std::strlen(baseName);
    const std::vector<uint8_t>& bytes = directory.records;
    auto first = std::lower_bound(directory.byName.begin(), directory.byName.end(), baseName,
                                  [&](uint32_t offset, const char*) {
                                      const RecordName x = nameAt(bytes, offset);
                                      return compareNames(x.text, x.length, baseName, length) < 0;
                                  });
    if (first == directory.byName.end()) return false;
    const RecordName found = nameAt(bytes, *first);
    if (compareNames(found.text, found.length, baseName, length) != 0) return false;
    const uint8_t* record = bytes.data() + *first;
    std::memcpy(entry.name, found.text, found.length);
    entry.name[found.length] = 0;
    entry.offset = int32At(record + 1 + record[0]);
    entry.packedSize = int32At(record + 1 + record[0] + 4);
    entry.start = fromEnd ? carrierSize + entry.offset : int64_t{entry.offset};
    return true;
}

// Magic, directory offset, then the first entry named baseName in the directory: the one
// the slot keeps when the carrier has not changed since it was read, else one read now
// (and kept in its place).
DirectorySearch findEntry(ArchiveSlot& slot, FileReader& carrier, const char* baseName,
                          ArchiveEntry& entry) {
    const int64_t size = carrier.size;
    if (size < ARCHIVE_TRAILER_SIZE) return DirectorySearch::NoArchive;
    uint8_t trailer[ARCHIVE_TRAILER_SIZE];
    if (!seekReader(carrier, size - ARCHIVE_TRAILER_SIZE) || !readExactly(carrier, trailer, 3))
        return DirectorySearch::ReadFailed;
    if (std::memcmp(trailer, ARCHIVE_MAGIC, 3) != 0) return DirectorySearch::NoArchive;
    if (!readExactly(carrier, trailer + 3, 4)) return DirectorySearch::ReadFailed;
    const int32_t offset = int32At(trailer + 3);
    const bool fromEnd = offset < 0;

    std::unique_ptr<ArchiveDirectory> readNow;
    const ArchiveDirectory* directory = slot.directory;
    if (!directoryIsCurrent(directory, carrier, trailer)) {
        bool complete = false;
        readNow = readDirectory(carrier, fromEnd ? size + offset : int64_t{offset}, complete);
        readNow->fromFile = static_cast<bool>(carrier.file);
        readNow->block = carrier.memBlock;
        readNow->carrierSize = size;
        std::memcpy(readNow->trailer, trailer, sizeof readNow->trailer);
        if (readNow->fromFile) complete = complete && fileIdentityOf(carrier.file, readNow->file);
        directory = readNow.get();
        if (complete) {
            delete slot.directory;
            slot.directory = readNow.release();
        }
    }
    return findRecord(*directory, baseName, fromEnd, size, entry) ? DirectorySearch::Found
                                                                  : DirectorySearch::NotFound;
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
    bool held = false;
    if (slot->archivePath[0] == 0 || !fileReaderOpen(carrier, slot->archivePath, &held)) {
        // A carrier a writer holds at this moment is there all the same: this lookup fails,
        // the slot stays on for the next.
        if (!held) slot->enabled = 0;
        return 0;
    }
    ArchiveEntry entry{};
    switch (findEntry(*slot, carrier, baseNameOf(name), entry)) {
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

bool resolveCommandFileName(StringValue& name) {
    return resolvePackedPath(name) == 1;
}

void resetArchiveSlots(const char* mediaPath, const char* moviePath) {
    ArchiveSlot* slots[2] = {mediaArchiveSlot, movieArchiveSlot};
    const char* paths[2] = {mediaPath, moviePath};
    for (int i = 0; i < 2; ++i) {
        ArchiveSlot* slot = slots[i];
        if (slot == nullptr) continue;
        slot->enabled = 1;
        releaseHandedOut(*slot);
        freeList(*slot);
        forgetDirectory(*slot);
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
    forgetDirectory(*slot);
    delete slot;
}

} // namespace tdl
