// Sprite pixels and image saving. The framebuffer read gives the texture's lower-left w x h
// texels, bottom row first; rows are then flipped in place.
#include "graphics/sprite_pixels.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/offscreen_screens.h"
#include "graphics/render_state.h"
#include "graphics/screen_grab.h"
#include "graphics/sprite_store.h"

namespace tdl {

namespace {

// Swaps row i with row height - 1 - i through one row of scratch: for height 5, rows 0 and 4 and
// rows 1 and 3 trade places and row 2 stays, while heights 0 and 1 swap nothing.
void flipRows(ImageBuffer& image) {
    const size_t rowBytes = static_cast<size_t>(image.width) * 4;
    std::vector<uint8_t> row(rowBytes);
    for (int32_t i = 0; i < image.height / 2; ++i) {
        uint8_t* a = image.pixels + static_cast<size_t>(i) * rowBytes;
        uint8_t* b = image.pixels + static_cast<size_t>(image.height - 1 - i) * rowBytes;
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
}

// Without a framebuffer the texels come straight from the texture: its lower-left w x h
// texels, top row last, copied top row first.
bool readTextureTexels(const SpriteRecord& s, ImageBuffer& image) {
    bindTexture2D(s.tex);
    GLint texW = 0, texH = 0;
    // The texture's level-0 size is queried from GL rather than taken from the record, and a
    // texture smaller than the image is refused.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texW);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texH);
    if (texW < image.width || texH < image.height) return false;
    // The whole level is fetched, since glGetTexImage returns all of it; rows of texW * 4 bytes
    // are multiples of 4, so alignment 4 adds no padding.
    auto* texels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(texW) * texH * 4));
    if (!texels) return false;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    const size_t rowBytes = static_cast<size_t>(image.width) * 4;
    // Texture row r lands in image row height - 1 - r, read with the texture's stride: with 3
    // image rows, texture row 0 becomes image row 2.
    for (int32_t row = 0; row < image.height; ++row)
        std::memcpy(image.pixels + static_cast<size_t>(image.height - 1 - row) * rowBytes,
                    texels + static_cast<size_t>(row) * texW * 4, rowBytes);
    std::free(texels);
    return true;
}

} // namespace

bool readSpriteImage(OpenGLLumora& g, int32_t id, ImageBuffer& image) {
    const SpriteRecord* s = spriteRecordOf(g, id);
    if (!s || s->w <= 0 || s->h <= 0) return false;
    if (!resizeImageBuffer(image, s->w, s->h)) return false;
    if (g.currentScreen >= 0) endOffscreenScreen(g);
    OffscreenScreen record;
    // A framebuffer that cannot be made is torn down again and the texels are read from the
    // texture itself; if that also fails the image is released.
    if (!createFramebuffer(record, s->texW, s->texH, s->tex, false)) {
        destroyFramebuffer(record);
        if (readTextureTexels(*s, image)) return true;
        releaseImageBuffer(image);
        return false;
    }
    bindFramebuffer(record);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Four bytes per pixel with alignment 4 packs rows tightly, matching the image's w * 4 row
    // stride.
    glReadPixels(0, 0, s->w, s->h, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
    unbindFramebuffer(record);
    flipRows(image);
    destroyFramebuffer(record);
    return true;
}

bool saveSpriteFile(OpenGLLumora& g, int32_t id, const char* path) {
    ImageBuffer image;
    // A failed read skips the save, and the image is released on every path.
    const bool ok = readSpriteImage(g, id, image) && saveImageFile(image, path);
    releaseImageBuffer(image);
    return ok;
}

bool saveScreenFile(OpenGLLumora& g, const char* path) {
    const int32_t id = findFreeSprite(g);
    if (id < 0) return false;
    // In orientations 1 and 3 the window's width and height trade places for the grab.
    const bool swapped = g.orientation == 1 || g.orientation == 3;
    const int32_t width = swapped ? g.windowHeight : g.windowWidth;
    const int32_t height = swapped ? g.windowWidth : g.windowHeight;
    // Only a grab returning 1 counts; after it, the temporary sprite is deleted even when reading
    // or saving fails.
    if (grabSpriteFromScreen(g, id, 0, 0, width, height) != 1) return false;
    ImageBuffer image;
    const bool ok = readSpriteImage(g, id, image) && saveImageFile(image, path);
    releaseImageBuffer(image);
    deleteSprite(g, id);
    return ok;
}

} // namespace tdl
