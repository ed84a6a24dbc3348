// PNG reader and writer over libpng 1.6. libpng's errors leave through png_longjmp to the
// setjmp of the engine function that made the call; those functions keep only plain data in
// their frames, so no destructor is skipped by the jump.
#include "graphics/png_codec.h"

#include "graphics/image_reading.h"
#include "platform/files.h"
#include "runtime/memory_files.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tdl {

PngReadState pngReadState;
bool pngErrorFlag = false;

void pngErrorCallback(png_structp png, png_const_charp) {
    pngErrorFlag = true;
    // libpng 1.6 aborts the process when an error callback returns.
    png_longjmp(png, 1);
}

void pngWarningCallback(png_structp, png_const_charp) {}

void pngReadCallback(png_structp png, png_bytep destination, size_t n) {
    auto* stream = static_cast<FileReader*>(png_get_io_ptr(png));
    if (n == 0 || stream == nullptr) return;
    // A stream that ends early must not let libpng go on with bytes that were never read.
    if (n > static_cast<uint64_t>(INT64_MAX) ||
        !readImageBytes(*stream, destination, static_cast<int64_t>(n)))
        png_error(png, "read past the end of the stream");
}

namespace {

struct PngWriteStream {
    PlatformFile file;
};

} // namespace

void pngWriteCallback(png_structp png, png_bytep source, size_t n) {
    auto* stream = static_cast<PngWriteStream*>(png_get_io_ptr(png));
    if (n > static_cast<uint64_t>(INT64_MAX) ||
        !writeToFile(stream->file, source, static_cast<int64_t>(n)))
        png_error(png, "write failed");
}

void pngFlushCallback(png_structp) {}

void closePngFile() {
    if (pngReadState.png != nullptr)
        png_destroy_read_struct(&pngReadState.png,
                                pngReadState.info != nullptr ? &pngReadState.info : nullptr,
                                nullptr);
    pngReadState.png = nullptr;
    pngReadState.info = nullptr;
    if (pngReadState.stream != nullptr) {
        fileReaderClose(*pngReadState.stream);
        std::free(pngReadState.stream);
        pngReadState.stream = nullptr;
    }
}

