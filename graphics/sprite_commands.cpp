// The sprite commands: argument conversion onto the sprite store, drawing, read-back, grab and
// collision operations, the zoom about the centre, and the pixel-array conversions.
#include "graphics/sprite_commands.h"

#include <algorithm>
#include <climits>

#include "graphics/graphics_object.h"
#include "graphics/image_buffer.h"
#include "graphics/pixel_collision.h"
#include "graphics/screen_grab.h"
#include "graphics/sprite_drawing.h"
#include "graphics/sprite_pixels.h"
#include "graphics/sprite_store.h"
#include "runtime/numeric_helpers.h"
#include "runtime/runtime_errors.h"
#include "storage/packed_archive.h"

namespace tdl {
namespace {

// truncToInt32 for an extended-precision value: narrowing the exact product first could
// round it up to the next integer (0.3 x 10 is 2.99999... but 3.0 as a double). NaN and
// values outside int32 give INT32_MIN, as truncToInt32 does.
int32_t truncExtendedToInt32(long double x) {
    // The range test is negated so that NaN, which fails every comparison, also gives INT32_MIN.
    // The open bounds admit -2147483648.5, which truncates to INT32_MIN itself.
    if (!(x > -2147483649.0L && x < 2147483648.0L)) return INT32_MIN;
    return static_cast<int32_t>(x);
}

int32_t clampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The corner of a side of size scaled by zoom about its centre: at - trunc(zoom x size -
// size) / 2, halved toward zero.
int32_t zoomedCorner(int32_t at, long double zoom, int32_t size) {
    // At 100 with zoom 2 and size 30, growth is 30 and the corner 85. With zoom 0.5, growth is
    // -15, -15 / 2 is -7, and the corner is 107.
    const int32_t growth = truncExtendedToInt32(zoom * size - size);
    // The sum is 64-bit because growth can be INT32_MIN (a NaN zoom), and at - growth / 2 would
    // then pass INT32_MAX.
    return clampToInt32(int64_t{at} - growth / 2);
}

// Pixel bytes, lowest first, are red, green, blue, alpha.
int32_t packPixel(const uint8_t* p) {
    // With alpha in the top byte, an opaque pixel becomes a negative int32.
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

void unpackPixel(int32_t value, uint8_t* p) {
    // The inverse of packPixel: packing the bytes written here gives value back.
    const uint32_t v = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Re-dimensions the array to the image's pixels, top row first; 0 when the DIM did not
// happen (it ends the run, unless the end is already under way).
int32_t imageToIntArray(const ImageBuffer& image, IntArray& array) {
    const int64_t n = int64_t{image.width} * image.height;
    // The product is taken in 64 bits. A count above INT32_MAX, a missing buffer or too small a
    // capacity returns 0 before any DIM.
    if (n <= 0 || n > INT32_MAX || image.pixels == nullptr || n * 4 > image.capacity) return 0;
    dimIntArrayExact(array, static_cast<int32_t>(n), 0, 0, 0);
    if (array.dim0 != n || array.data == nullptr) return 0;
    int32_t* out = &arrayElement(array, 0);
    for (int64_t i = 0; i < n; ++i)
        out[i] = packPixel(image.pixels + i * 4);
    return 1;
}

// The load of the load commands: the sprite deleted, then the resolved file loaded into it.
void loadSpriteWith(const StringValue& name, int32_t id, bool normalMap) {
    // The last error is cleared first, so only this load's failure is left.
    clearLastError();
    if (graphicsEngine == nullptr) return;
    OpenGLLumora& g = *graphicsEngine;
    // A copy, because resolveCommandFileName takes it to change.
    StringValue path = name;
    // Deleting first makes a failed load leave the id free. For a normal sprite an empty name
    // stops right after the delete.
    deleteSprite(g, id);
    if (!normalMap && path.length == 0) return;
    if (!resolveCommandFileName(path) ||
        !loadSpriteFile(g, id, path.buf, static_cast<int32_t>(g.transparentColour), normalMap)) {
        raiseRuntimeError(ERR_NO_SUCH_FILE);
    }
}

} // namespace

void setTransparentColourCommand(int32_t colour) {
    if (graphicsEngine != nullptr)
        setTransparentColour(*graphicsEngine, static_cast<uint32_t>(colour));
}

void drawSpriteCommand(int32_t id, int32_t x, int32_t y) {
    if (graphicsEngine != nullptr) drawSprite(*graphicsEngine, id, x, y);
}

void drawSpriteStretchedCommand(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (graphicsEngine != nullptr) drawSpriteStretched(*graphicsEngine, id, x, y, w, h);
}

void drawSpriteRotatedCommand(int32_t id, int32_t x, int32_t y, double angle) {
    // Zoom 1.0: rotation only.
    if (graphicsEngine != nullptr)
        drawSpriteRotoZoom(*graphicsEngine, id, x, y, static_cast<float>(angle), 1.0f);
}

void drawSpriteRotoZoomCommand(int32_t id, int32_t x, int32_t y, double angle, double zoom) {
    if (graphicsEngine != nullptr)
        drawSpriteRotoZoom(*graphicsEngine, id, x, y, static_cast<float>(angle),
                           static_cast<float>(zoom));
}

// A 30 x 20 sprite at (100, 100), zoomed 2 x 2, is drawn 60 x 40 at (85, 90), so its centre stays
// at (115, 110).
void drawSpriteZoomedCommand(int32_t id, int32_t x, int32_t y, double zoomX, double zoomY) {
    if (graphicsEngine == nullptr) return;
    const SpriteSize size = getSpriteSize(*graphicsEngine, id);
    const long double zx = zoomX, zy = zoomY;
    drawSpriteStretched(*graphicsEngine, id, zoomedCorner(x, zx, size.w),
                        zoomedCorner(y, zy, size.h), truncExtendedToInt32(zx * size.w),
                        truncExtendedToInt32(zy * size.h));
}

void drawSpriteFrameCommand(int32_t id, int32_t frame, int32_t x, int32_t y) {
    if (graphicsEngine != nullptr) drawSpriteFrame(*graphicsEngine, id, frame, x, y);
}

void drawSpriteFrameRotoZoomCommand(int32_t id, int32_t frame, int32_t x, int32_t y, double angle,
                                    double zoom) {
    if (graphicsEngine != nullptr)
        drawSpriteFrameRotoZoom(*graphicsEngine, id, frame, x, y, static_cast<float>(angle),
                                static_cast<float>(zoom));
}

void drawSpriteFrameStretchedCommand(int32_t id, int32_t frame, int32_t x, int32_t y, int32_t w,
                                     int32_t h) {
    if (graphicsEngine != nullptr) drawSpriteFrameStretched(*graphicsEngine, id, frame, x, y, w, h);
}

// A cell size is only set on a sprite that exists, with a width above 0.
void setSpriteCellSizeCommand(int32_t id, int32_t cellW, int32_t cellH) {
    if (graphicsEngine == nullptr) return;
    if (getSpriteSize(*graphicsEngine, id).w > 0)
        setSpriteCellSize(*graphicsEngine, id, cellW, cellH);
}

void loadSpriteCommand(const StringValue& name, int32_t id) {
    loadSpriteWith(name, id, false);
}

void loadSpriteAnimCommand(const StringValue& name, int32_t id, int32_t cellW, int32_t cellH) {
    // If the load leaves the sprite empty, the width check in setSpriteCellSizeCommand skips the
    // cell size.
    loadSpriteCommand(name, id);
    setSpriteCellSizeCommand(id, cellW, cellH);
}

void loadSpriteNormalMapCommand(const StringValue& name, int32_t id) {
    loadSpriteWith(name, id, true);
}

int32_t grabSpriteCommand(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    return graphicsEngine ? grabSpriteFromScreen(*graphicsEngine, id, x, y, w, h) : 0;
}

void saveScreenCommand(const StringValue& name) {
    clearLastError();
    if (graphicsEngine == nullptr) return;
    // The name goes to saveScreenFile as given, without resolveCommandFileName.
    const StringValue path = name;
    if (!saveScreenFile(*graphicsEngine, path.buf)) raiseRuntimeError(ERR_NO_SUCH_FILE);
}

void saveSpriteCommand(const StringValue& name, int32_t id) {
    clearLastError();
    if (graphicsEngine == nullptr) return;
    const StringValue path = name;
    if (!saveSpriteFile(*graphicsEngine, id, path.buf)) raiseRuntimeError(ERR_NO_SUCH_FILE);
}

int32_t getSpriteTextureCommand(int32_t id) {
    const SpriteRecord* s = graphicsEngine ? spriteRecordOf(*graphicsEngine, id) : nullptr;
    // 0 when there is no engine or the id has no record.
    return s ? static_cast<int32_t>(s->tex) : 0;
}

void getSpriteSizeIntCommand(int32_t id, int32_t& w, int32_t& h) {
    const SpriteSize size = graphicsEngine ? getSpriteSize(*graphicsEngine, id) : SpriteSize{};
    w = size.w;
    h = size.h;
}

void getSpriteSizeCommand(double id, double& w, double& h) {
    int32_t iw = 0, ih = 0;
    // The double id is truncated with truncToInt32 before the lookup.
    getSpriteSizeIntCommand(truncToInt32(id), iw, ih);
    w = iw;
    h = ih;
}

int32_t findFreeSpriteCommand() {
    return graphicsEngine ? findFreeSprite(*graphicsEngine) : -1;
}

int32_t spritesCollideCommand(int32_t id1, int32_t x1, int32_t y1, int32_t id2, int32_t x2,
                              int32_t y2) {
    if (graphicsEngine == nullptr) return 0;
    return spritesCollide(*graphicsEngine, id1, x1, y1, id2, x2, y2) ? 1 : 0;
}

int32_t spriteFramesCollideCommand(int32_t id1, int32_t frame1, int32_t x1, int32_t y1, int32_t id2,
                                   int32_t frame2, int32_t x2, int32_t y2) {
    if (graphicsEngine == nullptr) return 0;
    return spriteFramesCollide(*graphicsEngine, id1, frame1, x1, y1, id2, frame2, x2, y2) ? 1 : 0;
}

int32_t intArrayToSpriteCommand(IntArray& array, int32_t id, int32_t w, int32_t h) {
    if (graphicsEngine == nullptr) return 0;
    // w x h is taken in 64 bits and must equal the first dimension: a 10 x 10 sprite needs dim0
    // 100.
    const int64_t n = int64_t{w} * h;
    if (array.dim0 != n) return 0;
    // An empty array (w x h = 0) ends the run here. The size checks come after it, so that
    // negative sides whose product matches dim0 are refused too.
    (void)arrayElement(array, 0);
    // w -2 and h -3 give 6, which can match dim0 6; the sign test refuses such a pair.
    if (array.data == nullptr || w <= 0 || h <= 0) return 0;
    const int32_t maxSide = maxTextureSide();
    // Unlike a grab, sides above the texture limit are refused, not cut.
    if (w > maxSide || h > maxSide) return 0;
    ImageBuffer image;
    if (!resizeImageBuffer(image, w, h)) return 0;
    // Alpha is marked present, so the top byte of each element becomes the sprite's alpha.
    image.hasAlpha = 1;
    const int32_t* in = array.data;
    for (int64_t i = 0; i < n; ++i)
        unpackPixel(in[i], image.pixels + i * 4);
    const bool made = createSpriteFromImage(*graphicsEngine, id, image, false);
    // The image is released whether or not the sprite was made.
    releaseImageBuffer(image);
    return made ? 1 : 0;
}

int32_t spriteToIntArrayCommand(IntArray& array, int32_t id) {
    if (graphicsEngine == nullptr) return 0;
    const SpriteSize size = getSpriteSize(*graphicsEngine, id);
    // A free sprite has size 0 and returns 0 before any read-back.
    if (int64_t{size.w} * size.h <= 0) return 0;
    ImageBuffer image;
    if (!readSpriteImage(*graphicsEngine, id, image)) return 0;
    return imageToIntArray(image, array);
}

int32_t pictureToIntArrayCommand(const StringValue& name, int32_t& w, int32_t& h, IntArray& array) {
    if (graphicsEngine == nullptr) return 0;
    StringValue path = name;
    // An unresolvable name raises ERR_NO_SUCH_FILE, while a file that fails to load returns 0 with
    // no error.
    if (!resolveCommandFileName(path)) {
        raiseRuntimeError(ERR_NO_SUCH_FILE);
        return 0;
    }
    ImageBuffer image;
    if (!loadKeyedImageFile(image, path.buf,
                            static_cast<int32_t>(graphicsEngine->transparentColour)))
        return 0;
    // w and h are set before the conversion, so they hold the picture's size even when it returns
    // 0.
    w = image.width;
    h = image.height;
    return imageToIntArray(image, array);
}

} // namespace tdl
