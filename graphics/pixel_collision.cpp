// Alpha masks and pixel collision. Every coordinate is computed in 64 bits, and every mask
// read is checked against the sprite's image, so no position or frame reads outside a mask.
#include "graphics/pixel_collision.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>

#include "graphics/render_state.h"

namespace tdl {

namespace {

constexpr int64_t MIN_MASK_BYTES = 64;

bool inTable(const OpenGLLumora& g, int32_t id) {
    return g.sprites && id >= 0 && id < SPRITE_TABLE_SIZE;
}

// One sprite placed with its image's top-left corner at (x, y).
struct Placed {
    const uint8_t* mask;
    int64_t x, y, w, h, texW;
};

Placed place(const OpenGLLumora& g, int32_t id, int64_t x, int64_t y) {
    const SpriteRecord& s = g.sprites[id];
    return {g.alphaMasks[id], x, y, s.w, s.h, s.texW};
}

bool solidAt(const Placed& p, int64_t x, int64_t y) {
    const int64_t column = x - p.x, row = y - p.y;
    if (column < 0 || column >= p.w || row < 0 || row >= p.h) return false;
    return p.mask[(p.h - 1 - row) * p.texW + column] != 0;
}

bool overlap(OpenGLLumora& g, int32_t a, int64_t xa, int64_t ya, int32_t b, int64_t xb, int64_t yb,
             int64_t left, int64_t top, int64_t right, int64_t bottom) {
    if (top == bottom || left == right) return false;
    if (!inTable(g, a) || !inTable(g, b)) return false;
    buildAlphaMask(g, a);
    buildAlphaMask(g, b);
    if (!g.alphaMasks[a] || !g.alphaMasks[b]) return false;
    const Placed pa = place(g, a, xa, ya), pb = place(g, b, xb, yb);
    auto both = [&](int64_t x, int64_t y) { return solidAt(pa, x, y) && solidAt(pb, x, y); };
    if (both(left + (right - left) / 2, top + (bottom - top) / 2)) return true;
    // Coarse to fine: every second row and column first, so typical hits come early.
    for (int64_t rowStart = 0; rowStart < 2; ++rowStart)
        for (int64_t columnStart = 0; columnStart < 2; ++columnStart)
            for (int64_t y = top + rowStart; y < bottom; y += 2)
                for (int64_t x = left + columnStart; x < right; x += 2)
                    if (both(x, y)) return true;
    return false;
}

// The cell of a frame: its size and its offset in the image; false for a sprite without an
// image and for frames outside the grid of cells.
struct Cell {
    int64_t w, h, ox, oy;
};

bool cellOf(const SpriteRecord& s, int32_t frame, Cell& cell) {
    if (s.w <= 0 || s.h <= 0) return false;
    if (s.cellW == 0) {
        cell = {s.w, s.h, 0, 0};
        return true;
    }
    if (s.cellW < 0 || s.cellH <= 0) return false;
    const int64_t perRow = std::max<int64_t>(1, s.w / s.cellW);
    const int64_t rows = std::max<int64_t>(1, s.h / s.cellH);
    if (frame < 0 || frame >= perRow * rows) return false;
    cell = {s.cellW, s.cellH, s.cellW * (frame % perRow), (frame / perRow) * s.cellH};
    return true;
}

} // namespace

void buildAlphaMask(OpenGLLumora& g, int32_t id) {
    if (!inTable(g, id) || g.alphaMasks[id]) return;
    const SpriteRecord& s = g.sprites[id];
    bindTexture2D(s.tex);
    GLint width = s.texW, height = s.texH;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    // Room for both GL's size and the record's, so reads indexed by the record stay inside.
    const int64_t glBytes = int64_t{std::max(width, 0)} * std::max(height, 0);
    const int64_t recordBytes =
        int64_t{std::max<int16_t>(s.texW, 0)} * std::max<int16_t>(s.texH, 0);
    const int64_t bytes = std::max({glBytes, recordBytes, MIN_MASK_BYTES});
    auto* mask = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (!mask) return;
    g.alphaMasks[id] = mask;
    if (glBytes == 0 || s.tex == 0) return;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, mask);
}

void freeAlphaMask(OpenGLLumora& g, int32_t id) {
    if (id < 0 || id >= SPRITE_TABLE_SIZE) return;
    std::free(g.alphaMasks[id]);
    g.alphaMasks[id] = nullptr;
}

bool spritesCollide(OpenGLLumora& g, int32_t a, int32_t xa, int32_t ya, int32_t b, int32_t xb,
                    int32_t yb) {
    const SpriteSize sa = getSpriteSize(g, a), sb = getSpriteSize(g, b);
    const int64_t right = std::min(int64_t{xa} + sa.w, int64_t{xb} + sb.w);
    const int64_t left = std::max(xa, xb);
    if (right < left) return false;
    const int64_t bottom = std::min(int64_t{ya} + sa.h, int64_t{yb} + sb.h);
    const int64_t top = std::max(ya, yb);
    if (bottom < top) return false;
    return overlap(g, a, xa, ya, b, xb, yb, left, top, right, bottom);
}

bool spriteFramesCollide(OpenGLLumora& g, int32_t a, int32_t frameA, int32_t xa, int32_t ya,
                         int32_t b, int32_t frameB, int32_t xb, int32_t yb) {
    if (!inTable(g, a) || !inTable(g, b)) return false;
    Cell ca, cb;
    if (!cellOf(g.sprites[a], frameA, ca) || !cellOf(g.sprites[b], frameB, cb)) return false;
    const int64_t right = std::min(xa + ca.w, xb + cb.w);
    const int64_t left = std::max(xa, xb);
    if (right < left) return false;
    const int64_t bottom = std::min(ya + ca.h, yb + cb.h);
    const int64_t top = std::max(ya, yb);
    if (bottom < top) return false;
    return overlap(g, a, xa - ca.ox, ya - ca.oy, b, xb - cb.ox, yb - cb.oy, left, top, right,
                   bottom);
}

bool alphaMasksOverlap(OpenGLLumora& g, int32_t a, int32_t xa, int32_t ya, int32_t b, int32_t xb,
                       int32_t yb, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return overlap(g, a, xa, ya, b, xb, yb, left, top, right, bottom);
}

} // namespace tdl
