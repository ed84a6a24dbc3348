// JPEG reading into ImageBuffer and RGB JPEG writing at quality 80, over libjpeg (API 62).
// Real files only: memory-file names are refused. A fatal libjpeg error is logged and
// makes the call fail; it never ends the process.
#pragma once

#include "graphics/image_buffer.h"

#include <cstdint>

namespace tdl {

// Decodes a whole JPEG into a new block of width * height * components bytes (rows top
// first), which the caller frees with std::free. Four components are CMYK (YCCK converted)
// in the inverted form, 255 for no ink. False for anything unreadable or oversized, for an
// arithmetic-coded file, for a file whose data ends before its picture does (entropy-coded data cut
// short, or a file of several scans ending before its end marker; only a file of one scan may lack
// the end marker after its last row), refused before any buffer is sized when the data cannot hold
// the first scan, and quietly, without libjpeg seeing the file, for a file that does not start as a
// JPEG does.
bool readJpegFile(const char* fileName, int32_t& width, int32_t& height, int32_t& components,
                  uint8_t*& pixels);

// The JPEG image loader: grey, RGB and CMYK (converted to RGB) into RGBA with alpha 255 and
// hasAlpha 0; no colour key. On failure the buffer is untouched.
bool loadJpegImage(ImageBuffer& image, const char* fileName);

// Writes width x height pixels of 4 bytes (blue, green, red, ignored) as a baseline RGB JPEG
// at quality 80. True when the whole file was written.
bool writeJpegFile(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height);

} // namespace tdl