namespace {

// The deflate format's largest expansion: a one-bit length code for 258-byte matches and a
// one-bit distance code give 258 bytes per two bits, 1032 per byte; no stream gives more.
constexpr int64_t MAX_INFLATE_RATIO = 1032;

uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Bytes of compressed image data the stream holds: the run of IDAT chunks from the one
// png_read_info stopped in (its length and name read, the stream just past them), each
// counted up to the end of the stream. -1 when the stream is not just past an IDAT chunk's
// name. The stream's position is left as it was.
int64_t imageDataBytes(FileReader& stream) {
    const int64_t start = stream.position;
    int64_t at = start - 8, total = 0;
    bool first = true;
    uint8_t head[8];
    for (; at >= 0; first = false) {
        stream.position = at;
        if (!readImageBytes(stream, head, 8) || std::memcmp(head + 4, "IDAT", 4) != 0) {
            if (first) total = -1;
            break;
        }
        total += std::min<int64_t>(be32(head), imageBytesLeft(stream));
        at += 12 + static_cast<int64_t>(be32(head));
    }
    stream.position = start;
    return total;
}

// True when the image's rows, as filtered bytes before compression, can come out of the
// compressed data there is. The rows hold at least width x height x bits per pixel bits,
// and one filter byte per row when the image is not interlaced.
bool imageDataCanHoldPicture(png_structp png, png_infop info, FileReader& stream) {
    const int64_t available = imageDataBytes(stream);
    if (available < 0) return true;
    const int64_t width = png_get_image_width(png, info);
    const int64_t height = png_get_image_height(png, info);
    const int64_t bitsPerPixel =
        static_cast<int64_t>(png_get_channels(png, info)) * png_get_bit_depth(png, info);
    const int64_t filterBytes =
        png_get_interlace_type(png, info) == PNG_INTERLACE_NONE ? height : 0;
    return width * height * bitsPerPixel / 8 + filterBytes <= available * MAX_INFLATE_RATIO;
}

void printPngRejection(const char* first, const char* fileName, int value, const char* second) {
    std::printf(first, fileName, value);
    std::printf("%s\n", second);
    std::fflush(stdout);
}

// The header part of the open, on the stream already in pngReadState. Every libpng call here
// may jump back to the setjmp below; nothing read after the jump was changed after it.
bool readPngHeader(const char* fileName, int32_t& width, int32_t& height, int32_t& rowBytes,
                   int32_t& channels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorCallback,
                                             pngWarningCallback);
    if (png == nullptr) return false;
    pngReadState.png = png;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) return false;
    pngReadState.info = info;
    if (setjmp(png_jmpbuf(png))) return false;

    // Any size the format allows passes libpng's header check, so that the size test below,
    // made before anything is sized by it, sees (and logs) every image too large.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_read_fn(png, pngReadState.stream, pngReadCallback);
    png_read_info(png, info);
    if (pngErrorFlag) return false;
    if (!imageSizeAcceptedFor(fileName, png_get_image_width(png, info),
                              png_get_image_height(png, info)))
        return false;
    // Compressed data too short for the stated picture fails now, before any buffer of its
    // size is made or filled, as libpng would fail on it once the data ran out.
    if (!imageDataCanHoldPicture(png, info, *pngReadState.stream)) return false;

    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_expand(png);
    if (pngErrorFlag) return false;
    if (bitDepth == 16) png_set_strip_16(png);
    if (bitDepth < 8) png_set_packing(png);
    // Interlaced images are read whole by png_read_image only with this set.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (pngErrorFlag) return false;

    const int outChannels = png_get_channels(png, info);
    if (outChannels != 1 && outChannels != 3 && outChannels != 4) return false;
    const int outDepth = png_get_bit_depth(png, info);
    if (outDepth != 8) {
        printPngRejection("File %s has bit depth %d.\n", fileName, outDepth,
                          "Only bit depth of 8 is supported.");
        return false;
    }
    const int outType = png_get_color_type(png, info);
    if (outType != PNG_COLOR_TYPE_GRAY && outType != PNG_COLOR_TYPE_RGB &&
        outType != PNG_COLOR_TYPE_RGB_ALPHA) {
        std::printf("File %s has unsupported color type.\n", fileName);
        std::printf("Types GRAY, RGB and RGB_ALPHA are supported.\n");
        std::fflush(stdout);
        return false;
    }
    if (pngErrorFlag) return false;
    const uint32_t h = png_get_image_height(png, info);
    const uint32_t w = png_get_image_width(png, info);
    if (h == 0 || !imageSizeAllowed(w, h)) return false;
    const size_t rb = png_get_rowbytes(png, info);
    if (rb != static_cast<size_t>(w) * static_cast<size_t>(outChannels)) return false;

    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    rowBytes = static_cast<int32_t>(rb);
    channels = outChannels;
    return true;
}

} // namespace

bool openPngFile(const char* fileName, int32_t& width, int32_t& height, int32_t& rowBytes,
                 int32_t& channels) {
    pngErrorFlag = false;
    closePngFile();
    if (fileName == nullptr) return false;

    auto* stream = static_cast<FileReader*>(std::calloc(1, sizeof(FileReader)));
    if (stream == nullptr) return false;
    uint8_t signature[4];
    bool ok = fileReaderOpen(*stream, fileName) != 0 && readImageBytes(*stream, signature, 4) &&
              signature[1] == 'P' && signature[2] == 'N' && signature[3] == 'G';
    // Back to the first byte (the reader reads at its position, from its buffer here): libpng
    // checks the whole signature itself.
    stream->position = 0;
    if (!ok) {
        fileReaderClose(*stream);
        std::free(stream);
        return false;
    }
    pngReadState.stream = stream;
    return readPngHeader(fileName, width, height, rowBytes, channels);
}

