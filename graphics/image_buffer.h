// ImageBuffer: the engine's one RGBA image in memory, filled by the BMP, PNG and JPEG readers
// and taken by the sprite store, fonts, backgrounds and image saving. Also the size limits
// every reader applies to outside data, and saveImageFile, which picks a writer by extension.
#pragma once

#include <cstdint>

namespace tdl {

struct ImageBuffer {
    uint8_t hasAlpha =
        1;             // 1: alpha comes from the image (or empty); 0: alpha only marks keyed pixels
    int32_t width = 0; // pixels
    int32_t height = 0;        // pixels
    uint8_t* pixels = nullptr; // width * height * 4 bytes, red, green, blue, alpha; top row first
    int32_t capacity = 0;      // bytes allocated at pixels

    ImageBuffer() = default;
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;
    ~ImageBuffer();
};

// No colour key: every pixel keeps its colour.
inline constexpr int32_t NO_COLOUR_KEY = -1;

// Limits on images from outside data. A side beyond IMAGE_MAX_SIDE can never become a
// texture on any driver we run on, and IMAGE_MAX_BYTES keeps one decode from exhausting
// memory (it is also well inside the 32-bit capacity field).
inline constexpr int64_t IMAGE_MAX_SIDE = 16384;
inline constexpr int64_t IMAGE_MAX_BYTES = int64_t{256} << 20;

// True when an image of width x height (either may be 0) fits the limits above.
bool imageSizeAllowed(int64_t width, int64_t height);

// The readers' size test on a file's stated size: imageSizeAllowed, and when it fails for
// sizes that are not negative, one line in the diagnostic log naming the file and its size.
bool imageSizeAcceptedFor(const char* fileName, int64_t width, int64_t height);

// The diagnostic log line of an image refused for its size (limit: the largest side taken).
void logImageTooLarge(const char* fileName, int64_t width, int64_t height, int64_t limit);

// Frees the pixel block and returns the buffer to the empty state (hasAlpha 1).
void releaseImageBuffer(ImageBuffer& image);

// Makes room for width x height pixels: a buffer too small is released and given a new block
// of exactly that size; a larger one keeps its block. Sets the sizes and zeroes the pixels.
// Returns false, with the buffer released, for sizes outside the limits or when memory runs out.
bool resizeImageBuffer(ImageBuffer& image, int32_t width, int32_t height);

// The colour test of the readers: a pixel whose red | green << 8 | blue << 16 equals the key.
inline bool matchesColourKey(uint8_t r, uint8_t g, uint8_t b, int32_t key) {
    return key != NO_COLOUR_KEY && (static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 |
                                    static_cast<uint32_t>(b) << 16) == static_cast<uint32_t>(key);
}

// Writes the buffer as PNG (name ending ".png"), JPEG (".jpg", any letter case) or otherwise
// as a 24-bit BMP; true when the whole file was written. A JPEG save leaves the buffer's red
// and blue bytes exchanged.
bool saveImageFile(ImageBuffer& image, const char* fileName);

} // namespace tdl
