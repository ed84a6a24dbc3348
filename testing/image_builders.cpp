// Test support: image files built by hand or by the image libraries (see image_builders.h).
#include "testing/image_builders.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <png.h>

#include <jpeglib.h>

namespace tdl::testing {

namespace {

// Little-endian, as BMP stores multi-byte fields: put32(b, 2, 0x12345678) writes 78 56 34 12.
void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, v);
    put16(b, at + 2, v >> 16);
}

} // namespace

// Rows are padded to whole 32-bit words: width 3 at 24 bits is 72 bits, (72 + 31) / 32 = 3 words,
// 12 bytes.
int64_t bmpStride(int64_t width, int bitsPerPixel) {
    return (width * bitsPerPixel + 31) / 32 * 4;
}

Bytes buildBmp(const BmpLayout& layout) {
    // The 14-byte file header plus the info header at its declared size, raised to at least 4 so
    // the size field fits. Header size 12 gives 26 bytes, 40 gives 54.
    const size_t header = 14 + std::max<size_t>(layout.headerSize, 4);
    Bytes b(header, 0);
    b[0] = 'B';
    b[1] = 'M';
    // By default pixels start right after the headers and palette: 54 + 256 * 4 = 1078 for a
    // 40-byte header and 256 entries.
    const int64_t offset = layout.dataOffsetOverride >= 0
                               ? layout.dataOffsetOverride
                               : static_cast<int64_t>(header + layout.palette.size());
    put32(b, 10, static_cast<uint32_t>(offset));
    // Written as given. Only 12, or sizes of 40 and up, fill the fields after it; any other size
    // leaves them zero.
    put32(b, 14, layout.headerSize);
    if (layout.headerSize == 12) {
        // The core header's fields are 16-bit, so width and height keep only their low 16 bits.
        put16(b, 18, static_cast<uint32_t>(layout.width));
        put16(b, 20, static_cast<uint32_t>(layout.height));
        put16(b, 22, 1);
        put16(b, 24, layout.bitsPerPixel);
    } else if (layout.headerSize >= 40) {
        put32(b, 18, static_cast<uint32_t>(layout.width));
        put32(b, 22, static_cast<uint32_t>(layout.height));
        put16(b, 26, 1);
        put16(b, 28, layout.bitsPerPixel);
        put32(b, 30, layout.compression);
    }
    b.insert(b.end(), layout.palette.begin(), layout.palette.end());
    // Rows of absurd widths (malformed fixtures) are stored as given, unpadded.
    const int64_t stride = bmpStride(layout.width < 0 ? 0 : layout.width, layout.bitsPerPixel);
    for (const Bytes& row : layout.rows) {
        // Each row is zero-padded or cut to exactly stride bytes. A 9-byte row of width 3 at 24
        // bits becomes 12 bytes.
        Bytes padded(stride > (1 << 20) ? row.size() : static_cast<size_t>(stride), 0);
        std::copy_n(row.begin(), std::min(row.size(), padded.size()), padded.begin());
        b.insert(b.end(), padded.begin(), padded.end());
    }
    // The size field is set after all rows but before truncation, so a truncated file still
    // declares its full length.
    put32(b, 2, static_cast<uint32_t>(b.size()));
    // truncateTo only shortens; a value at or past the size leaves the file whole.
    if (layout.truncateTo >= 0 && static_cast<size_t>(layout.truncateTo) < b.size())
        b.resize(static_cast<size_t>(layout.truncateTo));
    return b;
}

