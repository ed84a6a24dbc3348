// CompressedBuffer: the engine's block codec. Mode 1 packs a whole block as a 32-bit
// little-endian unpacked size followed by an LZO1X stream, and unpacks such blocks with the
// bounds-checked LZO1X decompressor.
#pragma once

#include <cstdint>

namespace tdl {

// Size of the history ring of the byte-append interface.
constexpr int32_t COMPRESSED_RING_SIZE = 2048;
// Size of the hash area the archive lookup gives a record it sets up.
constexpr int32_t COMPRESSED_HASH_AREA_SIZE = 262144;
// The one mode the engine selects: the LZO block format.
constexpr int32_t COMPRESSED_MODE_LZO = 1;
// Largest unpacked size a packed block may state; larger blocks are refused as damaged.
constexpr uint32_t COMPRESSED_MAX_UNPACKED_SIZE = 0x40000000u;

// No constructor: the user zero-fills the record, sets hashTable when it wants one and sets
// mode. output belongs to the record until a caller takes it (copies output and
// outputLength, then sets them to null and 0); whoever tears the record down frees output
// (std::free) unless taken, and hashTable.
struct CompressedBuffer {
    void* hashTable;                    // work area of the ring scheme; unused in mode 1
    uint8_t* output;                    // result of the last call (std::malloc); null when none
    int32_t outputLength;               // bytes in output
    uint8_t ring[COMPRESSED_RING_SIZE]; // history of the bytes appended
    uint16_t ringPos;                   // next write index into ring, 0..2047
    int32_t mode;                       // 1: LZO block format
};

// Frees output; output null, outputLength 0, ringPos 0. Harmless on a cleared record.
void compressedBufferClear(CompressedBuffer& record);

// Appends one byte to output and to ring. output grows by 1032 bytes whenever outputLength
// reaches a multiple of 1024 (0 included), so it always has room for the next 1024 bytes.
// A byte that cannot be held (allocation failure, or output near 2 GiB) is dropped.
void compressedBufferAppendByte(CompressedBuffer& record, uint8_t byte);

// Replaces output by the unpacked data of a packed block of packedLength bytes and returns
// the number of bytes unpacked. A damaged, truncated or over-long block, a block shorter
// than its size word, a stated size above COMPRESSED_MAX_UNPACKED_SIZE and a mode other
// than 1 give 0 with outputLength 0 (output may stay allocated). A stated size larger than
// what the stream yields succeeds with the smaller length; a stream that would yield more
// than the stated size fails. Never writes outside output.
int32_t compressedBufferDecompress(CompressedBuffer& record, const uint8_t* packed,
                                   int32_t packedLength);

// Replaces output by the packed block of dataLength bytes (LZO1X-1) and returns its length:
// 4 + the stream's length. 0 with an empty output for a negative length, a block that
// could not fit in 32 bits, a failed allocation, and a mode other than 1.
int32_t compressedBufferCompress(CompressedBuffer& record, const uint8_t* data, int32_t dataLength);

} // namespace tdl
