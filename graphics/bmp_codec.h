// The engine's own BMP reader (1, 4, 8, 16, 24 and 32 bits per pixel, OS/2 and Windows
// info headers, uncompressed, run-length of 8 and 4 bits and bit fields of 16 and 32 bits,
// read through FileReader) and its 24-bit BMP writer.
#pragma once

#include "graphics/image_buffer.h"

#include <cstdint>

namespace tdl {

// Reads a BMP file or memory-file name into image. True with hasAlpha 0 on success; false,
// with the buffer released, for any unreadable, malformed or oversized file and for any other
// compression. Run-length pixels that no code reaches take palette entry 0. A pixel whose
// colour equals colourKey (0x00BBGGRR, NO_COLOUR_KEY for none) becomes 0, 0, 0, 0.
bool loadBmpImage(ImageBuffer& image, const char* fileName, int32_t colourKey);

// Writes image as a 24-bit bottom-up BMP; a pixel whose alpha is not 255 is written in
// DEFAULT_TRANSPARENT_COLOUR. Memory-file names are refused. True when every byte was written.
bool writeBmpFile(const char* fileName, const ImageBuffer& image);

} // namespace tdl
