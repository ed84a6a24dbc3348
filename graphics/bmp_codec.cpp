// BMP reading and writing. Every size read from a file is checked in 64 bits against the
// stream and the image limits before it sizes an allocation or an index. Uncompressed,
// run-length (8 and 4 bits) and bit-field (16 and 32 bits) pixel data are read.
#include "graphics/bmp_codec.h"

#include "graphics/image_reading.h"
#include "platform/files.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"

#include <cstring>

namespace tdl {

namespace {

constexpr uint32_t FILE_HEADER_SIZE = 14;
constexpr uint32_t OS2_HEADER_SIZE = 12;
constexpr uint32_t WINDOWS_HEADER_SIZE = 40;
constexpr uint32_t PALETTE_START = FILE_HEADER_SIZE + WINDOWS_HEADER_SIZE; // 54

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// The compression field's values that are read.
constexpr uint32_t COMPRESSION_NONE = 0;
constexpr uint32_t COMPRESSION_RLE8 = 1;
constexpr uint32_t COMPRESSION_RLE4 = 2;
constexpr uint32_t COMPRESSION_BIT_FIELDS = 3;
constexpr int64_t MAX_PIXELS_PER_RUN_LENGTH_BYTE = 1024;

bool validBitsPerPixel(uint32_t bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Where one colour lies in a bit-field pixel: value = (pixel & mask) >> shift, scaled from
// 0..maximum to 0..255 with the fraction dropped (as the 5-5-5 default is).
struct ColourField {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t maximum = 0; // 0 for an empty mask: the colour reads as 0
};

// False for a mask whose bits are not one contiguous run.
bool makeColourField(uint32_t mask, ColourField& field) {
    field = ColourField{};
    if (mask == 0) return true;
    const uint32_t shift = static_cast<uint32_t>(__builtin_ctz(mask));
    const uint64_t run = mask >> shift;
    if ((run & (run + 1)) != 0) return false;
    field.mask = mask;
    field.shift = shift;
    field.maximum = static_cast<uint32_t>(run);
    return true;
}

uint8_t fieldValue(uint32_t pixel, const ColourField& field) {
    if (field.maximum == 0) return 0;
    const uint64_t v = (pixel & field.mask) >> field.shift;
    return static_cast<uint8_t>(v * 255 / field.maximum);
}

// What the headers say, after the checks.
struct BmpLayout {
    int64_t width = 0;
    int64_t height = 0;   // magnitude
    bool topDown = false; // rows stored top row first (negative height)
    uint32_t bitsPerPixel = 0;
    uint32_t compression = COMPRESSION_NONE; // always none for an OS/2 header
    int64_t stride = 0;                      // bytes per stored row, a multiple of 4
    // With bit fields: red, green and blue; otherwise unused.
    ColourField fields[3];
};

// Reads the file and info headers and the palette. Palette entries are kept as 4 bytes
// each: blue, green, red, reserved.
bool readBmpHeaders(FileReader& reader, const char* fileName, BmpLayout& layout, ByteBlock& palette,
                    int64_t& paletteEntries) {
    uint8_t b[WINDOWS_HEADER_SIZE];
    uint8_t sig[2];
    if (!readImageBytes(reader, &sig[0], 1) || !readImageBytes(reader, &sig[1], 1)) return false;
    if (sig[0] != 'B' || sig[1] != 'M') return false;
    if (!readImageBytes(reader, b, 12)) return false; // file size, two reserved fields, offset
    const uint32_t dataOffset = le32(b + 8);
    if (dataOffset < FILE_HEADER_SIZE + 4) return false;
    const uint32_t headerBlock = dataOffset - FILE_HEADER_SIZE;

    if (!readImageBytes(reader, b, 4)) return false;
    const uint32_t headerSize = le32(b);
    if (headerSize != OS2_HEADER_SIZE && headerSize != WINDOWS_HEADER_SIZE) return false;
    // The header block must hold the header it announces.
    if (headerBlock < headerSize) return false;
    if (!readImageBytes(reader, b + 4, headerSize - 4)) return false;

    int64_t height;
    if (headerSize == OS2_HEADER_SIZE) {
        layout.width = le16(b + 4);
        height = le16(b + 6);
        layout.bitsPerPixel = le16(b + 10);
    } else {
        layout.width = static_cast<int32_t>(le32(b + 4));
        height = static_cast<int32_t>(le32(b + 8));
        layout.bitsPerPixel = le16(b + 14);
        layout.compression = le32(b + 16);
    }
    if (height < 0) {
        layout.topDown = true;
        height = -height; // 64-bit, so INT32_MIN cannot wrap; the size check refuses it
    }
    layout.height = height;
    if (!validBitsPerPixel(layout.bitsPerPixel)) return false;
    // Each compression goes with its own depths; any other value is refused.
    switch (layout.compression) {
    case COMPRESSION_NONE:
        break;
    case COMPRESSION_RLE8:
        if (layout.bitsPerPixel != 8) return false;
        break;
    case COMPRESSION_RLE4:
        if (layout.bitsPerPixel != 4) return false;
        break;
    case COMPRESSION_BIT_FIELDS:
        if (layout.bitsPerPixel != 16 && layout.bitsPerPixel != 32) return false;
        break;
    default:
        return false;
    }
    if (!imageSizeAcceptedFor(fileName, layout.width, layout.height)) return false;
    layout.stride = (layout.width * layout.bitsPerPixel + 31) / 32 * 4;

    paletteEntries = 0;
    if (dataOffset > PALETTE_START) {
        const int64_t entrySize = headerSize == OS2_HEADER_SIZE ? 3 : 4;
        const int64_t bytes = headerSize == OS2_HEADER_SIZE
                                  ? (int64_t{1} << layout.bitsPerPixel) * 3
                                  : static_cast<int64_t>(dataOffset) - PALETTE_START;
        if (bytes > imageBytesLeft(reader)) return false;
        ByteBlock raw = allocateBytes(bytes);
        if (!raw) return false;
        if (!readImageBytes(reader, raw.get(), bytes)) return false;
        paletteEntries = bytes / entrySize;
        palette = allocateBytes(paletteEntries * 4);
        if (!palette && paletteEntries > 0) return false;
        for (int64_t i = 0; i < paletteEntries; ++i) {
            const uint8_t* src = raw.get() + i * entrySize;
            uint8_t* dst = palette.get() + i * 4;
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = entrySize == 4 ? src[3] : 0;
        }
    }
    if (layout.compression == COMPRESSION_BIT_FIELDS) {
        // The red, green and blue masks are the first 12 bytes after the info header.
        if (paletteEntries < 3) return false;
        for (int i = 0; i < 3; ++i)
            if (!makeColourField(le32(palette.get() + i * 4), layout.fields[i])) return false;
    }
    return true;
}

// Decodes one stored row into RGBA; false when a palette index lies beyond the palette.
bool decodeBmpRow(const uint8_t* row, uint8_t* out, const BmpLayout& layout, const uint8_t* palette,
                  int64_t paletteEntries, int32_t colourKey) {
    for (int64_t x = 0; x < layout.width; ++x) {
        uint8_t r = 0, g = 0, b = 0;
        int64_t index = -1;
        switch (layout.bitsPerPixel) {
        case 1:
            index = (row[x / 8] >> (7 - x % 8)) & 1;
            break;
        case 4:
            index = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
            break;
        case 8:
            index = row[x];
            break;
        case 16:
        case 32:
            if (layout.compression == COMPRESSION_BIT_FIELDS) {
                const uint8_t* p = row + x * (layout.bitsPerPixel / 8);
                const uint32_t w = layout.bitsPerPixel == 16 ? le16(p) : le32(p);
                r = fieldValue(w, layout.fields[0]);
                g = fieldValue(w, layout.fields[1]);
                b = fieldValue(w, layout.fields[2]);
            } else if (layout.bitsPerPixel == 16) { // 5-5-5, bit 15 ignored
                const uint32_t w = le16(row + 2 * x);
                r = static_cast<uint8_t>(((w >> 10) & 31) * 255 / 31);
                g = static_cast<uint8_t>(((w >> 5) & 31) * 255 / 31);
                b = static_cast<uint8_t>((w & 31) * 255 / 31);
            } else { // blue, green, red; the fourth byte is ignored
                const uint8_t* p = row + x * 4;
                b = p[0];
                g = p[1];
                r = p[2];
            }
            break;
        default: { // 24: blue, green, red
            const uint8_t* p = row + x * 3;
            b = p[0];
            g = p[1];
            r = p[2];
            break;
        }
        }
        if (index >= 0) {
            if (index >= paletteEntries) return false;
            const uint8_t* e = palette + index * 4;
            b = e[0];
            g = e[1];
            r = e[2];
        }
        uint8_t* o = out + x * 4;
        if (matchesColourKey(r, g, b, colourKey)) {
            o[0] = o[1] = o[2] = o[3] = 0;
        } else {
            o[0] = r;
            o[1] = g;
            o[2] = b;
            o[3] = 255;
        }
    }
    return true;
}

// Expands run-length data (8 or 4 bits per index) into plane, one byte per pixel, stored
// rows in order, each width bytes. Codes: a count above 0 repeats the next byte's index (4
// bits: its two nibbles in turn); 0 0 ends the row; 0 1 ends the image; 0 2 dx dy moves dx
// right and dy rows on; 0 n (n >= 3) is followed by n indices as stored, padded to an even
// byte count. Pixels no code reaches keep index 0, runs past a row's end are cut there, and
// data ending without the end code ends the image.
void expandRunLength(const uint8_t* src, int64_t n, const BmpLayout& layout, uint8_t* plane) {
    const bool fourBits = layout.compression == COMPRESSION_RLE4;
    const int64_t width = layout.width;
    const int64_t height = layout.height;
    int64_t x = 0, y = 0, i = 0;
    auto put = [&](uint8_t index) {
        if (x < width && y < height) plane[y * width + x] = index;
        ++x;
    };
    while (i + 1 < n && y < height) {
        const uint8_t count = src[i];
        const uint8_t value = src[i + 1];
        i += 2;
        if (count > 0) {
            for (int k = 0; k < count && x < width; ++k)
                put(fourBits ? (k % 2 == 0 ? value >> 4 : value & 0x0F) : value);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (i + 1 >= n) break;
            x += src[i];
            y += src[i + 1];
            i += 2;
        } else {
            const int64_t bytes = fourBits ? (value + 1) / 2 : value;
            for (int k = 0; k < value && x < width; ++k) {
                const int64_t at = i + (fourBits ? k / 2 : k);
                if (at >= n) break;
                put(fourBits ? (k % 2 == 0 ? src[at] >> 4 : src[at] & 0x0F) : src[at]);
            }
            i += (bytes + 1) & ~int64_t{1};
        }
    }
}

bool readBmp(FileReader& reader, const char* fileName, ImageBuffer& image, int32_t colourKey) {
    BmpLayout layout;
    ByteBlock palette;
    int64_t paletteEntries = 0;
    if (!readBmpHeaders(reader, fileName, layout, palette, paletteEntries)) return false;

    const bool runLength =
        layout.compression == COMPRESSION_RLE8 || layout.compression == COMPRESSION_RLE4;
    // Run-length data is taken to the end of the stream and expanded to 8-bit rows.
    const int64_t dataBytes = runLength ? imageBytesLeft(reader) : layout.stride * layout.height;
    if (dataBytes > imageBytesLeft(reader)) return false;
    ByteBlock data = allocateBytes(dataBytes);
    if (!data && dataBytes > 0) return false;
    if (!readImageBytes(reader, data.get(), dataBytes)) return false;
    fileReaderClose(reader);

    ByteBlock plane;
    const uint8_t* rows = data.get();
    if (runLength) {
        const int64_t planeBytes = layout.width * layout.height;
        // Runs give at most 255 pixels per two bytes; data standing for more than
        // MAX_PIXELS_PER_RUN_LENGTH_BYTE pixels per byte beyond the first million pixels
        // (rows left out by end codes alone) is refused, so that a file of a few bytes
        // never costs a decode of the largest image.
        if (planeBytes > (int64_t{1} << 20) &&
            planeBytes > dataBytes * MAX_PIXELS_PER_RUN_LENGTH_BYTE)
            return false;
        plane = allocateBytes(planeBytes);
        if (!plane && planeBytes > 0) return false;
        if (planeBytes > 0) std::memset(plane.get(), 0, static_cast<size_t>(planeBytes));
        if (planeBytes > 0) expandRunLength(data.get(), dataBytes, layout, plane.get());
        data.reset();
        rows = plane.get();
        layout.bitsPerPixel = 8;
        layout.compression = COMPRESSION_NONE;
        layout.stride = layout.width;
    }

    if (!resizeImageBuffer(image, static_cast<int32_t>(layout.width),
                           static_cast<int32_t>(layout.height)))
        return false;
    for (int64_t i = 0; i < layout.height; ++i) {
        // Output row i (0 = top) comes from the stored row that holds the image's row i.
        const int64_t stored = layout.topDown ? i : layout.height - 1 - i;
        if (!decodeBmpRow(rows + stored * layout.stride, image.pixels + i * layout.width * 4,
                          layout, palette.get(), paletteEntries, colourKey))
            return false;
    }
    image.hasAlpha = 0;
    return true;
}

} // namespace

bool loadBmpImage(ImageBuffer& image, const char* fileName, int32_t colourKey) {
    FileReader reader{};
    bool ok = fileName != nullptr && fileReaderOpen(reader, fileName) &&
              readBmp(reader, fileName, image, colourKey);
    fileReaderClose(reader);
    if (!ok) releaseImageBuffer(image);
    return ok;
}

bool writeBmpFile(const char* fileName, const ImageBuffer& image) {
    if (fileName == nullptr || isMemoryFileName(fileName)) return false;
    const int64_t width = image.width > 0 ? image.width : 0;
    const int64_t height = image.height > 0 ? image.height : 0;
    if (!imageSizeAllowed(width, height)) return false;
    if (width * height * 4 > image.capacity) return false;
    const int64_t rowBytes = (width * 3 + 3) & ~int64_t{3};
    const int64_t dataBytes = rowBytes * height;

    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, static_cast<uint32_t>(54 + dataBytes));
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, static_cast<uint32_t>(image.width));
    put32(header + 22, static_cast<uint32_t>(image.height));
    put16(header + 26, 1);
    put16(header + 28, 24);
    put32(header + 38, 10000);
    put32(header + 42, 10000);

    ByteBlock data = allocateBytes(dataBytes);
    if (!data && dataBytes > 0) return false;
    if (dataBytes > 0) std::memset(data.get(), 0, static_cast<size_t>(dataBytes));
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* src = image.pixels + (height - 1 - y) * width * 4; // bottom row first
        uint8_t* dst = data.get() + y * rowBytes;
        for (int64_t x = 0; x < width; ++x, src += 4, dst += 3) {
            if (src[3] == 255) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            } else { // DEFAULT_TRANSPARENT_COLOUR as stored: blue 128, green 0, red 255
                dst[0] = 128;
                dst[1] = 0;
                dst[2] = 255;
            }
        }
    }

    // The old file stays until the whole image is written.
    PlatformFile file = beginFileReplacement(fileName);
    if (!file) return false;
    bool ok = writeToFile(file, header, sizeof header);
    if (ok && dataBytes > 0) ok = writeToFile(file, data.get(), dataBytes);
    ok = ok && commitFileReplacement(file);
    closeFile(file);
    return ok;
}

} // namespace tdl
