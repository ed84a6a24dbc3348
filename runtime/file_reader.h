// FileReader: one reader over an open file or over the block of a memory-file name, with
// the append and create opens that writers use, and the table of the eight numbered file
// channels, which are records of the same layout.
#pragma once

#include "runtime/runtime_globals.h"
#include "platform/files.h"

#include <cstdint>

namespace tdl {

// Bytes a file reader fetches ahead in one system read.
constexpr int32_t FILE_READER_BUFFER_SIZE = 16384;

// A zero-filled record is a closed reader; it is open when file or memBlock is set.
// A file opened for reading is read through the record's buffer: every read takes its bytes
// at position (the file's own position is no part of the reader's state), so a caller moves
// the reader by setting position alone; seeking the file as well changes nothing.
struct FileReader {
    PlatformFile file;                 // open file; none when closed or reading a block
    const uint8_t* memBlock = nullptr; // block of a memory-file name, not owned; null otherwise
    int64_t size = 0;                  // byte size of the file or block
    int64_t position = 0;              // offset of the next byte to read
    // Set by the writer opens: reads go straight to the file's own position, where the writes
    // go too, without the buffer.
    bool unbuffered = false;
    int32_t bufferLength = 0; // bytes held in buffer: the file's bytes from bufferStart on
    int64_t bufferStart = 0;
    uint8_t buffer[FILE_READER_BUFFER_SIZE] = {};
};

// The line length every caller passes to fileReaderReadLine: its buffers hold 1024 bytes.
constexpr int32_t FILE_READER_LINE_SIZE = 1024;
// Bytes fetched per platform read while a line is read from a file.
constexpr int32_t FILE_READER_LINE_PIECE = 64;

// Closes whatever the reader held, then opens name for reading: a memory-file name opens
// its block when the block is live in the registry (runtime/memory_files.h) with at least
// the stated size; any other name is opened as an existing file by openFileForReading
// (platform/files.h: shared with other readers, refused while a writer holds it). False
// leaves the reader closed; an empty or null name is false. heldElsewhere, when given, is
// set to whether the open failed only because a writer held the file at that moment.
bool fileReaderOpen(FileReader& reader, const char* name, bool* heldElsewhere = nullptr);

// Reads n bytes to destination. From a file: position first advances by n, then the n bytes
// from the old position are read; true only when all n arrived. From a block: copies n bytes, or
// the bytes left before its end when fewer remain, and advances position by the count copied; false
// when no byte is left (position at or past the end) while n > 0, when position is negative, or
// when the block has been released since the open. False for a closed reader and for a
// negative n. bytesCopied, when given, receives the number of bytes stored.
bool fileReaderRead(FileReader& reader, void* destination, int64_t n,
                    int64_t* bytesCopied = nullptr);

// Reads a little-endian 32-bit integer; true only when all four bytes were read.
bool fileReaderReadInt32(FileReader& reader, int32_t* destination);

// Reads one text line into destination, a buffer of count bytes (callers pass
// FILE_READER_LINE_SIZE). The line ends at an LF, which is dropped with a CR right before
// it; the end of the data ends the last line. The result is always terminated: at most
// count - 1 bytes of the line are taken, and the rest of a longer line comes with the next
// call. Position moves past the LF (one past the end when the data ended the line). False
// at the end of the data before any byte, on a failed read, for count < 1, and for a
// closed reader. The same bytes give the same lines from a file and from a block; a block
// is never written.
bool fileReaderReadLine(FileReader& reader, char* destination, int32_t count);

// The line read of the numbered channels: as fileReaderReadLine, but destination holds
// count + 1 bytes, and when count bytes pass without an LF all of them are kept (no CR
// removed) and terminated after them; the rest of the line, its LF included, is read by
// the next call as a line of its own, so a line of exactly count bytes is followed by an
// empty one. False for count < 1.
bool fileReaderReadLineKeepingCount(FileReader& reader, char* destination, int32_t count);

// The byte size: the file's current size (0 when it cannot be read), the size stated in a
// memory-file name, 0 for a closed reader.
int64_t fileReaderSize(const FileReader& reader);

// position >= size.
bool fileReaderAtEnd(const FileReader& reader);

// Closes the file or forgets the block and zeroes the record; returns the block (null for a
// file or a closed reader). The block is not freed.
const uint8_t* fileReaderClose(FileReader& reader);

// Writer opens into a record of the reader layout; size and position stay 0 while writing.
// Both close what the record held first and refuse memory-file names.
// Open for writing at the end, created when missing. With followLinks false a name whose
// last component is a symbolic link is refused (the diagnostic log uses this).
bool openForAppend(FileReader& record, const char* name, bool followLinks = true);
// Replace by a new empty file (what was there removed first, an empty folder included).
bool openForCreate(FileReader& record, const char* name);
// Open a replacement of the file for writing (platform/files.h, beginFileReplacement): the
// old file stays as it is until commitReplacement puts the written bytes in its place, and
// closing the record without a commit drops them. Savers that replace a whole file use this
// pair, so a failed save (a full disk) leaves the old file.
bool openForReplacement(FileReader& record, const char* name);
// Puts what was written through record in the old file's place and closes the record;
// false, with the old file as it was, when that fails or record holds no replacement.
bool commitReplacement(FileReader& record);

} // namespace tdl
