// Test helpers of the audio tests: WAV files built chunk by chunk (sizes may lie); their
// bytes load through memory-file names (testing/file_contents.h).
#pragma once

#include "testing/file_contents.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tdl {

using Bytes = std::vector<uint8_t>;

struct WavChunk {
    std::string id; // four characters
    Bytes body;
    int64_t statedSize = -1; // the size written in the header; -1 = the body's size
};

WavChunk fmtChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond,
                  uint16_t blockAlign, uint16_t bits, size_t extraBytes = 0);
// A PCM format chunk with consistent fields.
WavChunk pcmFormat(uint16_t channels, uint32_t rate, uint16_t bits);
WavChunk dataChunk(const Bytes& samples);
WavChunk otherChunk(const std::string& id, size_t bytes);

// "RIFF", a size, "WAVE" (or the given tags), then the chunks back to back (no pad bytes).
Bytes riffFile(const std::vector<WavChunk>& chunks, const char* riff = "RIFF",
               const char* wave = "WAVE");
// 16-bit little-endian samples as bytes.
Bytes pcm16(const std::vector<int16_t>& samples);

// The 16-bit samples of a raw file, as the disk audio driver writes its output.
std::vector<int16_t> readRawSamples(const std::string& path);

// Bytes held as a registered memory block, loadable by its memory-file name.
struct MemoryWav : testing::MemoryFile {
    explicit MemoryWav(const Bytes& bytes) : MemoryFile(bytes) {}
    const char* fileName() const { return name.c_str(); }
};

} // namespace tdl
