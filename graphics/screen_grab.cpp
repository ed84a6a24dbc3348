// Screen grab and free-sprite search. The read-back path keeps one process-wide buffer that
// grows to the largest grab and is released at exit.
#include "graphics/screen_grab.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/orientation.h"
#include "graphics/pixel_collision.h"
#include "graphics/primitives.h"
#include "graphics/render_state.h"
#include "graphics/sprite_store.h"

namespace tdl {

int32_t frameBufferAlphaBits = -1;

namespace {

// The read-back buffer: RGBA or BGRA pixels, rows from the bottom.
struct PixelBlock {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;
    int64_t capacity = 0; // bytes
    ~PixelBlock() { std::free(pixels); }
};

PixelBlock grabBuffer;

// Makes the block hold width x height zeroed pixels, reallocating only when it is too small.
bool holdPixels(PixelBlock& block, int32_t width, int32_t height) {
    const int64_t bytes = int64_t{width} * height * 4;
    if (bytes > block.capacity) {
        std::free(block.pixels);
        block.pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
        block.capacity = block.pixels ? bytes : 0;
        if (!block.pixels) return false;
    }
    block.width = width;
    block.height = height;
    std::memset(block.pixels, 0, static_cast<size_t>(bytes));
    return true;
}

// A scratch block of another size: its pixels move into grabBuffer, whose block it takes.
bool replaceGrabBuffer(PixelBlock& next) {
    std::swap(grabBuffer.pixels, next.pixels);
    std::swap(grabBuffer.capacity, next.capacity);
    grabBuffer.width = next.width;
    grabBuffer.height = next.height;
    return true;
}

// Copies the buffer into a zero-filled width x height block, rows from the bottom.
bool resizeGrabBuffer(int32_t width, int32_t height) {
    PixelBlock next;
    if (!holdPixels(next, width, height)) return false;
    const int32_t columns = std::min(width, grabBuffer.width);
    const int32_t rows = std::min(height, grabBuffer.height);
    for (int32_t row = 0; row < rows; ++row)
        std::memcpy(next.pixels + static_cast<size_t>(row) * width * 4,
                    grabBuffer.pixels + static_cast<size_t>(row) * grabBuffer.width * 4,
                    static_cast<size_t>(columns) * 4);
    return replaceGrabBuffer(next);
}

// A quarter turn: source row j, column k goes to row k, column (source height - 1 - j).
bool turnGrabBuffer() {
    PixelBlock next;
    const int32_t sw = grabBuffer.width, sh = grabBuffer.height;
    if (!holdPixels(next, sh, sw)) return false;
    for (int32_t j = 0; j < sh; ++j)
        for (int32_t k = 0; k < sw; ++k)
            std::memcpy(next.pixels + (static_cast<size_t>(k) * sh + (sh - 1 - j)) * 4,
                        grabBuffer.pixels + (static_cast<size_t>(j) * sw + k) * 4, 4);
    return replaceGrabBuffer(next);
}

// Alpha 0 for every pixel whose colour is the key as the frame buffer stores it.
void keyGrabBuffer(OpenGLLumora& g) {
    if (g.transparentColour == NO_GRAB_KEY) return;
    const uint32_t stored = probeTransparentColour(g); // red in the top byte
    const uint8_t red = static_cast<uint8_t>(stored >> 24),
                  green = static_cast<uint8_t>(stored >> 16),
                  blue = static_cast<uint8_t>(stored >> 8);
    const uint8_t first = g.bgraSupported ? blue : red, third = g.bgraSupported ? red : blue;
    const int64_t count = int64_t{grabBuffer.width} * grabBuffer.height;
    for (int64_t i = 0; i < count; ++i) {
        uint8_t* p = grabBuffer.pixels + i * 4;
        if (p[0] == first && p[1] == green && p[2] == third) p[3] = 0;
    }
}

} // namespace

int32_t grabSpriteFromScreen(OpenGLLumora& g, int32_t id, int32_t x, int32_t y, int32_t w,
                             int32_t h) {
    SpriteRecord* s = spriteRecordOf(g, id);
    if (!s) return 1;
    s->cellW = 0;
    s->cellH = 0;
    freeAlphaMask(g, id);
    if (w <= 0 || h <= 0) {
        deleteSprite(g, id);
        return 1;
    }
    const int32_t maxSide = maxTextureSide();
    w = std::min(w, maxSide);
    h = std::min(h, maxSide);
    int32_t TW = textureSideFor(w), TH = textureSideFor(h);
    const GLenum format = g.bgraSupported ? GL_BGRA : GL_RGBA;

    if (s->tex != 0 && s->texW == TW && s->texH == TH) {
        bindTexture2D(s->tex);
    } else {
        if (s->tex != 0) deleteTextures(1, &s->tex);
        if (s->texMip != 0) deleteTextures(1, &s->texMip);
        s->tex = 0;
        s->texMip = 0;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glGenTextures(1, &s->tex);
        bindTexture2D(s->tex);
        setTextureWrap(GL_REPEAT);
        setTextureFilters(GL_LINEAR, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, TW, TH, 0, format, GL_UNSIGNED_BYTE, nullptr);
    }
    s->texW = static_cast<int16_t>(TW);
    s->texH = static_cast<int16_t>(TH);
    s->w = static_cast<int16_t>(w);
    s->h = static_cast<int16_t>(h);
    s->uMax = static_cast<float>(w) / static_cast<float>(TW);
    s->vMax = static_cast<float>(h) / static_cast<float>(TH);

    if (frameBufferAlphaBits == -1) {
        GLint bits = 0;
        glGetIntegerv(GL_ALPHA_BITS, &bits);
        frameBufferAlphaBits = bits;
    }
    const int32_t o = g.orientation >= 0 && g.orientation <= 3 ? g.orientation : 0;
    const int32_t W = g.windowWidth, H = g.windowHeight;
    if (frameBufferAlphaBits != 0 && o == 0) {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, H - y - h, w, h);
        return 1;
    }

