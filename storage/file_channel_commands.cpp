// Numbered file channels over the file reader: opens by mode, thin reads and writes of
// lines, strings and little-endian numbers, with the fatal checks every command shares.
#include "storage/file_channel_commands.h"

#include "platform/files.h"
#include "runtime/end_of_run_hooks.h"
#include "runtime/number_text.h"
#include "runtime/runtime_errors.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"
#include "storage/packed_archive.h"

#include <cstring>
#include <new>

namespace tdl {

namespace {

// Archive entries a channel reads are copied into a block the channel owns and registers,
// so that the media slot freeing its block at the next lookup leaves the channel's data.
uint8_t* channelBlockCopies[FILE_CHANNEL_COUNT];
// Set when the system refused the position of a file channel's last seek: the file stays
// where it was, so every read and write fails until the next open, close or good seek.
bool seekRefused[FILE_CHANNEL_COUNT];

bool inRange(int32_t channel) {
    return static_cast<uint32_t>(channel) < static_cast<uint32_t>(FILE_CHANNEL_COUNT);
}

bool isOpen(const FileReader& reader) {
    return reader.file || reader.memBlock != nullptr;
}

// Raises code and ends the run (requestEndOfRun only returns while the run is ending).
void fail(int32_t code) {
    raiseRuntimeError(code);
    requestEndOfRun();
}

// The range check of every command but open: false after the fatal error 7.
bool checkChannel(int32_t channel) {
    if (inRange(channel)) return true;
    fail(ERR_OUT_OF_MEMORY);
    return false;
}

void releaseChannel(int32_t channel) {
    fileReaderClose(fileChannels[channel]);
    seekRefused[channel] = false;
    if (channelBlockCopies[channel] != nullptr) {
        releaseMemoryBlock(channelBlockCopies[channel]);
        delete[] channelBlockCopies[channel];
        channelBlockCopies[channel] = nullptr;
    }
}

// Opens channel on an archive entry's block through a copy the channel owns; false when
// the block is gone or no memory is left for the copy.
bool openOnCopy(int32_t channel, const char* entryName) {
    uint64_t size = 0;
    const uint8_t* block = findMemoryFile(entryName, size);
    if (block == nullptr) return false;
    uint8_t* copy = new (std::nothrow) uint8_t[size + 1]; // + 1: an empty entry has an address
    if (copy == nullptr) return false;
    std::memcpy(copy, block, size);
    char name[MEMORY_FILE_NAME_CAPACITY];
    makeMemoryFileName(name, sizeof name, copy, size);
    registerMemoryBlock(copy, size);
    channelBlockCopies[channel] = copy;
    return fileReaderOpen(fileChannels[channel], name);
}

bool openForReading(int32_t channel, const StringValue& given) {
    StringValue resolved = given;
    if (resolvePackedPath(resolved) == 0) {
        raiseRuntimeError(ERR_NO_SUCH_FILE);
        return false;
    }
    const bool fromArchive = !isMemoryFileName(given.buf) && isMemoryFileName(resolved.buf);
    if (fromArchive && openOnCopy(channel, resolved.buf)) return true;
    if (fromArchive) releaseChannel(channel);
    return fileReaderOpen(fileChannels[channel], resolved.buf);
}

// Writes n bytes to the channel's file; false after a fatal error (no file, a refused
// seek, or fewer bytes stored).
bool writeToChannel(int32_t channel, const void* bytes, int64_t n) {
    if (!seekRefused[channel] && writeToFile(fileChannels[channel].file, bytes, n)) return true;
    fail(ERR_NO_SUCH_FILE);
    return false;
}

void writeBytes(int32_t channel, const void* bytes, int64_t n) {
    if (checkChannel(channel)) writeToChannel(channel, bytes, n);
}

bool isBlockChannel(const FileReader& reader) {
    return !reader.file && reader.memBlock != nullptr;
}

// Whether a read of n bytes can succeed, judged before any byte is read: a file must hold
// all n bytes from the position, a block must not be read from beyond its end.
bool readCanSucceed(int32_t channel, int64_t n) {
    const FileReader& reader = fileChannels[channel];
    if (!isOpen(reader) || seekRefused[channel] || reader.position < 0) return false;
    if (isBlockChannel(reader)) return reader.position <= reader.size;
    const int64_t size = fileReaderSize(reader);
    return reader.position <= size && n <= size - reader.position;
}

// The failed read of n bytes: a file's position still moves on by n (held at the largest
// position), as the reader's own failed reads leave it; then error 3 ends the run.
void failRead(int32_t channel, int64_t n) {
    FileReader& reader = fileChannels[channel];
    if (reader.file) {
        int64_t moved = 0;
        reader.position = __builtin_add_overflow(reader.position, n, &moved) ? INT64_MAX : moved;
    }
    fail(ERR_NO_SUCH_FILE);
}

// Reads n bytes into destination, zero-filled first so that bytes a block did not deliver
// read as 0; false after a fatal error. A block read that starts at the block's end reads
// no byte and succeeds: only a read that starts beyond the end fails.
bool readBytes(int32_t channel, void* destination, int64_t n) {
    if (!checkChannel(channel)) return false;
    FileReader& reader = fileChannels[channel];
    std::memset(destination, 0, static_cast<size_t>(n));
    if (isBlockChannel(reader) && reader.position == reader.size) return true;
    if (seekRefused[channel]) {
        failRead(channel, n);
        return false;
    }
    if (!isOpen(reader) || !fileReaderRead(reader, destination, n)) {
        fail(ERR_NO_SUCH_FILE);
        return false;
    }
    return true;
}

// Reads one line into out; false after a fatal error. At most FILE_READER_LINE_SIZE bytes
// of a line come back per read, the rest with the next.
bool readLine(int32_t channel, StringValue& out) {
    if (!checkChannel(channel)) return false;
    char* buffer = stringReserveBuffer(out, FILE_READER_LINE_SIZE);
    std::memset(buffer, 0, FILE_READER_LINE_SIZE + 1);
    FileReader& reader = fileChannels[channel];
    const bool read = isOpen(reader) && !seekRefused[channel] &&
                      fileReaderReadLineKeepingCount(reader, buffer, FILE_READER_LINE_SIZE);
    stringRecomputeLength(out);
    if (!read) fail(ERR_NO_SUCH_FILE);
    return read;
}

template <int N> void writeLittleEndian(int32_t channel, uint64_t bits) {
    uint8_t bytes[N];
    for (int i = 0; i < N; ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    writeBytes(channel, bytes, N);
}

template <int N> bool readLittleEndian(int32_t channel, uint64_t& bits) {
    uint8_t bytes[N];
    if (!readBytes(channel, bytes, N)) return false;
    bits = 0;
    for (int i = 0; i < N; ++i)
        bits |= uint64_t{bytes[i]} << (8 * i);
    return true;
}

} // namespace

int32_t openFileChannel(int32_t channel, const StringValue& name, int32_t mode) {
    lastErrorCode = 0;
    if (!inRange(channel)) {
        raiseRuntimeError(ERR_OUT_OF_MEMORY);
        return 0;
    }
    releaseChannel(channel);
    if (mode >= 1) return openForReading(channel, name) ? 1 : 0;
    const bool opened = mode == 0 ? openForCreate(fileChannels[channel], name.buf)
                                  : openForAppend(fileChannels[channel], name.buf);
    if (opened) return 1;
    raiseRuntimeError(ERR_NO_SUCH_FILE);
    return 0;
}

void closeFileChannel(int32_t channel) {
    lastErrorCode = 0;
    if (checkChannel(channel)) releaseChannel(channel);
}

int32_t findFreeFileChannel() {
    for (int32_t channel = 0; channel < FILE_CHANNEL_COUNT; ++channel)
        if (!isOpen(fileChannels[channel])) return channel;
    return -1;
}

int32_t isFileChannelAtEnd(int32_t channel) {
    if (!checkChannel(channel)) return 1;
    return fileReaderAtEnd(fileChannels[channel]) ? 1 : 0;
}

void seekFileChannel(int32_t channel, int64_t offset, int32_t mode) {
    if (!checkChannel(channel)) return;
    FileReader& reader = fileChannels[channel];
    if (!isOpen(reader)) return;
    const int64_t base = mode > 0 ? reader.position : mode < 0 ? reader.size : 0;
    int64_t position = 0;
    // A sum beyond the 64-bit range stays beyond the end (or before the start).
    if (__builtin_add_overflow(base, offset, &position))
        position = offset < 0 ? INT64_MIN : INT64_MAX;
    reader.position = position;
    if (reader.file) seekRefused[channel] = !seekFile(reader.file, position);
}

int64_t fileChannelPosition(int32_t channel) {
    if (!checkChannel(channel)) return 0;
    return fileChannels[channel].position;
}

void writeChannelLine(int32_t channel, const StringValue& text) {
    if (!checkChannel(channel)) return;
    if (text.length > 0 && !writeToChannel(channel, text.buf, text.length)) return;
    writeToChannel(channel, "\r\n", 2);
}

void writeChannelString(int32_t channel, const StringValue& text) {
    if (!checkChannel(channel) || text.length == 0) return;
    writeBytes(channel, text.buf, text.length);
}

void writeChannelFloat(int32_t channel, double value) {
    uint32_t bits = 0;
    const float single = static_cast<float>(value);
    std::memcpy(&bits, &single, sizeof bits);
    writeLittleEndian<4>(channel, bits);
}

void writeChannelDouble(int32_t channel, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    writeLittleEndian<8>(channel, bits);
}

void writeChannelUInt32(int32_t channel, uint32_t value) {
    writeLittleEndian<4>(channel, value);
}

void writeChannelInt32(int32_t channel, int32_t value) {
    writeLittleEndian<4>(channel, static_cast<uint32_t>(value));
}

void writeChannelUInt16(int32_t channel, int32_t value) {
    writeLittleEndian<2>(channel, static_cast<uint32_t>(value));
}

void writeChannelInt16(int32_t channel, int32_t value) {
    writeLittleEndian<2>(channel, static_cast<uint32_t>(value));
}

void writeChannelUInt8(int32_t channel, int32_t value) {
    writeLittleEndian<1>(channel, static_cast<uint32_t>(value));
}

void writeChannelInt8(int32_t channel, int32_t value) {
    writeLittleEndian<1>(channel, static_cast<uint32_t>(value));
}

void readChannelLine(int32_t channel, StringValue& out) {
    readLine(channel, out);
}

void readChannelLineInt(int32_t channel, int32_t& out) {
    StringValue line;
    if (readLine(channel, line)) out = cStringToInt(line.buf);
}

void readChannelLineFloat(int32_t channel, double& out) {
    StringValue line;
    if (readLine(channel, line)) out = cStringToDouble(line.buf);
}

void readChannelBytes(int32_t channel, StringValue& out, int32_t n) {
    if (n <= 0) {
        out = StringValue();
        return;
    }
    if (!checkChannel(channel)) return;
    // A read bound to fail (a file with fewer than n bytes left, a block read from beyond
    // its end, a closed channel) allocates nothing: a count far beyond the data must not
    // make a huge block on the way to the error. The text is left empty.
    if (!readCanSucceed(channel, n)) {
        out = StringValue();
        failRead(channel, n);
        return;
    }
    // n + 32 bytes of room, all zero, whatever the read delivers. A memory channel delivers
    // what its block holds and zeros for the rest, so any count may come this far: room the
    // system cannot give fails as every allocation of the engine does, with error 7 and the
    // end of the run, and the text is left empty.
    const int32_t room = n <= INT32_MAX - 32 ? n + 32 : INT32_MAX;
    char* buffer = nullptr;
    try {
        buffer = stringReserveBuffer(out, room);
    } catch (const std::bad_alloc&) {
        out = StringValue();
        fail(ERR_OUT_OF_MEMORY);
        return;
    }
    std::memset(buffer, 0, static_cast<size_t>(room) + 1);
    readBytes(channel, buffer, n);
    out.length = n;
    buffer[n] = 0;
}

void readChannelFloat(int32_t channel, double& out) {
    uint64_t bits = 0;
    if (!readLittleEndian<4>(channel, bits)) return;
    const uint32_t low = static_cast<uint32_t>(bits);
    float single = 0;
    std::memcpy(&single, &low, sizeof single);
    out = single;
}

void readChannelDouble(int32_t channel, double& out) {
    uint64_t bits = 0;
    if (readLittleEndian<8>(channel, bits)) std::memcpy(&out, &bits, sizeof out);
}

void readChannelUInt32(int32_t channel, int32_t& out) {
    uint64_t bits = 0;
    if (readLittleEndian<4>(channel, bits)) out = static_cast<int32_t>(static_cast<uint32_t>(bits));
}

void readChannelInt32(int32_t channel, int32_t& out) {
    readChannelUInt32(channel, out);
}

void readChannelUInt16(int32_t channel, int32_t& out) {
    uint64_t bits = 0;
    if (readLittleEndian<2>(channel, bits)) out = static_cast<int32_t>(bits);
}

void readChannelInt16(int32_t channel, int32_t& out) {
    uint64_t bits = 0;
    if (readLittleEndian<2>(channel, bits)) out = static_cast<int16_t>(bits);
}

void readChannelUInt8(int32_t channel, int32_t& out) {
    uint64_t bits = 0;
    if (readLittleEndian<1>(channel, bits)) out = static_cast<int32_t>(bits);
}

void readChannelInt8(int32_t channel, int32_t& out) {
    uint64_t bits = 0;
    if (readLittleEndian<1>(channel, bits)) out = static_cast<int8_t>(bits);
}

void closeAllFileChannels() {
    for (int32_t channel = 0; channel < FILE_CHANNEL_COUNT; ++channel)
        releaseChannel(channel);
}

} // namespace tdl
