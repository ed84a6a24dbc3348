// Sprite store: texture upload with the flipped lower-left layout, the CPU mip chain built in
// place in the upload's one scratch buffer, sprite creation, loading and deletion, and the
// two pixel filters.
#include "graphics/sprite_store.h"

#include "graphics/bmp_codec.h"
#include "graphics/image_reading.h"
#include "graphics/jpeg_codec.h"
#include "graphics/offscreen_screens.h"
#include "graphics/png_codec.h"
#include "graphics/render_state.h"
#include "runtime/numeric_helpers.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tdl {

int32_t textureSideFor(int32_t size) {
    int32_t side = MIN_TEXTURE_SIDE;
    while (side < size && side < (1 << 30))
        side *= 2;
    return side;
}

int32_t maxTextureSide() {
    GLint m = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m);
    if (m <= 0) m = 64; // the least every GL implementation must give
    return m > IMAGE_MAX_SIDE ? static_cast<int32_t>(IMAGE_MAX_SIDE) : m;
}

uint32_t setTransparentColour(OpenGLLumora& g, uint32_t colour) {
    g.transparentColour = colour;
    g.fontColourKey = colour;
    return colour;
}

void deleteSprite(OpenGLLumora& g, int32_t id) {
    if (id < 0 || id >= SPRITE_TABLE_SIZE || g.sprites == nullptr) return;
    std::free(g.alphaMasks[id]);
    g.alphaMasks[id] = nullptr;
    bindSpriteTexture(g, -1, -1, 0);
    SpriteRecord& s = g.sprites[id];
    if (s.tex != 0) deleteTextures(1, &s.tex);
    if (s.texMip != 0) deleteTextures(1, &s.texMip);
    s.tex = 0;
    s.texMip = 0;
    s.uMax = 1.0f;
    s.vMax = 1.0f;
    s.texW = -1;
    s.texH = -1;
    s.w = 0;
    s.h = 0;
}

namespace {

void setUnpackState() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

void uploadLevel(GLint level, int32_t w, int32_t h, const uint8_t* pixels) {
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

// The normal map of a w x h block of RGBA pixels (rows as stored) into dst.
void normalMapPixels(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h) {
    auto height = [&](int32_t x, int32_t y) {
        return static_cast<float>(src[(static_cast<size_t>(y) * w + x) * 4 + 2]);
    };
    for (int32_t y = 0; y < h; ++y) {
        const int32_t yb = (y - 1 + h) % h, ya = (y + 1) % h;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t xl = (x - 1 + w) % w, xr = (x + 1) % w;
            const float nx = (height(xl, yb) + 2 * height(xl, y) + height(xl, ya) - height(xr, yb) -
                              2 * height(xr, y) - height(xr, ya)) /
                             255.0f;
            const float ny = (height(xl, ya) + 2 * height(x, ya) + height(xr, ya) - height(xl, yb) -
                              2 * height(x, yb) - height(xr, yb)) /
                             255.0f;
            const float s = 1.0f / std::sqrt(nx * nx + ny * ny + 1.0f);
            const size_t at = (static_cast<size_t>(y) * w + x) * 4;
            dst[at + 0] = static_cast<uint8_t>(truncToInt32((nx * s + 1.0f) * 0.5f * 255.0f));
            dst[at + 1] = static_cast<uint8_t>(truncToInt32((ny * s + 1.0f) * 0.5f * 255.0f));
            dst[at + 2] = static_cast<uint8_t>(truncToInt32((s + 1.0f) * 0.5f * 255.0f));
            dst[at + 3] = src[at + 3];
        }
    }
}

// Halves a w x h block to (w / 2) x h in place, averaging horizontal pairs byte by byte.
// Output pixel n is written after pixels 2n and 2n + 1 are read, and every later read lies
// beyond n, so nothing is read after being overwritten.
void halveWidthInPlace(uint8_t* p, int32_t w, int32_t h) {
    const int32_t half = w / 2;
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < half; ++i) {
            const uint8_t* a = p + (static_cast<size_t>(j) * w + 2 * i) * 4;
            uint8_t* o = p + (static_cast<size_t>(j) * half + i) * 4;
            for (int c = 0; c < 4; ++c)
                o[c] = static_cast<uint8_t>((a[c] + a[c + 4]) >> 1);
        }
}

