// FileReader over files and memory blocks: open, whole and partial reads, line reads,
// size, end test and close, the writers' append and create opens, and the channel table.
#include "runtime/file_reader.h"

#include "runtime/memory_files.h"

#include <cstring>

namespace tdl {

constinit FileReader fileChannels[FILE_CHANNEL_COUNT];

namespace {

// Open step 1, shared by every open: the file is closed, the block forgotten (not freed).
void forget(FileReader& reader) {
    closeFile(reader.file);
    reader.memBlock = nullptr;
    reader.size = 0;
    reader.position = 0;
    reader.unbuffered = false;
    reader.bufferLength = 0;
    reader.bufferStart = 0;
}

// Reads up to n bytes of the file from offset through the reader's buffer: what the buffer
// holds is copied, a read of at least a buffer's size goes straight to destination, and
// anything else refills the buffer from the offset (no further than the size seen at the
// open while the offset lies before it). Returns the count read, less than n only at the end
// of the file, or -1 on failure, as readFromFile does.
int64_t readThroughBuffer(FileReader& reader, int64_t offset, void* destination, int64_t n) {
    auto* out = static_cast<uint8_t*>(destination);
    int64_t end = 0;
    if (offset < 0 || n < 0 || __builtin_add_overflow(offset, n, &end)) return -1;
    int64_t total = 0;
    while (total < n) {
        const int64_t at = offset + total;
        const int64_t held = reader.bufferStart + reader.bufferLength;
        if (at >= reader.bufferStart && at < held) {
            const int64_t take = n - total < held - at ? n - total : held - at;
            std::memcpy(out + total, reader.buffer + (at - reader.bufferStart),
                        static_cast<size_t>(take));
            total += take;
            continue;
        }
        if (!seekFile(reader.file, at)) return -1;
        if (n - total >= FILE_READER_BUFFER_SIZE) {
            const int64_t got = readFromFile(reader.file, out + total, n - total);
            return got < 0 ? -1 : total + got;
        }
        int64_t want = FILE_READER_BUFFER_SIZE;
        if (at < reader.size && reader.size - at < want) want = reader.size - at;
        reader.bufferLength = 0;
        const int64_t got = readFromFile(reader.file, reader.buffer, want);
        if (got < 0) return -1;
        reader.bufferStart = at;
        reader.bufferLength = static_cast<int32_t>(got);
        if (got == 0) break;
    }
    return total;
}

// One piece of a file read at offset, the reader's position plus what was read since: from
// the buffer, or for a writer's record from the file's own position.
int64_t readFilePiece(FileReader& reader, int64_t offset, void* destination, int64_t n) {
    if (reader.unbuffered) return readFromFile(reader.file, destination, n);
    return readThroughBuffer(reader, offset, destination, n);
}

// A block may only be read while its owner still has it registered.
bool blockStillLive(const FileReader& reader) {
    return memoryBlockIsLive(reader.memBlock, static_cast<uint64_t>(reader.size));
}

// position + n, held at the largest position instead of overflowing.
int64_t advancedPosition(int64_t position, int64_t n) {
    int64_t sum = 0;
    return __builtin_add_overflow(position, n, &sum) ? INT64_MAX : sum;
}

// How a line longer than the buffer is cut. Terminated: count - 1 bytes are kept and
// terminated inside the count-byte buffer. Whole: all count bytes are kept and the
// terminator follows them in a buffer of count + 1 bytes.
enum class FullLine { Terminated, Whole };

// Ends a line whose bytes lie in destination[0, kept) and returns the number of bytes of
// the data that the line used up. endedByLf: an LF followed the kept bytes; endedByData:
// the data ended after them, which counts as an LF; neither: the buffer filled up (with
// FullLine::Terminated the last byte fetched is left for the next line).
int64_t finishLine(char* destination, int32_t kept, bool endedByLf, bool endedByData) {
    destination[kept] = 0;
    if ((endedByLf || endedByData) && kept > 0 && destination[kept - 1] == '\r')
        destination[kept - 1] = 0;
    return (endedByLf || endedByData) ? int64_t{kept} + 1 : int64_t{kept};
}

int32_t keptOfFullLine(int32_t count, FullLine full) {
    return full == FullLine::Whole ? count : count - 1;
}

bool readLineFromFile(FileReader& reader, char* destination, int32_t count, FullLine full) {
    int32_t got = 0;
    int32_t lf = -1;
    bool dataEnded = false;
    while (got < count) {
        int32_t want = count - got < FILE_READER_LINE_PIECE ? count - got : FILE_READER_LINE_PIECE;
        int64_t n =
            readFilePiece(reader, advancedPosition(reader.position, got), destination + got, want);
        if (n < 0) return false;
        if (n == 0 && got == 0) return false;
        const void* found = std::memchr(destination + got, '\n', static_cast<size_t>(n));
        if (found != nullptr) {
            lf = static_cast<int32_t>(static_cast<const char*>(found) - destination);
            break;
        }
        got += static_cast<int32_t>(n);
        if (n < want) {
            dataEnded = true;
            break;
        }
    }
    int32_t kept = lf >= 0 ? lf : dataEnded ? got : keptOfFullLine(count, full);
    reader.position =
        advancedPosition(reader.position, finishLine(destination, kept, lf >= 0, dataEnded));
    // The pieces may have fetched past the line: the next read starts right after it.
    if (reader.unbuffered) seekFile(reader.file, reader.position);
    return true;
}

bool readLineFromBlock(FileReader& reader, char* destination, int32_t count, FullLine full) {
    if (!blockStillLive(reader) || reader.position >= reader.size) return false;
    const uint8_t* from = reader.memBlock + reader.position;
    int64_t left = reader.size - reader.position;
    int64_t window = left < count ? left : count;
    const void* found = std::memchr(from, '\n', static_cast<size_t>(window));
    bool endedByLf = found != nullptr;
    bool endedByData = !endedByLf && left < count;
    int32_t kept = endedByLf     ? static_cast<int32_t>(static_cast<const uint8_t*>(found) - from)
                   : endedByData ? static_cast<int32_t>(left)
                                 : keptOfFullLine(count, full);
    std::memcpy(destination, from, static_cast<size_t>(kept));
    reader.position =
        advancedPosition(reader.position, finishLine(destination, kept, endedByLf, endedByData));
    return true;
}

} // namespace

bool fileReaderOpen(FileReader& reader, const char* name, bool* heldElsewhere) {
    if (heldElsewhere != nullptr) *heldElsewhere = false;
    forget(reader);
    if (name == nullptr || name[0] == 0) return false;
    if (isMemoryFileName(name)) {
        uint64_t size = 0;
        const uint8_t* block = findMemoryFile(name, size);
        if (block == nullptr) return false;
        reader.memBlock = block;
        reader.size = static_cast<int64_t>(size);
        return true;
    }
    reader.file = openFileForReading(name, heldElsewhere);
    if (!reader.file) return false;
    int64_t size = fileSizeOf(reader.file);
    reader.size = size < 0 ? 0 : size;
    return true;
}

bool fileReaderRead(FileReader& reader, void* destination, int64_t n, int64_t* bytesCopied) {
    if (bytesCopied != nullptr) *bytesCopied = 0;
    if (n < 0 || reader.position < 0) return false;
    if (reader.file) {
        const int64_t from = reader.position;
        reader.position = advancedPosition(from, n);
        int64_t got = readFilePiece(reader, from, destination, n);
        if (bytesCopied != nullptr && got > 0) *bytesCopied = got;
        return got == n;
    }
    if (reader.memBlock == nullptr || !blockStillLive(reader)) return false;
    int64_t left = reader.size - reader.position;
    if (left < 0 || (left == 0 && n > 0)) return false;
    int64_t copied = n < left ? n : left;
    if (copied > 0)
        std::memcpy(destination, reader.memBlock + reader.position, static_cast<size_t>(copied));
    reader.position += copied;
    if (bytesCopied != nullptr) *bytesCopied = copied;
    return true;
}

bool fileReaderReadInt32(FileReader& reader, int32_t* destination) {
    uint8_t bytes[4];
    int64_t copied = 0;
    if (!fileReaderRead(reader, bytes, 4, &copied) || copied != 4) return false;
    *destination = static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                        uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
    return true;
}

namespace {

bool readLine(FileReader& reader, char* destination, int32_t count, FullLine full) {
    if (reader.position < 0) return false;
    if (reader.file) return readLineFromFile(reader, destination, count, full);
    if (reader.memBlock != nullptr) return readLineFromBlock(reader, destination, count, full);
    return false;
}

} // namespace

bool fileReaderReadLine(FileReader& reader, char* destination, int32_t count) {
    // One byte must stay for the terminator and one for the line, or no call could advance.
    if (count < 2) return false;
    return readLine(reader, destination, count, FullLine::Terminated);
}

bool fileReaderReadLineKeepingCount(FileReader& reader, char* destination, int32_t count) {
    if (count < 1) return false;
    return readLine(reader, destination, count, FullLine::Whole);
}

int64_t fileReaderSize(const FileReader& reader) {
    if (reader.file) {
        int64_t size = fileSizeOf(reader.file);
        return size < 0 ? 0 : size;
    }
    return reader.memBlock != nullptr ? reader.size : 0;
}

bool fileReaderAtEnd(const FileReader& reader) {
    return reader.position >= reader.size;
}

const uint8_t* fileReaderClose(FileReader& reader) {
    const uint8_t* block = reader.file ? nullptr : reader.memBlock;
    forget(reader);
    return block;
}

bool openForAppend(FileReader& record, const char* name, bool followLinks) {
    forget(record);
    if (name == nullptr || isMemoryFileName(name)) return false;
    record.file = openFileForAppending(name, followLinks);
    record.unbuffered = true;
    return static_cast<bool>(record.file);
}

bool openForCreate(FileReader& record, const char* name) {
    forget(record);
    if (name == nullptr || isMemoryFileName(name)) return false;
    record.file = createFileReplacing(name);
    record.unbuffered = true;
    return static_cast<bool>(record.file);
}

bool openForReplacement(FileReader& record, const char* name) {
    forget(record);
    if (name == nullptr || isMemoryFileName(name)) return false;
    record.file = beginFileReplacement(name);
    record.unbuffered = true;
    return static_cast<bool>(record.file);
}

bool commitReplacement(FileReader& record) {
    const bool committed = commitFileReplacement(record.file);
    forget(record);
    return committed;
}

} // namespace tdl
