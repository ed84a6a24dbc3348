// Tiled backgrounds: loading a picture into tiles, grabbing the screen into tiles, drawing
// and deleting slots.
#include "graphics/backgrounds.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/bmp_codec.h"
#include "graphics/display_window.h"
#include "graphics/jpeg_codec.h"
#include "graphics/png_codec.h"
#include "graphics/primitives.h"
#include "graphics/render_state.h"
#include "graphics/sprite_store.h"

namespace tdl {

// Read-back buffer for screen grabs when g.bgraSupported is false; each grabbed tile resizes it to
// e x e. useGrabBuffer registers freeBackgroundGrabBuffer with atexit on its first use.
constinit ImageBuffer backgroundGrabBuffer;

namespace {

// Every public slot function checks this first, so a negative or too-large slot does nothing.
bool validSlot(int32_t slot) {
    return slot >= 0 && slot < BACKGROUND_SLOT_COUNT;
}

// Column-major index into the slot's 8 x 8 arrays: column 1, row 1 is 1 * 8 + 1 = 9. Index 63 is
// column 7, row 7.
int32_t tileIndex(int32_t column, int32_t row) {
    return column * BACKGROUND_GRID_SIDE + row;
}

// Tiles of side `side` needed to cover `extent` pixels, at most 8.
int32_t tilesFor(int32_t extent, int32_t side) {
    if (extent <= 0 || side <= 0) return 0;
    const int64_t n = (int64_t{extent} + side - 1) / side;
    return static_cast<int32_t>(std::min<int64_t>(n, BACKGROUND_GRID_SIDE));
}

// Tries BMP, then PNG, then JPEG. The first decoder that accepts the file fills image, and the
// later ones are not tried.
bool loadPicture(ImageBuffer& image, const char* path) {
    return loadBmpImage(image, path, NO_COLOUR_KEY) || loadPngImage(image, path, NO_COLOUR_KEY) ||
           loadJpegImage(image, path);
}

void setTileFilter(GLint filter) {
    setTextureFilters(filter, filter);
}

// A fresh e x e texture under a new name in tex, replacing any name held there.
void makeGrabTile(const OpenGLLumora& g, uint32_t& tex, int32_t e) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    if (tex != 0) deleteTextures(1, &tex);
    glGenTextures(1, &tex);
    bindTexture2D(tex);
    setTextureWrap(GL_REPEAT);
    setTileFilter(GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, e, e, 0, g.bgraSupported ? GL_BGRA : GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
}

// The function-local static runs the lambda once, so freeBackgroundGrabBuffer is put on the exit
// list at most once.
void useGrabBuffer() {
    static const bool registered = [] { return std::atexit(freeBackgroundGrabBuffer) == 0; }();
    (void)registered;
}

} // namespace

// For 1000 x 600 with a maximum of 2048, the side is min(2048, 512) = 512, giving 2 columns and 2
// rows. The right and bottom tiles reach past the picture.
TileLayout pictureTileLayout(int32_t width, int32_t height, int32_t maxTextureSize) {
    TileLayout t;
    t.tileSide = std::min(maxTextureSize, BACKGROUND_TILE_LIMIT);
    t.columns = tilesFor(width, t.tileSide);
    t.rows = tilesFor(height, t.tileSide);
    return t;
}

// For 640 x 480 with a maximum of 16384, e goes 128, 256, 512, 1024 and stops once 1024 >= 640,
// giving one tile. For 800 x 600 with a maximum of 512, e stops at 512, giving 2 x 2 tiles.
TileLayout grabTileLayout(int32_t width, int32_t height, int32_t maxTextureSize) {
    TileLayout t;
    const int32_t larger = std::max(width, height);
    int32_t e = 128;
    while (e < larger && e < maxTextureSize)
        e *= 2;
    t.tileSide = e;
    t.columns = tilesFor(width, e);
    t.rows = tilesFor(height, e);
    return t;
}

void freeBackgroundGrabBuffer() {
    releaseImageBuffer(backgroundGrabBuffer);
}

// The picture is decoded before the slot is deleted, so a missing, unreadable or empty file leaves
// the slot as it was.
bool loadBackgroundImage(OpenGLLumora& g, int32_t slot, const char* path) {
    if (!validSlot(slot)) return false;
    ImageBuffer image;
    if (!loadPicture(image, path) || image.width == 0 || image.height == 0) {
        releaseImageBuffer(image);
        return false;
    }
    const TileLayout layout = pictureTileLayout(image.width, image.height, maxTextureSide());
    const int32_t side = layout.tileSide;
    deleteBackground(g, slot);
    BackgroundSlot& b = g.backgrounds[slot];
    for (int32_t r = 0; r < layout.rows; ++r) {
        for (int32_t c = 0; c < layout.columns; ++c) {
            const int32_t i = tileIndex(c, r);
            SpriteRecord record{};
            // Uploads the side x side window at (c * side, r * side) of the picture. Edge tiles
            // reach past the picture; the test expects zero texels there.
            const bool uploaded = uploadImageTexture(image, c * side, r * side, side, side, record,
                                                     nullptr, false, false);
            b.tex[i] = record.tex; // kept even on failure, so deleteBackground frees it
            if (!uploaded) {
                releaseImageBuffer(image);
                return false;
            }
            // Picture tiles are drawn whole: w equals texW, so the texture coordinates run to 1.
            b.texW[i] = b.texH[i] = b.w[i] = b.h[i] = static_cast<int16_t>(side);
        }
        b.columns = static_cast<uint8_t>(std::max<int32_t>(b.columns, layout.columns));
    }
    // rows is written only after every tile has uploaded. A failure part-way leaves rows at 0 from
    // the delete, so drawBackground draws no tile, while the names kept in tex are still freed by
    // deleteBackground.
    b.rows = static_cast<uint8_t>(layout.rows);
    releaseImageBuffer(image);
    return true;
}

// A tile's texture is reused only when it is already e x e and has a name; otherwise it is
// replaced. Grabbing a 640 x 480 window gives one 1024 tile with w 640 and h 480.
void grabScreenToBackground(OpenGLLumora& g, int32_t slot) {
    if (!validSlot(slot)) return;
    BackgroundSlot& b = g.backgrounds[slot];
    const int32_t W = g.windowWidth;
    const int32_t H = g.windowHeight;
    const TileLayout layout = grabTileLayout(W, H, maxTextureSide());
    const int32_t e = layout.tileSide;
    for (int32_t r = 0; r < layout.rows; ++r) {
        const int32_t y0 = r * e;
        for (int32_t c = 0; c < layout.columns; ++c) {
            const int32_t x0 = c * e;
            const int32_t i = tileIndex(c, r);
            if (b.texW[i] == e && b.texH[i] == e && b.tex[i] != 0)
                bindTexture2D(b.tex[i]);
            else
                makeGrabTile(g, b.tex[i], e);
            // cw and ch are the part of the tile that the window covers. With a 640-wide window
            // and e of 1024, cw is 640.
            const int32_t cw = std::min(e, W - x0);
            const int32_t ch = std::min(e, H - y0);
            // For 800 x 600 with e of 512, row 0 has ch 512 and readY 88, and row 1 has y0 512, ch
            // 88 and readY 0.
            const int32_t readY = H - y0 - ch; // GL window rows count from the bottom
            // With BGRA, the window region is copied straight into the tile's lower-left cw x ch
            // texels. Otherwise e x e pixels are read back into the buffer and the whole tile is
            // uploaded again.
            if (g.bgraSupported) {
                glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x0, readY, cw, ch);
            } else {
                useGrabBuffer();
                // If the buffer cannot be resized, the tile keeps its previous contents, but the
                // sizes below are still recorded.
                if (resizeImageBuffer(backgroundGrabBuffer, e, e)) {
                    glPixelStorei(GL_PACK_ALIGNMENT, 4);
                    glReadPixels(x0, readY, e, e, GL_RGBA, GL_UNSIGNED_BYTE,
                                 backgroundGrabBuffer.pixels);
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, e, e, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                 backgroundGrabBuffer.pixels);
                }
            }
            b.texW[i] = b.texH[i] = static_cast<int16_t>(e);
            b.w[i] = static_cast<int16_t>(cw);
            b.h[i] = static_cast<int16_t>(ch);
        }
        b.columns = static_cast<uint8_t>(layout.columns);
    }
    // With a zero-height window the loops touch no tile, and the slot keeps its previous grid.
    if (H > 0) b.rows = static_cast<uint8_t>(layout.rows);
}