// Halves a w x h block to w x (h / 2) in place, averaging vertical pairs byte by byte.
void halveHeightInPlace(uint8_t* p, int32_t w, int32_t h) {
    const int32_t half = h / 2;
    for (int32_t k = 0; k < half; ++k)
        for (int32_t i = 0; i < w; ++i) {
            const uint8_t* a = p + (static_cast<size_t>(2 * k) * w + i) * 4;
            const uint8_t* b = a + static_cast<size_t>(w) * 4;
            uint8_t* o = p + (static_cast<size_t>(k) * w + i) * 4;
            for (int c = 0; c < 4; ++c)
                o[c] = static_cast<uint8_t>((a[c] + b[c]) >> 1);
        }
}

// Reduces a level of side 2S to side S in place. Output (n, m) combines the pixel (2n, 2m)
// with weight 4, its right neighbour (2n + 1, 2m) with 2, the pixel above it in storage
// order (2n, 2m + 1) with 2 and (2n + 1, 2m + 1) with 1; the right samples are used only
// while n < S - 1 and the upper-row samples only while m < S - 1, and the weights left are
// divided by their sum. Every read lies at index 4mS + 2n or beyond, never before the output
// index mS + n, so no pixel is read after an earlier output overwrote it.
void reduceLevelInPlace(uint8_t* p, int32_t S) {
    const size_t big = static_cast<size_t>(S) * 2;
    for (int32_t m = 0; m < S; ++m)
        for (int32_t n = 0; n < S; ++n) {
            const uint8_t* c0 = p + (static_cast<size_t>(2 * m) * big + 2 * n) * 4;
            const uint8_t* c1 = c0 + big * 4; // row 2m + 1
            const bool right = n < S - 1, up = m < S - 1;
            uint8_t* o = p + (static_cast<size_t>(m) * S + n) * 4;
            for (int c = 0; c < 4; ++c) {
                uint32_t v;
                if (right && up)
                    v = (4u * c0[c] + 2u * c0[c + 4] + 2u * c1[c] + c1[c + 4]) / 9;
                else if (right)
                    v = (2u * c0[c] + c0[c + 4]) / 3;
                else if (up)
                    v = (2u * c0[c] + c1[c]) / 3;
                else
                    v = c0[c];
                o[c] = static_cast<uint8_t>(v);
            }
        }
}

// The square mip-mapped copy, made from the upload buffer, which it consumes.
void makeMipCopy(uint8_t* buffer, int32_t texW, int32_t texH, uint32_t* mipName) {
    setUnpackState();
    glGenTextures(1, mipName);
    bindTexture2D(*mipName);
    setTextureWrap(GL_REPEAT);
    setTextureFilters(GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
    int32_t w = texW, h = texH;
    while (w > h) {
        halveWidthInPlace(buffer, w, h);
        w /= 2;
    }
    while (h > w) {
        halveHeightInPlace(buffer, w, h);
        h /= 2;
    }
    int32_t side = w;
    for (GLint level = 0;; ++level) {
        uploadLevel(level, side, side, buffer);
        side /= 2;
        if (side == 0) break;
        reduceLevelInPlace(buffer, side);
    }
}

} // namespace

