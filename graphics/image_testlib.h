// Fixtures for the image tests: a BMP byte builder, one-colour BMP files, PNG and JPEG files
// written by the libraries themselves, memory-file names for byte blocks, and a scratch folder.
#pragma once

#include "graphics/image_buffer.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tdl::test {

using Bytes = std::vector<uint8_t>;

// One RGBA pixel of an ImageBuffer, for comparisons.
struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
inline Rgba pixelAt(const ImageBuffer& image, int x, int y) {
    const uint8_t* p = image.pixels + (static_cast<size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A scratch folder of the running test under the build tree (or the system temporary
// folder), emptied on creation.
std::filesystem::path scratchFolder(const std::string& name);

void writeBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes readBytes(const std::filesystem::path& path);

// Holds a copy of bytes as a registered memory block and gives its memory-file name.
class MemoryFile {
public:
    explicit MemoryFile(const Bytes& bytes);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const char* name() const { return name_.c_str(); }

private:
    uint8_t* block_;
    std::string name_;
};

// BMP builder: the caller gives the rows as they are to be stored (stored row 0 first) and
// the builder pads each to the standard stride. Every header field can be overridden.
struct BmpLayout {
    int32_t width = 0;
    int32_t height = 0;          // negative: top-down
    uint16_t bitsPerPixel = 24;
    uint32_t headerSize = 40;    // 12 gives the OS/2 core header
    uint32_t compression = 0;
    Bytes palette;               // raw palette bytes as stored (4 per entry, 3 for OS/2)
    std::vector<Bytes> rows;     // stored rows without padding
    int64_t dataOffsetOverride = -1; // the offset field, when not the natural one
    int64_t truncateTo = -1;     // cut the file to this many bytes
};
int64_t bmpStride(int64_t width, int bitsPerPixel);
Bytes buildBmp(const BmpLayout& layout);

// A BMP file of w x h pixels in one opaque colour, written by the engine's BMP writer (a
// failure is a test failure); returns the file's path.
std::string writeOneColourBmp(const std::filesystem::path& file, int32_t w, int32_t h,
                              uint8_t r, uint8_t g, uint8_t b);

// PNG written by libpng: width x height samples of any colour type and bit depth. Samples
// are given per pixel per channel (for bit depth 16, the values 0..65535).
struct PngLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    int colourType = 2;          // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint32_t> samples;  // width * height * channels values
    Bytes palette;               // RGB triples for palette images
    Bytes trns;                  // tRNS chunk: palette alphas, or one grey / RGB value (16-bit each)
};
Bytes buildPng(const PngLayout& layout);

// JPEG written by libjpeg at the given quality: components 1 (grey) or 3 (RGB).
Bytes buildJpeg(uint32_t width, uint32_t height, int components, const Bytes& samples,
                int quality = 95);

// Points the temporary folder (and so the diagnostic log) of this test process at dir, so
// that tests running in parallel never share a log.
void useScratchTemporaryFolder(const std::filesystem::path& dir);

// The diagnostic log's current content ("" when missing).
std::string readErrorLog();

} // namespace tdl::test