// Tiles are placed column by column from the top-left corner. A 640 x 480 grab in a 1024 tile
// gives s = 640 / 1024 = 0.625 and t = 480 / 1024 = 0.46875. The quad's lower edge (y + h) takes
// texture row 0, which holds the bottom of the grabbed or uploaded region.
void drawBackground(OpenGLLumora& g, int32_t slot) {
    if (!validSlot(slot)) return;
    const BackgroundSlot& b = g.backgrounds[slot];
    if (b.columns == 0) return;

    disableCapability(CAP_BLEND);
    g.drawAlpha = 1.0f;
    setColour2D(1.0f, 1.0f, 1.0f, 1.0f);
    setAlphaTest(g, 1.0f);
    if (glExtensions.glActiveTextureARB) setTexturingOnUnit(1, false);
    selectTextureUnit(0);
    setTexturing(true);
    boundSpriteId = 0; // the quad drawer then passes texture coordinates

    const int32_t columns = std::min<int32_t>(b.columns, BACKGROUND_GRID_SIDE);
    const int32_t rows = std::min<int32_t>(b.rows, BACKGROUND_GRID_SIDE);
    float x = 0.0f;
    for (int32_t c = 0; c < columns; ++c) {
        float y = 0.0f;
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t i = tileIndex(c, r);
            bindTexture2D(b.tex[i]);
            // Nearest filtering, so each drawn pixel takes one texel; the test reads pixels 511
            // and 512 across the seam exactly.
            setTileFilter(GL_NEAREST);
            const float w = b.w[i];
            const float h = b.h[i];
            const float s = w / static_cast<float>(b.texW[i]);
            const float t = h / static_cast<float>(b.texH[i]);
            const QuadVertex quad[4] = {
                {x, y + h, 0.0f, 0.0f}, {x + w, y + h, s, 0.0f}, {x + w, y, s, t}, {x, y, 0.0f, t}};
            drawQuad(quad);
            // Each step advances by the texture's full side, not by h, so only the last row or
            // column may be drawn short.
            y += static_cast<float>(b.texH[i]);
        }
        if (rows > 0) x += static_cast<float>(b.texW[tileIndex(c, rows - 1)]);
    }

    // Restores the sprite binding and the smoothing filter. Blending is left disabled.
    bindSpriteTexture(g, -1, -1, 0);
    setTileFilter(g.smoothing ? GL_LINEAR : GL_NEAREST);
    g.drawAlpha = 1.0f;
    setColour2D(1.0f, 1.0f, 1.0f, 1.0f);
}

void deleteBackground(OpenGLLumora& g, int32_t slot) {
    if (!validSlot(slot)) return;
    BackgroundSlot& b = g.backgrounds[slot];
    // Every name, not only those inside columns x rows: a load that failed part-way and a
    // grab over a smaller window leave names outside the grid.
    for (uint32_t& tex : b.tex)
        if (tex != 0) deleteTextures(1, &tex);
    // Zeroing columns makes drawBackground return early for this slot. Zeroing the names keeps a
    // later delete from freeing them twice.
    std::memset(&b, 0, sizeof b);
}

// Visits every id from 0 to 65535, whether or not a sprite is loaded there.
void deleteAllSpritesAndBackgrounds(OpenGLLumora& g) {
    for (int32_t id = 0; id <= 65535; ++id)
        deleteSprite(g, id);
    for (int32_t slot = 0; slot < BACKGROUND_SLOT_COUNT; ++slot)
        deleteBackground(g, slot);
}

} // namespace tdl