bool uploadImageTexture(const ImageBuffer& image, int32_t x, int32_t y, int32_t width,
                        int32_t height, SpriteRecord& record, uint32_t* mipName, bool normalMap,
                        bool nearest) {
    const int32_t maxSide = maxTextureSide();
    int64_t w = width == 0 ? int64_t{image.width} - x : width;
    int64_t h = height == 0 ? int64_t{image.height} - y : height;
    if (w <= 0 || h <= 0) return false;
    if (w > maxSide) w = maxSide;
    if (h > maxSide) h = maxSide;
    const int32_t texW = textureSideFor(static_cast<int32_t>(w));
    const int32_t texH = textureSideFor(static_cast<int32_t>(h));
    const size_t bytes = static_cast<size_t>(texW) * static_cast<size_t>(texH) * 4;
    auto* buffer = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (buffer == nullptr) return false;

    // Source pixels inside the image and the region; buffer row h - 1 - (sy - y).
    const int64_t imageW = image.pixels != nullptr ? image.width : 0;
    const int64_t imageH = image.pixels != nullptr ? image.height : 0;
    const int64_t xEnd = std::min<int64_t>(imageW, int64_t{x} + texW);
    const int64_t yEnd = std::min<int64_t>(imageH, int64_t{y} + texH);
    for (int64_t sy = std::max<int64_t>(0, y); sy < yEnd; ++sy) {
        const int64_t row = sy - y;
        if (row >= h) break;
        uint8_t* dst = buffer + static_cast<size_t>(h - 1 - row) * texW * 4;
        for (int64_t sx = std::max<int64_t>(0, x); sx < xEnd; ++sx) {
            const int64_t column = sx - x;
            if (column >= w) break;
            std::memcpy(dst + column * 4, image.pixels + (sy * imageW + sx) * 4, 4);
        }
    }

    setUnpackState();
    if (record.tex != 0) {
        // The name is kept: binding it again makes a fresh texture under it.
        deleteTextures(1, &record.tex);
    } else {
        glGenTextures(1, &record.tex);
    }
    bindTexture2D(record.tex);
    setTextureWrap(GL_REPEAT);
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    setTextureFilters(filter, filter);

    if (normalMap) {
        auto* mapped = static_cast<uint8_t*>(std::malloc(bytes));
        if (mapped == nullptr) {
            std::free(buffer);
            return false;
        }
        normalMapPixels(buffer, mapped, texW, texH);
        std::free(buffer);
        buffer = mapped;
    }
    uploadLevel(0, texW, texH, buffer);
    if (mipName != nullptr) makeMipCopy(buffer, texW, texH, mipName);
    std::free(buffer);
    return true;
}

bool createSpriteFromImage(OpenGLLumora& g, int32_t id, const ImageBuffer& image, bool normalMap) {
    if (id < 0 || id >= SPRITE_TABLE_SIZE || g.sprites == nullptr) return false;
    // A screen rendering into this sprite is rebuilt on the new texture below.
    OffscreenScreen* screen = nullptr;
    for (OffscreenScreen& record : g.screens) {
        if (record.spriteId == id) {
            screen = &record;
            break;
        }
    }
    deleteSprite(g, id);
    if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr) return false;
    // Larger images could only be cut to the limit; they are refused instead.
    const int32_t maxSide = maxTextureSide();
    if (image.width > maxSide || image.height > maxSide) return false;
    if (int64_t{image.width} * image.height * 4 > image.capacity) return false;

    SpriteRecord& s = g.sprites[id];
    const int32_t texW = textureSideFor(image.width);
    const int32_t texH = textureSideFor(image.height);
    const bool userSprite = id <= SCRATCH_SPRITE;
    const bool uploaded =
        userSprite ? uploadImageTexture(image, 0, 0, 0, 0, s, &s.texMip, normalMap, false)
                   : uploadImageTexture(image, 0, 0, 0, 0, s, nullptr, false, true);
    s.texW = static_cast<int16_t>(texW);
    s.texH = static_cast<int16_t>(texH);
    s.w = static_cast<int16_t>(image.width);
    s.h = static_cast<int16_t>(image.height);
    s.uMax = static_cast<float>(s.w) / static_cast<float>(s.texW);
    s.vMax = static_cast<float>(s.h) / static_cast<float>(s.texH);
    if (!uploaded) {
        deleteSprite(g, id);
        return false;
    }
    // The rebuild resets the record's sprite; a failed rebuild leaves the slot free.
    if (screen != nullptr && createFramebuffer(*screen, texW, texH, s.tex, true)) {
        screen->spriteId = id;
    }
    return true;
}

