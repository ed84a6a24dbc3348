// Tests of the block codec: LZO blocks unpacked from hand-made and library-made streams,
// round trips, damaged and forged blocks refused, and the byte append with its ring.
#include "storage/compression.h"

#include "testing/archive_writer.h"
#include "testing/text_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tdl {
namespace {

using testing::littleEndian32;
using testing::packLzoBlock;

// The stream's end marker, and a stream of four literal bytes "abcd" followed by it.
const std::string END_MARKER("\x11\x00\x00", 3);
const std::string ABCD_STREAM = std::string("\x15"
                                            "abcd") +
                                END_MARKER;

struct Codec {
    Codec() { record.mode = COMPRESSED_MODE_LZO; }
    ~Codec() { compressedBufferClear(record); }
    int32_t decompress(const std::string& block) {
        return compressedBufferDecompress(record, reinterpret_cast<const uint8_t*>(block.data()),
                                          static_cast<int32_t>(block.size()));
    }
    int32_t compress(const std::string& data) {
        return compressedBufferCompress(record, reinterpret_cast<const uint8_t*>(data.data()),
                                        static_cast<int32_t>(data.size()));
    }
    std::string output() const {
        return std::string(reinterpret_cast<const char*>(record.output),
                           static_cast<size_t>(record.outputLength));
    }
    CompressedBuffer record{};
};

using testing::randomBytes;

TEST(CompressionTest, UnpacksHandMadeStreams) {
    Codec codec;
    EXPECT_EQ(codec.decompress(littleEndian32(4) + ABCD_STREAM), 4);
    EXPECT_EQ(codec.output(), "abcd");

    // Size 0 and the bare end marker: success with an empty output, result 0.
    EXPECT_EQ(codec.decompress(littleEndian32(0) + END_MARKER), 0);
    EXPECT_EQ(codec.record.outputLength, 0);
    EXPECT_NE(codec.record.output, nullptr);

    // A stated size larger than the stream yields: success with what it yields, also when
    // the stated size is far beyond what so short a stream could fill.
    EXPECT_EQ(codec.decompress(littleEndian32(100) + ABCD_STREAM), 4);
    EXPECT_EQ(codec.decompress(littleEndian32(0x3FFFFFFF) + ABCD_STREAM), 4);
    EXPECT_EQ(codec.output(), "abcd");
}

TEST(CompressionTest, RoundTripsThroughTheBlockFormat) {
    const std::string cases[] = {
        "hello",
        std::string(100000, 'z'),
        randomBytes(70000, 7), // incompressible: the packed block is larger than the data
        "",
        "abcabcabcabcabcabcabcabcabcabcabcabcabcabc",
    };
    for (const std::string& data : cases) {
        SCOPED_TRACE(data.size());
        Codec packer;
        int32_t packedLength = packer.compress(data);
        ASSERT_GE(packedLength, 4 + 3);
        ASSERT_EQ(packer.record.outputLength, packedLength);
        std::string packed = packer.output();
        EXPECT_EQ(packed.substr(0, 4), littleEndian32(static_cast<int32_t>(data.size())));

        Codec unpacker;
        EXPECT_EQ(unpacker.decompress(packed), static_cast<int32_t>(data.size()));
        EXPECT_EQ(unpacker.output(), data);
        // Blocks made by another packer read back the same.
        EXPECT_EQ(unpacker.decompress(packLzoBlock(data)), static_cast<int32_t>(data.size()));
        EXPECT_EQ(unpacker.output(), data);
    }
}

TEST(CompressionTest, RefusesDamagedAndForgedBlocks) {
    const std::string good = packLzoBlock(randomBytes(3000, 3) + std::string(3000, 'q'));
    std::string flipped = good;
    for (size_t i = 8; i < flipped.size(); i += 37)
        flipped[i] = static_cast<char>(~flipped[i]);
    const struct {
        const char* what;
        std::string block;
    } cases[] = {
        {"truncated stream", good.substr(0, good.size() / 2)},
        {"end marker missing", good.substr(0, good.size() - 3)},
        {"stream longer than stated", littleEndian32(3) + ABCD_STREAM},
        {"stated size above the limit", littleEndian32(0x40000001) + ABCD_STREAM},
        {"stated size 0xFFFFFFFF", littleEndian32(-1) + ABCD_STREAM},
        {"bytes after the end marker", littleEndian32(4) + ABCD_STREAM + "xx"},
        {"shorter than the size word", std::string("\x04\x00", 2)},
        {"size word only", littleEndian32(4)},
        {"flipped bytes", flipped},
        {"noise", littleEndian32(5000) + randomBytes(500, 11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Codec codec;
        EXPECT_EQ(codec.decompress(c.block), 0);
        EXPECT_EQ(codec.record.outputLength, 0);
    }
    Codec codec;
    EXPECT_EQ(compressedBufferDecompress(codec.record, nullptr, 10), 0);
    EXPECT_EQ(compressedBufferCompress(codec.record, nullptr, -1), 0);
}

TEST(CompressionTest, OnlyTheLzoModeCodes) {
    Codec codec;
    codec.record.mode = 0;
    EXPECT_EQ(codec.compress("hello"), 0);
    EXPECT_EQ(codec.decompress(littleEndian32(4) + ABCD_STREAM), 0);
    EXPECT_EQ(codec.record.outputLength, 0);
}

TEST(CompressionTest, AppendGrowsOutputAndWrapsTheRing) {
    Codec codec;
    std::string expected;
    for (int i = 0; i < 1025; ++i) {
        compressedBufferAppendByte(codec.record, static_cast<uint8_t>(i * 7));
        expected += static_cast<char>(i * 7);
    }
    EXPECT_EQ(codec.record.outputLength, 1025);
    EXPECT_EQ(codec.record.ringPos, 1025);
    for (int i = 0; i < 2048; ++i) {
        compressedBufferAppendByte(codec.record, static_cast<uint8_t>(i + 3));
        expected += static_cast<char>(i + 3);
    }
    EXPECT_EQ(codec.record.outputLength, 1025 + 2048);
    EXPECT_EQ(codec.record.ringPos, (1025 + 2048) & 2047);
    EXPECT_EQ(codec.output(), expected);
    // The ring holds the last 2048 bytes, the oldest at ringPos.
    for (int back = 1; back <= 2048; ++back)
        ASSERT_EQ(codec.record.ring[(codec.record.ringPos + 2048 - back) & 2047],
                  static_cast<uint8_t>(expected[expected.size() - back]));

    compressedBufferClear(codec.record);
    EXPECT_EQ(codec.record.output, nullptr);
    EXPECT_EQ(codec.record.outputLength, 0);
    EXPECT_EQ(codec.record.ringPos, 0);
    compressedBufferClear(codec.record); // harmless on a cleared record
}

} // namespace
} // namespace tdl
