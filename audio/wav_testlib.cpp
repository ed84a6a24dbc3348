// WAV builders for the audio tests, and the reading of the disk driver's raw output.
#include "audio/wav_testlib.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace tdl {

namespace {

// Writes the low 16 bits of v low byte first (little-endian), so 0x1234 becomes the bytes 0x34,
// 0x12; any higher bits are dropped.
void put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, then high half, so 0x01020304 becomes 04 03 02 01.
void put32(Bytes& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

} // namespace

WavChunk fmtChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond,
                  uint16_t blockAlign, uint16_t bits, size_t extraBytes) {
    // A statedSize of -1 makes riffFile write the body's real length; the fixed fields fill 16
    // bytes before the zero padding of extraBytes.
    WavChunk c{"fmt ", {}, -1};
    put16(c.body, tag);
    put16(c.body, channels);
    put32(c.body, rate);
    put32(c.body, bytesPerSecond);
    put16(c.body, blockAlign);
    put16(c.body, bits);
    c.body.resize(c.body.size() + extraBytes, 0);
    return c;
}

WavChunk pcmFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
    // The block alignment is the bytes of one frame across all channels: 2 channels of 16 bits
    // give 4, and at 44100 Hz the byte rate is 176400.
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return fmtChunk(1, channels, rate, align * rate, align, bits);
}

WavChunk dataChunk(const Bytes& samples) {
    return WavChunk{"data", samples, -1};
}

WavChunk otherChunk(const std::string& id, size_t bytes) {
    // The body is filled with one fixed byte value, so only its length matters.
    return WavChunk{id, Bytes(bytes, 0xA5), -1};
}

Bytes riffFile(const std::vector<WavChunk>& chunks, const char* riff, const char* wave) {
    Bytes out(riff, riff + 4);
    // Placeholder size, patched below once the total length is known.
    put32(out, 0);
    out.insert(out.end(), wave, wave + 4);
    for (const WavChunk& c : chunks) {
        out.insert(out.end(), c.id.begin(), c.id.end());
        put32(out,
              static_cast<uint32_t>(c.statedSize >= 0 ? c.statedSize : int64_t(c.body.size())));
        out.insert(out.end(), c.body.begin(), c.body.end());
    }
    // Counts everything after the tag and size field: one 16-byte format chunk and an empty data
    // chunk give 4 + 24 + 8 = 36.
    const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
    return out;
}

Bytes pcm16(const std::vector<int16_t>& samples) {
    Bytes out;
    for (int16_t s : samples)
        put16(out, static_cast<uint16_t>(s));
    return out;
}

std::vector<int16_t> readRawSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An odd trailing byte is dropped, and a file that cannot be read gives an empty result.
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

} // namespace tdl