    // The device rectangle, GL window coordinates (origin bottom left).
    int32_t readX = x, readY = H - y - h, readW = w, readH = h;
    if (o != 0) {
        // The texture-sized screen area whose bottom-left corner is the rectangle's.
        const int64_t sx0 = x, sx1 = int64_t{x} + TW - 1, sy0 = int64_t{y} + h - TH,
                      sy1 = int64_t{y} + h - 1;
        int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
        for (int64_t cx : {sx0, sx1})
            for (int64_t cy : {sy0, sy1}) {
                const PointI d = screenToDevicePoint(o, W, H, static_cast<int32_t>(cx),
                                                     static_cast<int32_t>(cy));
                minX = std::min(minX, d.x);
                maxX = std::max(maxX, d.x);
                minY = std::min(minY, d.y);
                maxY = std::max(maxY, d.y);
            }
        readX = minX;
        readY = H - 1 - maxY;
        readW = maxX - minX + 1;
        readH = maxY - minY + 1;
        if (o == 1 || o == 3) std::swap(TW, TH); // until the quarter turns bring it back
    }
    if (!holdPixels(grabBuffer, readW, readH)) {
        deleteSprite(g, id);
        return 0;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(readX, readY, readW, readH, format, GL_UNSIGNED_BYTE, grabBuffer.pixels);
    if ((readW != TW || readH != TH) && !resizeGrabBuffer(TW, TH)) {
        deleteSprite(g, id);
        return 0;
    }
    if (frameBufferAlphaBits == 0) keyGrabBuffer(g);
    for (int32_t turn = 0; turn < o; ++turn)
        if (!turnGrabBuffer()) {
            deleteSprite(g, id);
            return 0;
        }
    if (o == 1 || o == 3) std::swap(TW, TH);
    bindTexture2D(s->tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, TW, TH, 0, format, GL_UNSIGNED_BYTE,
                 grabBuffer.pixels);
    return 1;
}

int32_t findFreeSprite(const OpenGLLumora& g) {
    for (int32_t id = SCRATCH_SPRITE; id >= 0; --id)
        if (getSpriteSize(g, id).w == 0) return id;
    return -1;
}

} // namespace tdl