bool loadKeyedImageFile(ImageBuffer& image, const char* path, int32_t colourKey) {
    if (!loadBmpImage(image, path, colourKey) && !loadPngImage(image, path, colourKey) &&
        !loadJpegImage(image, path)) {
        releaseImageBuffer(image);
        return false;
    }
    if (image.hasAlpha == 0) fillTransparentPixelColour(image);
    return true;
}

bool loadSpriteFile(OpenGLLumora& g, int32_t id, const char* path, int32_t colourKey,
                    bool normalMap) {
    if (id < 0 || id >= SPRITE_TABLE_SIZE || g.sprites == nullptr) return false;
    deleteSprite(g, id);
    if (path == nullptr || path[0] == '\0') return false;
    ImageBuffer image;
    if (!loadKeyedImageFile(image, path, colourKey)) return false;
    // An image the GL context cannot hold as one texture is refused below; say why.
    const int32_t maxSide = maxTextureSide();
    if (image.width > maxSide || image.height > maxSide)
        logImageTooLarge(path, image.width, image.height, maxSide);
    const bool ok = createSpriteFromImage(g, id, image, normalMap);
    releaseImageBuffer(image);
    return ok;
}

void fillTransparentPixelColour(ImageBuffer& image) {
    const int32_t w = image.width, h = image.height;
    if (image.pixels == nullptr || w <= 0 || h <= 0 || int64_t{w} * h * 4 > image.capacity) return;
    auto at = [&](int32_t x, int32_t y) {
        return image.pixels + (static_cast<size_t>(y) * w + x) * 4;
    };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = at(x, y);
            if (p[3] != 0) continue;
            uint32_t sum[3] = {0, 0, 0}, n = 0;
            for (int32_t ny = y - 1; ny <= y + 1; ++ny)
                for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
                    if ((nx == x && ny == y) || nx < 1 || nx > w - 2 || ny < 1 || ny > h - 2)
                        continue;
                    const uint8_t* q = at(nx, ny);
                    if (q[3] == 0) continue;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += q[c];
                    ++n;
                }
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(n > 0 ? sum[c] / n : 0);
        }
}

void convertToNormalMap(ImageBuffer& image) {
    const int32_t w = image.width, h = image.height;
    if (image.pixels == nullptr || w <= 0 || h <= 0 || int64_t{w} * h * 4 > image.capacity) return;
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    auto* mapped = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (mapped == nullptr) return;
    normalMapPixels(image.pixels, mapped, w, h);
    std::free(image.pixels);
    image.pixels = mapped;
    image.capacity = static_cast<int32_t>(bytes);
}

void doubleImageSize(ImageBuffer& image) {
    const int64_t w = image.width, h = image.height;
    if (image.pixels == nullptr || w <= 0 || h <= 0 || w * h * 4 > image.capacity) return;
    if (!imageSizeAllowed(w * 2, h * 2)) return;
    ByteBlock doubled = allocateBytes(w * h * 16);
    if (!doubled) return;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint8_t* src = image.pixels + (y * w + x) * 4;
            for (int64_t dy = 0; dy < 2; ++dy)
                for (int64_t dx = 0; dx < 2; ++dx)
                    std::memcpy(doubled.get() + ((2 * y + dy) * 2 * w + 2 * x + dx) * 4, src, 4);
        }
    if (!resizeImageBuffer(image, static_cast<int32_t>(w * 2), static_cast<int32_t>(h * 2))) return;
    std::memcpy(image.pixels, doubled.get(), static_cast<size_t>(w * h * 16));
}

} // namespace tdl
