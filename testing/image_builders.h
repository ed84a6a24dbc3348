// Test support: image files built byte by byte (BMP, every header field at the caller's
// choice) or written by the image libraries themselves (PNG by libpng, JPEG by libjpeg).
#pragma once

#include "testing/file_contents.h"

#include <cstdint>
#include <vector>

namespace tdl::testing {

// BMP builder: the caller gives the rows as they are to be stored (stored row 0 first) and
// the builder pads each to the standard stride. Every header field can be overridden.
struct BmpLayout {
    int32_t width = 0;
    int32_t height = 0; // negative: top-down
    uint16_t bitsPerPixel = 24;
    uint32_t headerSize = 40; // 12 gives the OS/2 core header
    uint32_t compression = 0;
    Bytes palette;                   // raw palette bytes as stored (4 per entry, 3 for OS/2)
    std::vector<Bytes> rows;         // stored rows without padding
    int64_t dataOffsetOverride = -1; // the offset field, when not the natural one
    int64_t truncateTo = -1;         // cut the file to this many bytes
};
int64_t bmpStride(int64_t width, int bitsPerPixel);
Bytes buildBmp(const BmpLayout& layout);

// PNG written by libpng: width x height samples of any colour type and bit depth. Samples
// are given per pixel per channel (for bit depth 16, the values 0..65535).
struct PngLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    int colourType = 2; // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint32_t> samples; // width * height * channels values
    Bytes palette;                 // RGB triples for palette images
    Bytes trns;            // tRNS chunk: palette alphas, or one grey / RGB value (16-bit each)
    uint32_t idatSize = 0; // bytes of compressed data per IDAT chunk; 0: libpng's own
};
Bytes buildPng(const PngLayout& layout);

// JPEG written by libjpeg at the given quality: components 1 (grey) or 3 (RGB).
Bytes buildJpeg(uint32_t width, uint32_t height, int components, const Bytes& samples,
                int quality = 95);

// JPEG written by libjpeg as programs save them: its default 4:2:0 chroma for colour, at
// the given quality, optionally progressive (its standard scan script) and with Huffman
// tables made for the picture (the smallest files).
struct JpegSettings {
    int quality = 80;
    bool progressive = false;
    bool optimizeCoding = false;
    bool arithmeticCoding = false;
};
Bytes buildSavedJpeg(uint32_t width, uint32_t height, int components, const Bytes& samples,
                     const JpegSettings& settings);

// Four-component JPEG written by libjpeg at quality 100 without subsampling: samples are
// C, M, Y, K per pixel, stored as given, as CMYK or (converted by libjpeg) as YCCK; with
// adobeMarker false the Adobe marker that libjpeg writes for these is left out.
Bytes buildFourComponentJpeg(uint32_t width, uint32_t height, const Bytes& samples, bool ycck,
                             bool adobeMarker = true);

} // namespace tdl::testing
