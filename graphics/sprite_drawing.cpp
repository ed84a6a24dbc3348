// Sprite drawing. Every draw binds the sprite's texture through the render-state cache, sets
// its filter from `smoothing` and sends one four-vertex primitive; the texture holds the image
// in its lower-left corner with t = vMax at the image's top edge. Binding, wrap and filter
// reach GL only when they differ from the draw before.
#include "graphics/sprite_drawing.h"

#include "graphics/primitives.h"
#include "graphics/render_state.h"

#include <GL/gl.h>

#include <cmath>

namespace tdl {

namespace {

// The record of a drawable sprite: inside the table and holding a texture (a never-used
// record has texture sides 0, a deleted one -1; either would divide by them).
const SpriteRecord* drawableRecord(const OpenGLLumora& g, int32_t id) {
    if (id < 0 || id >= SPRITE_TABLE_SIZE || g.sprites == nullptr) return nullptr;
    const SpriteRecord& s = g.sprites[id];
    if (s.texW <= 0 || s.texH <= 0) return nullptr;
    return &s;
}

// The fan draws clamp at the texture's edge; the cell quad keeps the repeat of a binding.
void bindAndFilter(OpenGLLumora& g, int32_t id) {
    bindSpriteTextureForQuad(g, id);
    applyTextureFilter(g);
}

void bindRepeatingAndFilter(OpenGLLumora& g, int32_t id) {
    bindSpriteTexture(g, id, -1, 0);
    applyTextureFilter(g);
}

float sum(int32_t a, int32_t b) {
    return static_cast<float>(int64_t{a} + b);
}

// The texture rectangle of one cell: s0..s1 across, tb (bottom edge) .. tt (top edge).
struct CellRect {
    float s0, s1, tb, tt, ds, dt;
};

// Cell `frame` of the record's grid, or false when the sprite has no cells. Computed in 64
// bits so that frame INT32_MIN with -1 cells per row (a negative cell width) cannot trap.
bool selectCell(const SpriteRecord& s, int32_t frame, CellRect& cell) {
    if (s.cellW == 0 || s.cellH == 0) return false;
    const int64_t perRow = s.w / s.cellW;
    int64_t row = 0, col = frame;
    if (perRow != 0) {
        row = frame / perRow;
        col = frame % perRow;
    }
    cell.ds = static_cast<float>(s.cellW) / static_cast<float>(s.texW);
    cell.dt = static_cast<float>(s.cellH) / static_cast<float>(s.texH);
    cell.s0 = static_cast<float>(col) * cell.ds;
    cell.s1 = cell.s0 + cell.ds;
    cell.tb = static_cast<float>(s.h - s.cellH * (row + 1)) / static_cast<float>(s.texH);
    cell.tt = cell.tb + cell.dt;
    return true;
}

} // namespace

void drawSprite(OpenGLLumora& g, int32_t id, int32_t x, int32_t y) {
    const SpriteRecord* s = drawableRecord(g, id);
    if (s == nullptr) return;
    bindAndFilter(g, id);
    const float l = static_cast<float>(x), t = static_cast<float>(y);
    const float r = sum(x, s->w), b = sum(y, s->h);
    const QuadVertex v[4] = {
        {r, t, s->uMax, s->vMax}, {l, t, 0, s->vMax}, {l, b, 0, 0}, {r, b, s->uMax, 0}};
    drawQuad(v);
}

void drawSpriteStretched(OpenGLLumora& g, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    const SpriteRecord* s = drawableRecord(g, id);
    if (s == nullptr) return;
    bindAndFilter(g, id);
    const float l = static_cast<float>(x), t = static_cast<float>(y);
    const float r = sum(x, w), b = sum(y, h);
    const QuadVertex v[4] = {
        {l, b, 0, 0}, {r, b, s->uMax, 0}, {r, t, s->uMax, s->vMax}, {l, t, 0, s->vMax}};
    drawQuad(v);
}

void drawSpriteRotoZoom(OpenGLLumora& g, int32_t id, int32_t x, int32_t y, float angle,
                        float zoom) {
    const SpriteRecord* s = drawableRecord(g, id);
    if (s == nullptr) return;
    const float hw = static_cast<float>(s->w) * zoom * 0.5f;
    const float hh = static_cast<float>(s->h) * zoom * 0.5f;
    // Inset by half a texel so linear filtering never reaches the transparent padding.
    const float texW = s->texW, texH = s->texH;
    const float s0 = 0.5f / texW, s1 = (s->w - 0.5f) / texW;
    const float t0 = 0.5f / texH, t1 = (s->h - 0.5f) / texH;
    bindAndFilter(g, id);
    glPushMatrix();
    glTranslatef(sum(x, s->w >> 1), sum(y, s->h >> 1), 0.0f);
    glRotatef(angle, 0.0f, 0.0f, -1.0f);
    const QuadVertex v[4] = {
        {-hw, hh, s0, t0}, {hw, hh, s1, t0}, {hw, -hh, s1, t1}, {-hw, -hh, s0, t1}};
    drawQuad(v);
    glPopMatrix();
}

void setSpriteCellSize(OpenGLLumora& g, int32_t id, int32_t cellW, int32_t cellH) {
    if (id < 0 || id >= SPRITE_TABLE_SIZE || g.sprites == nullptr) return;
    g.sprites[id].cellW = static_cast<int16_t>(cellW);
    g.sprites[id].cellH = static_cast<int16_t>(cellH);
}

void drawSpriteFrame(OpenGLLumora& g, int32_t id, int32_t frame, int32_t x, int32_t y) {
    const SpriteRecord* s = drawableRecord(g, id);
    CellRect c;
    if (s == nullptr || !selectCell(*s, frame, c)) return;
    bindRepeatingAndFilter(g, id);
    // Integer vertices wrap as 32-bit sums rather than overflow.
    const GLint r = static_cast<GLint>(static_cast<uint32_t>(x) + static_cast<uint32_t>(s->cellW));
    const GLint b = static_cast<GLint>(static_cast<uint32_t>(y) + static_cast<uint32_t>(s->cellH));
    glBegin(GL_QUADS);
    glTexCoord2f(c.s1, c.tt);
    glVertex2i(r, y);
    glTexCoord2f(c.s0, c.tt);
    glVertex2i(x, y);
    glTexCoord2f(c.s0, c.tb);
    glVertex2i(x, b);
    glTexCoord2f(c.s1, c.tb);
    glVertex2i(r, b);
    glEnd();
}

void drawSpriteFrameRotoZoom(OpenGLLumora& g, int32_t id, int32_t frame, int32_t x, int32_t y,
                             float angle, float zoom) {
    const SpriteRecord* s = drawableRecord(g, id);
    CellRect c;
    if (s == nullptr || !selectCell(*s, frame, c)) return;
    const float texW = s->texW, texH = s->texH;
    const float s0 = c.s0 + 0.5f / texW, s1 = s0 + c.ds - 1.0f / texW;
    const float tb = c.tb + 0.5f / texH, tt = tb + c.dt - 1.0f / texH;
    const float cx = sum(x, s->cellW / 2), cy = sum(y, s->cellH / 2);
    const float hw = static_cast<float>(s->cellW) * 0.5f * zoom;
    const float hh = static_cast<float>(s->cellH) * 0.5f * zoom;
    const float r = angle * 0.0174532924f;
    const float cs = static_cast<float>(std::cos(static_cast<double>(r)));
    const float sn = static_cast<float>(std::sin(static_cast<double>(r)));
    auto corner = [&](float dx, float dy, float u, float v) {
        return QuadVertex{cx + dx * cs + dy * sn, cy - dx * sn + dy * cs, u, v};
    };
    bindAndFilter(g, id);
    const QuadVertex v[4] = {corner(-hw, -hh, s0, tt), corner(-hw, hh, s0, tb),
                             corner(hw, hh, s1, tb), corner(hw, -hh, s1, tt)};
    drawQuad(v);
}

void drawSpriteFrameStretched(OpenGLLumora& g, int32_t id, int32_t frame, int32_t x, int32_t y,
                              int32_t w, int32_t h) {
    const SpriteRecord* s = drawableRecord(g, id);
    CellRect c;
    if (s == nullptr || !selectCell(*s, frame, c)) return;
    bindAndFilter(g, id);
    // The far edges lie a tenth of a pixel beyond the size.
    const float l = static_cast<float>(x), t = static_cast<float>(y);
    const float r = sum(x, w) + 0.1f, b = sum(y, h) + 0.1f;
    const QuadVertex v[4] = {
        {l, t, c.s0, c.tt}, {l, b, c.s0, c.tb}, {r, b, c.s1, c.tb}, {r, t, c.s1, c.tt}};
    drawQuad(v);
}

} // namespace tdl
