// PNG reading through FileReader (files and memory-file names) into ImageBuffer, and 8-bit
// RGBA PNG writing, over libpng 1.6. libpng reports errors by a non-local jump, so every
// call into it is made from a function that sets its jump point and holds no C++ objects.
#pragma once

#include "graphics/graphics_globals.h"
#include "graphics/image_buffer.h"
#include "runtime/file_reader.h"

#include <cstdint>
#include <png.h>

namespace tdl {

// The one PNG being read: from openPngFile until closePngFile or the next openPngFile.
struct PngReadState {
    png_structp png = nullptr;    // libpng read structure
    png_infop info = nullptr;     // its info structure
    FileReader* stream = nullptr; // the open stream, allocated by openPngFile
};

// Opens a PNG, reads its header, sets the transforms to 8-bit grey, RGB or RGBA and reports
// the decoded layout. False for anything else (two layouts print a message on stdout), and
// for compressed image data too short to inflate to the stated rows. After a failure past
// the signature test the state stays open until closePngFile.
bool openPngFile(const char* fileName, int32_t& width, int32_t& height, int32_t& rowBytes,
                 int32_t& channels);

// Reads the whole image: rows[i] is set to block + i * rowBytes. False when libpng failed
// while reading the pixels.
bool readPngRows(uint8_t* block, uint8_t** rows);

// Destroys the libpng structures and closes and frees the stream.
void closePngFile();

// The PNG image loader: true with the image in RGBA; an RGB pixel equal to colourKey
// becomes 0, 0, 0, 0 (grey and RGBA images are never keyed). hasAlpha is 0 unless the
// image has 4 channels. On failure the buffer is untouched and the file is closed, so the
// next loader can open it (the JPEG reader refuses a PNG quietly by its first bytes).
bool loadPngImage(ImageBuffer& image, const char* fileName, int32_t colourKey);

// Writes width x height RGBA pixels (rows of width * 4 bytes, top first) as an 8-bit RGBA
// PNG. Memory-file names are refused. True when the whole file was written.
bool writePngFile(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height);

// The callbacks handed to libpng.
void pngErrorCallback(png_structp png, png_const_charp message);
void pngWarningCallback(png_structp png, png_const_charp message);
void pngReadCallback(png_structp png, png_bytep destination, size_t n);
void pngWriteCallback(png_structp png, png_bytep source, size_t n);
void pngFlushCallback(png_structp png);

} // namespace tdl
