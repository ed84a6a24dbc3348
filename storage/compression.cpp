// The block codec over LZO: clear, byte append, and the LZO block format's decompress and
// compress. Only mode 1 is built; the ring-buffer scheme of other modes is not.
#include "storage/compression.h"

#include <lzo/lzo1x.h>

#include <cstdlib>
#include <cstring>

namespace tdl {

namespace {

// Every step of an LZO1X stream yields at most 255 bytes per stream byte plus a small
// amount per instruction, so no stream of n bytes unpacks to more than 256 * n bytes. An
// output block larger than that can never be filled: a forged size word is not allowed to
// size the allocation beyond it.
constexpr int64_t LZO1X_MAX_EXPANSION = 256;

// The worst case of LZO1X-1 for n input bytes (the library's documented bound).
int64_t worstCompressedSize(int64_t n) {
    return n + n / 16 + 64 + 3;
}

bool lzoReady() {
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

// One work area serves every compress call (main thread only).
alignas(16) unsigned char compressWorkArea[LZO1X_1_MEM_COMPRESS];

// Mode step 1 of both directions: the previous output is discarded.
void discardOutput(CompressedBuffer& record) {
    std::free(record.output);
    record.output = nullptr;
    record.outputLength = 0;
    record.ringPos = 0;
}

uint32_t readLittleEndian32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

} // namespace

void compressedBufferClear(CompressedBuffer& record) {
    discardOutput(record);
}

void compressedBufferAppendByte(CompressedBuffer& record, uint8_t byte) {
    int32_t length = record.outputLength;
    if (length < 0 || length > INT32_MAX - 2048) return;
    if (length % 1024 == 0) {
        auto* grown = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1032));
        if (grown == nullptr) return;
        if (length > 0) std::memcpy(grown, record.output, static_cast<size_t>(length));
        std::free(record.output);
        record.output = grown;
    }
    record.output[length] = byte;
    record.ring[record.ringPos] = byte;
    record.outputLength = length + 1;
    record.ringPos = static_cast<uint16_t>((record.ringPos + 1) & (COMPRESSED_RING_SIZE - 1));
}

int32_t compressedBufferDecompress(CompressedBuffer& record, const uint8_t* packed,
                                   int32_t packedLength) {
    discardOutput(record);
    if (record.mode != COMPRESSED_MODE_LZO || packed == nullptr || packedLength < 4 || !lzoReady())
        return 0;
    uint32_t stated = readLittleEndian32(packed);
    if (stated > COMPRESSED_MAX_UNPACKED_SIZE) return 0;
    int64_t streamLength = int64_t{packedLength} - 4;
    int64_t capacity = stated;
    if (capacity > streamLength * LZO1X_MAX_EXPANSION)
        capacity = streamLength * LZO1X_MAX_EXPANSION;
    // At least one byte, so even an empty result has a block of its own.
    record.output =
        static_cast<uint8_t*>(std::malloc(capacity > 0 ? static_cast<size_t>(capacity) : 1));
    if (record.output == nullptr) return 0;
    lzo_uint produced = static_cast<lzo_uint>(capacity);
    int result = lzo1x_decompress_safe(packed + 4, static_cast<lzo_uint>(streamLength),
                                       record.output, &produced, nullptr);
    if (result != LZO_E_OK || produced > static_cast<lzo_uint>(capacity)) return 0;
    record.outputLength = static_cast<int32_t>(produced);
    return record.outputLength;
}

int32_t compressedBufferCompress(CompressedBuffer& record, const uint8_t* data,
                                 int32_t dataLength) {
    discardOutput(record);
    if (record.mode != COMPRESSED_MODE_LZO || dataLength < 0 ||
        (data == nullptr && dataLength > 0) || !lzoReady())
        return 0;
    int64_t room = 4 + worstCompressedSize(dataLength);
    if (room > INT32_MAX) return 0;
    record.output = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(room)));
    if (record.output == nullptr) return 0;
    auto n = static_cast<uint32_t>(dataLength);
    record.output[0] = static_cast<uint8_t>(n);
    record.output[1] = static_cast<uint8_t>(n >> 8);
    record.output[2] = static_cast<uint8_t>(n >> 16);
    record.output[3] = static_cast<uint8_t>(n >> 24);
    lzo_uint streamLength = 0;
    static const uint8_t nothing = 0;
    if (lzo1x_1_compress(data != nullptr ? data : &nothing, static_cast<lzo_uint>(dataLength),
                         record.output + 4, &streamLength, compressWorkArea) != LZO_E_OK) {
        discardOutput(record);
        return 0;
    }
    record.outputLength = static_cast<int32_t>(4 + streamLength);
    return record.outputLength;
}

} // namespace tdl