bool readPngRows(uint8_t* block, uint8_t** rows) {
    png_structp png = pngReadState.png;
    png_infop info = pngReadState.info;
    if (png == nullptr || info == nullptr) return false;
    const uint32_t height = png_get_image_height(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    for (uint32_t i = 0; i < height; ++i)
        rows[i] = block + i * rowBytes;
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    if (pngErrorFlag) return false;
    // The pixels are complete: damage after the image data does not fail the read.
    if (setjmp(png_jmpbuf(png))) return true;
    png_read_end(png, info);
    return true;
}

bool loadPngImage(ImageBuffer& image, const char* fileName, int32_t colourKey) {
    int32_t width = 0, height = 0, rowBytes = 0, channels = 0;
    if (!openPngFile(fileName, width, height, rowBytes, channels)) {
        closePngFile();
        return false;
    }
    const int64_t blockBytes = static_cast<int64_t>(rowBytes) * height;
    ByteBlock block = allocateBytes(blockBytes);
    auto* rows = static_cast<uint8_t**>(std::calloc(static_cast<size_t>(height), sizeof(uint8_t*)));
    bool ok = block != nullptr && rows != nullptr;
    if (ok) {
        // Rows libpng leaves unwritten (damaged compressed data it tolerates) stay zero.
        std::memset(block.get(), 0, static_cast<size_t>(blockBytes));
        ok = readPngRows(block.get(), rows);
    }
    std::free(rows);
    closePngFile();
    if (!ok || !resizeImageBuffer(image, width, height)) return false;
    if (channels != 4) image.hasAlpha = 0;

    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = block.get() + static_cast<int64_t>(y) * rowBytes;
        uint8_t* dst = image.pixels + static_cast<int64_t>(y) * width * 4;
        for (int32_t x = 0; x < width; ++x, dst += 4) {
            if (channels == 1) {
                dst[0] = dst[1] = dst[2] = src[x];
                dst[3] = 255;
            } else if (channels == 3) {
                const uint8_t* p = src + x * 3;
                if (matchesColourKey(p[0], p[1], p[2], colourKey)) {
                    dst[0] = dst[1] = dst[2] = dst[3] = 0;
                } else {
                    dst[0] = p[0];
                    dst[1] = p[1];
                    dst[2] = p[2];
                    dst[3] = 255;
                }
            } else {
                const uint8_t* p = src + x * 4;
                dst[0] = p[0];
                dst[1] = p[1];
                dst[2] = p[2];
                dst[3] = p[3];
            }
        }
    }
    return true;
}

namespace {

// The libpng part of the save; the file is open and rows[] filled. No error callbacks are
// installed, so libpng's default handler reports on stderr and jumps back here.
bool writePngStream(PngWriteStream* stream, uint8_t** rows, int32_t width, int32_t height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, stream, pngWriteCallback, pngFlushCallback);
    png_set_IHDR(png, info, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_packing(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePngFile(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height) {
    if (fileName == nullptr || isMemoryFileName(fileName)) return false;
    if (pixels == nullptr || width <= 0 || height <= 0 || !imageSizeAllowed(width, height))
        return false;
    auto* rows = static_cast<uint8_t**>(std::calloc(static_cast<size_t>(height), sizeof(uint8_t*)));
    if (rows == nullptr) return false;
    for (int32_t i = 0; i < height; ++i)
        rows[i] = const_cast<uint8_t*>(pixels) + static_cast<int64_t>(i) * width * 4;
    PngWriteStream stream;
    // The old file stays until the whole image is written.
    stream.file = beginFileReplacement(fileName);
    bool ok = static_cast<bool>(stream.file) && writePngStream(&stream, rows, width, height) &&
              commitFileReplacement(stream.file);
    closeFile(stream.file);
    std::free(rows);
    return ok;
}

} // namespace tdl