namespace {

// libpng's write callback appends each piece it writes to the Bytes given as its io pointer.
void pngAppend(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// The output is memory, so there is nothing to flush.
void pngNoFlush(png_structp) {}

// Palette images store one index per pixel. Every type not listed, RGB with alpha among them,
// counts 4 channels.
int pngChannels(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

// Packs one row of samples at the layout's bit depth, big-endian as PNG stores them.
Bytes packPngRow(const PngLayout& layout, uint32_t y) {
    const int channels = pngChannels(layout.colourType);
    // perRow counts samples; bytes round up. Width 5 grey at 2 bits is 10 bits, so (10 + 7) / 8 =
    // 2 bytes.
    const size_t perRow = static_cast<size_t>(layout.width) * channels;
    Bytes row((perRow * layout.bitDepth + 7) / 8, 0);
    for (size_t i = 0; i < perRow; ++i) {
        // Samples are read row-major at y * perRow, so samples must hold height * perRow values.
        const uint32_t v = layout.samples[y * perRow + i];
        if (layout.bitDepth == 16) {
            row[i * 2] = static_cast<uint8_t>(v >> 8);
            row[i * 2 + 1] = static_cast<uint8_t>(v);
        } else if (layout.bitDepth == 8) {
            row[i] = static_cast<uint8_t>(v);
        } else {
            const size_t bit = i * layout.bitDepth;
            // Sub-byte samples fill each byte from its high bit down. At depth 2, sample 1 starts
            // at bit 2 and is shifted left by 8 - 2 - 2 = 4.
            row[bit / 8] |= static_cast<uint8_t>(v << (8 - layout.bitDepth - bit % 8));
        }
    }
    return row;
}

} // namespace

Bytes buildPng(const PngLayout& layout) {
    Bytes out;
    // With no error handler given, libpng reports errors by a longjmp to the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // png_write_image takes one pointer per image row, so every row is packed first, and the rows
    // must outlive the write.
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < layout.height; ++y)
        rows.push_back(packPngRow(layout, y));
    std::vector<png_bytep> pointers;
    for (Bytes& r : rows)
        pointers.push_back(r.data());
    // Any libpng error returns here: both structs are freed, and empty Bytes mean failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, pngAppend, pngNoFlush);
    // A small size makes libpng split the compressed data over many IDAT chunks.
    if (layout.idatSize > 0) png_set_compression_buffer_size(png, layout.idatSize);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Bytes are taken as whole RGB triples, and a trailing one or two bytes are ignored: 7 bytes
    // give 2 entries.
    for (size_t i = 0; i + 2 < layout.palette.size(); i += 3)
        palette.push_back(
            png_color{layout.palette[i], layout.palette[i + 1], layout.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_color_16 trnsColour{};
    if (!layout.trns.empty()) {
        // For palette images trns holds one alpha per entry.
        if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, layout.trns.data(), static_cast<int>(layout.trns.size()),
                         nullptr);
        } else {
            // For other types trns[0] serves as both grey and red, trns[1] as green and trns[2] as
            // blue; missing ones are 0.
            trnsColour.gray = layout.trns[0];
            trnsColour.red = layout.trns[0];
            trnsColour.green = layout.trns.size() > 1 ? layout.trns[1] : 0;
            trnsColour.blue = layout.trns.size() > 2 ? layout.trns[2] : 0;
            png_set_tRNS(png, info, nullptr, 0, &trnsColour);
        }
    }
    png_write_info(png, info);
    // For an interlaced image, png_write_image runs every interlace pass itself.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

// Compresses `samples` (rows of width x components bytes, in `inSpace`), with fullChroma at
// full chroma resolution, so small colour fixtures survive within a tight tolerance;
// `configure` sets the rest of the compressor after its defaults.
template <typename Configure>
Bytes compressJpeg(uint32_t width, uint32_t height, int components, J_COLOR_SPACE inSpace,
                   const Bytes& samples, Configure configure, bool fullChroma = true) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows the buffer itself. buffer and size are final only after
    // jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = inSpace;
    // The defaults depend on in_color_space, so it is set first. configure runs afterwards so its
    // settings override the defaults.
    jpeg_set_defaults(&cinfo);
    configure(cinfo);
    // Sampling factors of 1x1 on every component disable chroma subsampling. This comes after
    // configure because a colourspace change there resets the components.
    for (int i = 0; fullChroma && i < cinfo.num_components; ++i) {
        cinfo.comp_info[i].h_samp_factor = 1;
        cinfo.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows come one at a time from samples, which needs width * components bytes for every
        // row. JSAMPROW is non-const, hence the cast.
        JSAMPROW row = const_cast<uint8_t*>(samples.data()) +
                       static_cast<size_t>(cinfo.next_scanline) * width * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Copied out and then freed with free, matching libjpeg's own allocation of the memory
    // destination.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

} // namespace

Bytes buildJpeg(uint32_t width, uint32_t height, int components, const Bytes& samples,
                int quality) {
    // Any component count other than 1 is compressed as RGB.
    return compressJpeg(
        width, height, components, components == 1 ? JCS_GRAYSCALE : JCS_RGB, samples,
        [quality](jpeg_compress_struct& cinfo) { jpeg_set_quality(&cinfo, quality, TRUE); });
}

Bytes buildSavedJpeg(uint32_t width, uint32_t height, int components, const Bytes& samples,
                     const JpegSettings& settings) {
    // Passing false keeps libjpeg's default chroma subsampling.
    return compressJpeg(
        width, height, components, components == 1 ? JCS_GRAYSCALE : JCS_RGB, samples,
        [&settings](jpeg_compress_struct& cinfo) {
            jpeg_set_quality(&cinfo, settings.quality, TRUE);
            if (settings.progressive) jpeg_simple_progression(&cinfo);
            cinfo.optimize_coding = settings.optimizeCoding ? TRUE : FALSE;
            cinfo.arith_code = settings.arithmeticCoding ? TRUE : FALSE;
        },
        false);
}

Bytes buildFourComponentJpeg(uint32_t width, uint32_t height, const Bytes& samples, bool ycck,
                             bool adobeMarker) {
    return compressJpeg(width, height, 4, JCS_CMYK, samples, [&](jpeg_compress_struct& cinfo) {
        // The input is always CMYK; this chooses whether libjpeg stores it as CMYK or converts it
        // to YCCK.
        jpeg_set_colorspace(&cinfo, ycck ? JCS_YCCK : JCS_CMYK);
        cinfo.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
        // The quality is set after the colourspace so its tables apply to the components set up
        // there.
        jpeg_set_quality(&cinfo, 100, TRUE);
    });
}

} // namespace tdl::testing
