// ImageBuffer operations and saveImageFile, which chooses the writer by the file's extension.
#include "graphics/image_buffer.h"

#include "graphics/bmp_codec.h"
#include "graphics/jpeg_codec.h"
#include "graphics/png_codec.h"
#include "runtime/error_log.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tdl {

// Copying is deleted, so each pixel block has one owner, freed here.
ImageBuffer::~ImageBuffer() {
    std::free(pixels);
}

// Negative sizes are refused; each side is at most 16384, and the product times 4, in 64 bits,
// must not exceed 256 MiB: 8192 x 8192 (exactly 256 MiB) passes, 16384 x 16384 (1 GiB) fails.
bool imageSizeAllowed(int64_t width, int64_t height) {
    if (width < 0 || height < 0) return false;
    if (width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE) return false;
    return width * height * 4 <= IMAGE_MAX_BYTES;
}

bool imageSizeAcceptedFor(const char* fileName, int64_t width, int64_t height) {
    if (imageSizeAllowed(width, height)) return true;
    // Only non-negative sizes are logged; a negative one is refused without a log line.
    if (width >= 0 && height >= 0) logImageTooLarge(fileName, width, height, IMAGE_MAX_SIDE);
    return false;
}

void logImageTooLarge(const char* fileName, int64_t width, int64_t height, int64_t limit) {
    char line[600];
    // The file name is cut to 400 characters so the line fits its 600 bytes; the byte limit is
    // printed in MiB (256).
    std::snprintf(line, sizeof line,
                  "Image %.400s is too large: %" PRId64 " x %" PRId64 " pixels (at most %" PRId64
                  " per side and %" PRId64 " MiB)\n",
                  fileName != nullptr ? fileName : "", width, height, limit, IMAGE_MAX_BYTES >> 20);
    appendErrorLog(line);
}

void releaseImageBuffer(ImageBuffer& image) {
    std::free(image.pixels);
    image.pixels = nullptr;
    image.hasAlpha = 1;
    image.width = 0;
    image.height = 0;
    image.capacity = 0;
}

bool resizeImageBuffer(ImageBuffer& image, int32_t width, int32_t height) {
    if (!imageSizeAllowed(width, height)) {
        releaseImageBuffer(image);
        return false;
    }
    // Cannot overflow int32_t: imageSizeAllowed has already capped it at 256 MiB.
    const int32_t need = width * height * 4;
    // A block at least as large is kept; a smaller one is released first, so when malloc fails the
    // buffer is left empty with capacity 0.
    if (image.capacity < need) {
        releaseImageBuffer(image);
        image.pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(need)));
        if (image.pixels == nullptr) return false;
        image.capacity = need;
    }
    image.width = width;
    image.height = height;
    // Only the need bytes are zeroed, not any spare capacity of a kept block.
    if (need > 0) std::memset(image.pixels, 0, static_cast<size_t>(need));
    return true;
}

namespace {

enum class ImageFormat { BMP, PNG, JPEG };

// Compares three characters, folding ext to lower case; lower must already be lower case.
bool extensionIs(const char* ext, const char* lower) {
    for (int i = 0; i < 3; ++i) {
        char c = ext[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// The name must be longer than 4 characters with '.' fourth from the end; ".png" alone is BMP.
ImageFormat formatOfName(const char* name) {
    const size_t n = std::strlen(name);
    // For example "a.PNG" gives PNG, while "x.jpeg" has no '.' fourth from the end and gives BMP.
    if (n <= 4 || name[n - 4] != '.') return ImageFormat::BMP;
    if (extensionIs(name + n - 3, "png")) return ImageFormat::PNG;
    if (extensionIs(name + n - 3, "jpg")) return ImageFormat::JPEG;
    return ImageFormat::BMP;
}

} // namespace

bool saveImageFile(ImageBuffer& image, const char* fileName) {
    if (fileName == nullptr) return false;
    switch (formatOfName(fileName)) {
    case ImageFormat::PNG:
        return writePngFile(fileName, image.pixels, image.width, image.height);
    case ImageFormat::JPEG:
        // With capacity 0 there are no pixels to swap; the loop also stops at the block's end if
        // width x height outruns it.
        if (image.capacity != 0) {
            // The JPEG writer takes blue, green, red, ignored; the buffer is left that way.
            const int64_t count = static_cast<int64_t>(image.width) * image.height;
            for (int64_t i = 0; i < count && (i + 1) * 4 <= image.capacity; ++i) {
                uint8_t* p = image.pixels + i * 4;
                const uint8_t r = p[0];
                p[0] = p[2];
                p[2] = r;
            }
        }
        return writeJpegFile(fileName, image.pixels, image.width, image.height);
    case ImageFormat::BMP:
        break;
    }
    return writeBmpFile(fileName, image);
}

} // namespace tdl
