// BMP reading and writing. Every size read from a file is checked in 64 bits against the
// stream and the image limits before it sizes an allocation or an index.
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

bool validBitsPerPixel(uint32_t bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// What the headers say, after the checks.
struct BmpLayout {
    int64_t width = 0;
    int64_t height = 0;   // magnitude
    bool topDown = false; // rows stored top row first (negative height)
    uint32_t bitsPerPixel = 0;
    int64_t stride = 0; // bytes per stored row, a multiple of 4
};

// Reads the file and info headers and the palette. Palette entries are kept as 4 bytes
// each: blue, green, red, reserved.
bool readBmpHeaders(FileReader& reader, BmpLayout& layout, ByteBlock& palette,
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
    }
    if (height < 0) {
        layout.topDown = true;
        height = -height; // 64-bit, so INT32_MIN cannot wrap; the size check refuses it
    }
    layout.height = height;
    if (!validBitsPerPixel(layout.bitsPerPixel)) return false;
    if (!imageSizeAllowed(layout.width, layout.height)) return false;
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
        case 16: {
            const uint32_t w = le16(row + 2 * x);
            r = static_cast<uint8_t>(((w >> 10) & 31) * 255 / 31);
            g = static_cast<uint8_t>(((w >> 5) & 31) * 255 / 31);
            b = static_cast<uint8_t>((w & 31) * 255 / 31);
            break;
        }
        default: { // 24 and 32: blue, green, red; the fourth byte of 32 is ignored
            const uint8_t* p = row + x * (layout.bitsPerPixel / 8);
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

bool readBmp(FileReader& reader, ImageBuffer& image, int32_t colourKey) {
    BmpLayout layout;
    ByteBlock palette;
    int64_t paletteEntries = 0;
    if (!readBmpHeaders(reader, layout, palette, paletteEntries)) return false;

    const int64_t dataBytes = layout.stride * layout.height;
    if (dataBytes > imageBytesLeft(reader)) return false;
    ByteBlock data = allocateBytes(dataBytes);
    if (!data && dataBytes > 0) return false;
    if (!readImageBytes(reader, data.get(), dataBytes)) return false;
    fileReaderClose(reader);

    if (!resizeImageBuffer(image, static_cast<int32_t>(layout.width),
                           static_cast<int32_t>(layout.height)))
        return false;
    for (int64_t i = 0; i < layout.height; ++i) {
        // Output row i (0 = top) comes from the stored row that holds the image's row i.
        const int64_t stored = layout.topDown ? i : layout.height - 1 - i;
        if (!decodeBmpRow(data.get() + stored * layout.stride, image.pixels + i * layout.width * 4,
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
              readBmp(reader, image, colourKey);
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
