// Test support: the engine painter and the reference painter (see reference_draws_testlib.h).
// The reference keeps its own copy of each draw's geometry and sends its GL state in full,
// without any cache, so that it stays a fixed yardstick whatever the engine's draw path does.
#include "graphics/reference_draws_testlib.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "graphics/backgrounds.h"
#include "graphics/display_window.h"
#include "graphics/primitives.h"
#include "graphics/render_state.h"
#include "graphics/sprite_drawing.h"
#include "graphics/sprite_store.h"
#include "graphics/text_drawing.h"

namespace tdl::testing {

// ---- the engine ----

void EnginePainter::fillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    // These forwarders pass their arguments unchanged to the engine command of the same name on
    // g_, so the engine side of each comparison runs the code a game would run.
    tdl::fillRect(g_, x, y, w, h, colour);
}
void EnginePainter::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    tdl::drawLine(g_, x1, y1, x2, y2, colour);
}
void EnginePainter::drawSprite(int32_t id, int32_t x, int32_t y) {
    tdl::drawSprite(g_, id, x, y);
}
void EnginePainter::drawSpriteStretched(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    tdl::drawSpriteStretched(g_, id, x, y, w, h);
}
void EnginePainter::drawSpriteRotoZoom(int32_t id, int32_t x, int32_t y, float angle, float zoom) {
    tdl::drawSpriteRotoZoom(g_, id, x, y, angle, zoom);
}
void EnginePainter::drawSpriteFrame(int32_t id, int32_t frame, int32_t x, int32_t y) {
    tdl::drawSpriteFrame(g_, id, frame, x, y);
}
void EnginePainter::drawSpriteFrameRotoZoom(int32_t id, int32_t frame, int32_t x, int32_t y,
                                            float angle, float zoom) {
    tdl::drawSpriteFrameRotoZoom(g_, id, frame, x, y, angle, zoom);
}
void EnginePainter::drawSpriteFrameStretched(int32_t id, int32_t frame, int32_t x, int32_t y,
                                             int32_t w, int32_t h) {
    tdl::drawSpriteFrameStretched(g_, id, frame, x, y, w, h);
}
void EnginePainter::drawText(int32_t font, const char* text, float x, float y, bool proportional,
                             bool scaled) {
    // The painter's drawText has no slot for the engine's extra float argument, so it is always
    // passed as 0.0f here.
    tdl::drawText(g_, font, text, x, y, 0.0f, proportional, scaled);
}
void EnginePainter::drawBackground(int32_t slot) {
    tdl::drawBackground(g_, slot);
}
void EnginePainter::drawPolygon(int32_t spriteId, int32_t mode,
                                const std::vector<PolygonPoint>& points) {
    // A polygon is three engine calls: startPolygon, one addPolygonVertex per point in the order
    // given, then endPolygon.
    startPolygon(g_, spriteId, mode);
    for (const PolygonPoint& p : points)
        addPolygonVertex(g_, p.x, p.y, p.u, p.v, p.colour);
    endPolygon(g_);
}
void EnginePainter::setDrawAlpha(float alpha) {
    // The alpha is kept in g_.drawAlpha for later commands, and the matching white goes through
    // setColour2D rather than straight to glColor4f.
    g_.drawAlpha = alpha;
    setColour2D(1.0f, 1.0f, 1.0f, alpha);
}
void EnginePainter::enableBlending() {
    // Blending is switched on through enableCapability, while the blend function is sent straight
    // to GL.
    enableCapability(CAP_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// ---- the reference ----

namespace {

// Turns a 0–255 colour byte into GL's 0–1 range; 0xCC (204) becomes 0.8.
constexpr float BYTE_SCALE = 1.0f / 255.0f;

// Gives null for a negative id, an id at or past SPRITE_TABLE_SIZE, or a missing table; it does
// not check that the record holds a texture.
const SpriteRecord* recordOf(const OpenGLLumora& g, int32_t id) {
    if (id < 0 || id >= SPRITE_TABLE_SIZE || g.sprites == nullptr) return nullptr;
    return &g.sprites[id];
}

// Draw calls also need a texture with a non-zero size, so drawing an id that was never made does
// nothing.
const SpriteRecord* drawable(const OpenGLLumora& g, int32_t id) {
    const SpriteRecord* s = recordOf(g, id);
    return s && s->texW > 0 && s->texH > 0 ? s : nullptr;
}

// Adds in 64 bits before converting, so x = INT32_MAX with w = 1 gives 2147483648.0f instead of
// wrapping negative.
float sum(int32_t a, int32_t b) {
    return static_cast<float>(int64_t{a} + b);
}

// Wrap is reset to repeat on every bind. quad() then sets clamp-to-edge, so only draws that skip
// quad (cell frames, text) sample with repeat.
void bindName(uint32_t texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// s0/s1 are the cell's left and right texture coordinates, tb/tt its bottom and top, and ds/dt one
// cell's size in texture units.
struct Cell {
    float s0, s1, tb, tt, ds, dt;
};

// Frames are counted across rows of cellW-wide cells. For a 32x16 image with 8x8 cells in a 32x16
// texture, perRow is 4 and frame 5 gives row 1, col 1, s0 0.25, tb 0. Row 0 lies at the larger t
// because t is measured up from the image's bottom. Frame -1 truncates to row 0, col -1, so s0 is
// -ds.
bool cellOf(const SpriteRecord& s, int32_t frame, Cell& c) {
    // A zero cell size would divide by zero below, so such a sprite draws no frame.
    if (s.cellW == 0 || s.cellH == 0) return false;
    const int64_t perRow = s.w / s.cellW;
    int64_t row = 0, col = frame;
    // A cell wider than the image gives perRow 0; the frame number is then used directly as the
    // column on row 0.
    if (perRow != 0) {
        row = frame / perRow;
        col = frame % perRow;
    }
    c.ds = static_cast<float>(s.cellW) / static_cast<float>(s.texW);
    c.dt = static_cast<float>(s.cellH) / static_cast<float>(s.texH);
    c.s0 = static_cast<float>(col) * c.ds;
    c.s1 = c.s0 + c.ds;
    c.tb = static_cast<float>(s.h - s.cellH * (row + 1)) / static_cast<float>(s.texH);
    c.tt = c.tb + c.dt;
    return true;
}

} // namespace

// Without multitexture, an untextured draw turns texturing off and colour material on. With
// multitexture, unit 1 is disabled every time and unit 0 is left active, which the contract test
// checks after each command. An id with no record binds texture 0.
void ReferencePainter::bind(int32_t id) {
    textured_ = id >= 0;
    const auto activeTexture = glExtensions.glActiveTextureARB;
    const SpriteRecord* s = recordOf(g_, id);
    const uint32_t texture = s ? s->tex : 0;
    if (!activeTexture) {
        if (id < 0) {
            glDisable(GL_TEXTURE_2D);
            glEnable(GL_COLOR_MATERIAL);
        } else {
            bindName(texture);
        }
        return;
    }
    activeTexture(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    activeTexture(GL_TEXTURE0_ARB);
    if (id < 0)
        glDisable(GL_TEXTURE_2D);
    else
        bindName(texture);
}

// Filtering is texture-object state, so it is set after every bind from the current smoothing. A
// texture remade under an old name therefore gets the right filter too.
void ReferencePainter::bindAndFilter(int32_t id) {
    bind(id);
    const GLint filter = g_.smoothing ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

// Draws four Vertex records as a triangle fan from client arrays, then turns the arrays off again
// so no command leaves them enabled.
void ReferencePainter::quad(const Vertex v[4], bool textured) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &v[0].x);
    if (textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &v[0].u);
    }
    // Clamping is set on whatever texture is bound, even for untextured quads, so edge texels are
    // not blended with the opposite edge.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (textured) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Colours are 0x00BBGGRR: 0x3366CC gives red 204, green 102, blue 51. The engine's transparent
// colour is drawn with alpha 0; any other colour uses the current drawAlpha.
void ReferencePainter::colour(uint32_t c) {
    const float alpha = c == g_.transparentColour ? 0.0f : g_.drawAlpha;
    glColor4f(static_cast<float>(c & 0xFF) * BYTE_SCALE,
              static_cast<float>((c >> 8) & 0xFF) * BYTE_SCALE,
              static_cast<float>((c >> 16) & 0xFF) * BYTE_SCALE, alpha);
}

// Every command ends on white at drawAlpha, so later textured draws are untinted.
void ReferencePainter::white() {
    glColor4f(1.0f, 1.0f, 1.0f, g_.drawAlpha);
}

// A negative size flips the rectangle back over its anchor while still covering it: x 200 with w
// -30 gives left 171, width 30, spanning 171 to 200.
void ReferencePainter::fillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t c) {
    int64_t left = x, top = y, width = w, height = h;
    if (width < 0) {
        left = left + width + 1;
        width = -width;
    }
    if (height < 0) {
        top = top + height + 1;
        height = -height;
    }
    colour(c);
    bind(-1);
    const float x0 = static_cast<float>(left), x1 = static_cast<float>(left + width);
    const float y0 = static_cast<float>(top), y1 = static_cast<float>(top + height);
    const Vertex v[4] = {{x0, y1, 0, 0}, {x1, y1, 0, 0}, {x1, y0, 0, 0}, {x0, y0, 0, 0}};
    quad(v, false);
    white();
}

void ReferencePainter::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t c) {
    colour(c);
    bind(-1);
    // The projection is nudged by 0.375 units so integer line ends fall inside pixels; the
    // push/pop restores it, and the modelview is left current afterwards.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glTranslatef(0.375f, 0.375f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
    glBegin(GL_LINES);
    glVertex2i(x1, y1);
    glVertex2i(x2, y2);
    glEnd();
    // GL line rasterisation may leave out the final pixel, so the end point is drawn again as a
    // point; a zero-length line such as (5,5)-(5,5) shows only through this point.
    glBegin(GL_POINTS);
    glVertex2i(x2, y2);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    white();
}

void ReferencePainter::drawSprite(int32_t id, int32_t x, int32_t y) {
    const SpriteRecord* s = drawable(g_, id);
    if (!s) return;
    bindAndFilter(id);
    const float l = static_cast<float>(x), t = static_cast<float>(y);
    const float r = sum(x, s->w), b = sum(y, s->h);
    // The screen top gets t = vMax and the bottom gets 0, so the image's top row appears at y. The
    // right edge takes uMax, not 1, so only the image's part of the texture is used.
    const Vertex v[4] = {
        {r, t, s->uMax, s->vMax}, {l, t, 0, s->vMax}, {l, b, 0, 0}, {r, b, s->uMax, 0}};
    quad(v, true);
}

void ReferencePainter::drawSpriteStretched(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    const SpriteRecord* s = drawable(g_, id);
    if (!s) return;
    bindAndFilter(id);
    const float l = static_cast<float>(x), t = static_cast<float>(y);
    // The given width and height are used as they are, so a negative w puts the right edge left of
    // x and mirrors the sprite.
    const float r = sum(x, w), b = sum(y, h);
    const Vertex v[4] = {
        {l, b, 0, 0}, {r, b, s->uMax, 0}, {r, t, s->uMax, s->vMax}, {l, t, 0, s->vMax}};
    quad(v, true);
}

void ReferencePainter::drawSpriteRotoZoom(int32_t id, int32_t x, int32_t y, float angle,
                                          float zoom) {
    const SpriteRecord* s = drawable(g_, id);
    if (!s) return;
    const float hw = static_cast<float>(s->w) * zoom * 0.5f;
    const float hh = static_cast<float>(s->h) * zoom * 0.5f;
    const float texW = s->texW, texH = s->texH;
    // Texture coordinates run from the centre of the first texel to the centre of the last. A
    // 24-wide image in a 32-wide texture gives s0 0.015625 and s1 0.734375, so linear filtering
    // reads no texel outside the image.
    const float s0 = 0.5f / texW, s1 = (s->w - 0.5f) / texW;
    const float t0 = 0.5f / texH, t1 = (s->h - 0.5f) / texH;
    bindAndFilter(id);
    glPushMatrix();
    // The pivot is the unzoomed centre with integer halving (w >> 1), and the quad is built around
    // the origin before the modelview rotation.
    glTranslatef(sum(x, s->w >> 1), sum(y, s->h >> 1), 0.0f);
    glRotatef(angle, 0.0f, 0.0f, -1.0f);
    const Vertex v[4] = {
        {-hw, hh, s0, t0}, {hw, hh, s1, t0}, {hw, -hh, s1, t1}, {-hw, -hh, s0, t1}};
    quad(v, true);
    glPopMatrix();
}

void ReferencePainter::drawSpriteFrame(int32_t id, int32_t frame, int32_t x, int32_t y) {
    const SpriteRecord* s = drawable(g_, id);
    Cell c;
    if (!s || !cellOf(*s, frame, c)) return;
    bindAndFilter(id);
    // A frame is drawn one cell in size with integer corners in immediate mode, so wrap stays at
    // bindName's repeat.
    const GLint r = x + s->cellW, b = y + s->cellH;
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

void ReferencePainter::drawSpriteFrameRotoZoom(int32_t id, int32_t frame, int32_t x, int32_t y,
                                               float angle, float zoom) {
    const SpriteRecord* s = drawable(g_, id);
    Cell c;
    if (!s || !cellOf(*s, frame, c)) return;
    const float texW = s->texW, texH = s->texH;
    // Each side is pulled in by half a texel, the same inset drawSpriteRotoZoom uses, but inside
    // the cell.
    const float s0 = c.s0 + 0.5f / texW, s1 = s0 + c.ds - 1.0f / texW;
    const float tb = c.tb + 0.5f / texH, tt = tb + c.dt - 1.0f / texH;
    const float cx = sum(x, s->cellW / 2), cy = sum(y, s->cellH / 2);
    const float hw = static_cast<float>(s->cellW) * 0.5f * zoom;
    const float hh = static_cast<float>(s->cellH) * 0.5f * zoom;
    // Degrees become radians. The corners are rotated on the CPU instead of through the matrix
    // stack; at angle 0, corner(-hw, -hh) lands at (cx-hw, cy-hh) with the cell's top t.
    const float r = angle * 0.0174532924f;
    const float cs = static_cast<float>(std::cos(static_cast<double>(r)));
    const float sn = static_cast<float>(std::sin(static_cast<double>(r)));
    auto corner = [&](float dx, float dy, float u, float v) {
        return Vertex{cx + dx * cs + dy * sn, cy - dx * sn + dy * cs, u, v};
    };
    bindAndFilter(id);
    const Vertex v[4] = {corner(-hw, -hh, s0, tt), corner(-hw, hh, s0, tb), corner(hw, hh, s1, tb),
                         corner(hw, -hh, s1, tt)};
    quad(v, true);
}

void ReferencePainter::drawSpriteFrameStretched(int32_t id, int32_t frame, int32_t x, int32_t y,
                                                int32_t w, int32_t h) {
    const SpriteRecord* s = drawable(g_, id);
    Cell c;
    if (!s || !cellOf(*s, frame, c)) return;
    bindAndFilter(id);
    const float l = static_cast<float>(x), t = static_cast<float>(y);
    // The right and bottom edges are placed 0.1 beyond x+w and y+h; x 200 with w 16 gives 216.1.
    const float r = sum(x, w) + 0.1f, b = sum(y, h) + 0.1f;
    const Vertex v[4] = {
        {l, t, c.s0, c.tt}, {l, b, c.s0, c.tb}, {r, b, c.s1, c.tb}, {r, t, c.s1, c.tt}};
    quad(v, true);
}

void ReferencePainter::drawText(int32_t font, const char* text, float x, float y, bool proportional,
                                bool scaled) {
    const size_t n = std::strlen(text);
    if (n == 0) return;
    const SpriteRecord& s = g_.sprites[FONT_SPRITE_BASE + font];
    // A sheet taller than wide holds 256 glyphs in 16 rows, otherwise 128 in 8 rows, always 16 to
    // a row. A glyph's cell height is the sheet height divided by the row count.
    const bool tall = s.w < s.h;
    const int32_t glyphCount = tall ? 256 : 128, rows = tall ? 16 : 8;
    const float ds = s.uMax / 16.0f, dt = s.vMax / static_cast<float>(rows);
    const float scale = g_.fontScale[font];
    float advance = static_cast<float>(s.w >> 4), height = static_cast<float>(s.h / rows);
    if (scaled) {
        advance *= scale;
        height *= scale;
    }
    const float widthScale = scaled ? scale : 1.0f;
    const FontGlyph* glyphs = g_.fonts[font];
    struct TextPoint {
        float x, y, z, u, v;
    };
    std::vector<TextPoint> points;
    // The pen starts on whole pixels by rounding up: (12.4, 100.2) starts at (13, 101).
    float penX = std::ceil(x);
    const float penY = std::ceil(y);
    for (size_t i = 0; i < n; ++i) {
        // Bytes wrap modulo the glyph count, and a result of 0 ends the text; in a 128-glyph font
        // byte 128 stops drawing.
        const int32_t c = static_cast<uint8_t>(text[i]) % glyphCount;
        if (c == 0) break;
        const float s0 = proportional ? glyphs[c].u0 : static_cast<float>(c % 16) * ds;
        const float s1 = proportional ? glyphs[c].u1 : s0 + ds;
        const float tb = static_cast<float>(rows - 1 - c / 16) * dt, tt = tb + dt;
        // Each glyph adds bottom-left, top-left, bottom-right and top-right to one strip. The next
        // glyph starts at the same pen x, so the triangles joining glyphs have zero area.
        points.push_back({penX, penY + height, 0.0f, s0, tb});
        points.push_back({penX, penY, 0.0f, s0, tt});
        penX += proportional ? static_cast<float>(glyphs[c].width) * widthScale : advance;
        points.push_back({penX, penY + height, 0.0f, s1, tb});
        points.push_back({penX, penY, 0.0f, s1, tt});
    }
    // bind, not bindAndFilter: text keeps the filter its texture already has and is tinted by the
    // current colour.
    bind(FONT_SPRITE_BASE + font);
    if (points.empty()) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(TextPoint), &points[0].x);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(TextPoint), &points[0].u);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(points.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// A background switches off blending and alpha testing and sets drawAlpha back to 1, which is why
// the scene calls enableBlending afterwards and the contract test expects alpha 1 after it.
void ReferencePainter::drawBackground(int32_t slot) {
    const BackgroundSlot& b = g_.backgrounds[slot];
    if (b.columns == 0) return;
    glDisable(GL_BLEND);
    g_.drawAlpha = 1.0f;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_ALPHA_TEST);
    g_.alphaTestRef = 1.0f;
    if (const auto activeTexture = glExtensions.glActiveTextureARB) {
        activeTexture(GL_TEXTURE1_ARB);
        glDisable(GL_TEXTURE_2D);
        activeTexture(GL_TEXTURE0_ARB);
    }
    glEnable(GL_TEXTURE_2D);
    float x = 0.0f;
    for (int32_t c = 0; c < b.columns; ++c) {
        float y = 0.0f;
        for (int32_t r = 0; r < b.rows; ++r) {
            // Tiles are stored column by column, BACKGROUND_GRID_SIDE slots per column.
            const int32_t i = c * BACKGROUND_GRID_SIDE + r;
            glBindTexture(GL_TEXTURE_2D, b.tex[i]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            const float w = b.w[i], h = b.h[i];
            const float s = w / static_cast<float>(b.texW[i]),
                        t = h / static_cast<float>(b.texH[i]);
            // Each tile is drawn at its image size w x h but samples only that part of its
            // texture, s = w/texW and t = h/texH.
            const Vertex v[4] = {
                {x, y + h, 0.0f, 0.0f}, {x + w, y + h, s, 0.0f}, {x + w, y, s, t}, {x, y, 0.0f, t}};
            quad(v, true);
            // The next tile starts one texture size further on, not one image size. The column
            // step uses the texture width of the column's last row.
            y += static_cast<float>(b.texH[i]);
        }
        if (b.rows > 0) x += static_cast<float>(b.texW[c * BACKGROUND_GRID_SIDE + b.rows - 1]);
    }
    // After the tiles, texturing is turned off and the smoothing filter is set on the texture
    // still bound, the last tile's.
    bind(-1);
    const GLint filter = g_.smoothing ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void ReferencePainter::drawPolygon(int32_t spriteId, int32_t mode,
                                   const std::vector<PolygonPoint>& points) {
    bind(spriteId);
    const SpriteRecord* s = recordOf(g_, spriteId);
    // Point u and v are in image pixels. v is flipped against the image height, so for a 20-high
    // image v 0 maps to 20/texH and v 20 maps to 0.
    const float uScale = s ? 1.0f / static_cast<float>(s->texW) : 0.0f;
    const float vScale = s ? 1.0f / static_cast<float>(s->texH) : 0.0f;
    const float imageHeight = s ? static_cast<float>(s->h) : 0.0f;
    struct Point {
        float x, y, u, v;
        uint8_t r, g, b, a;
    };
    std::vector<Point> batch;
    bool coloured = false;
    for (const PolygonPoint& p : points) {
        Point q{p.x, p.y, 0.0f, 0.0f, 255, 255, 255, 255};
        if (spriteId >= 0) {
            q.u = p.u * uScale;
            q.v = (imageHeight - p.v) * vScale;
        }
        // Pure white 0xFFFFFF stays white and does not by itself turn on the colour array; any
        // other colour does.
        if (p.colour != 0xFFFFFF) {
            q.r = static_cast<uint8_t>(p.colour & 0xFF);
            q.g = static_cast<uint8_t>((p.colour >> 8) & 0xFF);
            q.b = static_cast<uint8_t>((p.colour >> 16) & 0xFF);
            coloured = true;
        }
        // Vertex alpha is 0 for the transparent colour, 255 at full draw alpha, and otherwise
        // truncated, so 0.5 gives 127.
        q.a = p.colour == g_.transparentColour ? 0
              : g_.drawAlpha == 1.0f
                  ? 255
                  : static_cast<uint8_t>(static_cast<int32_t>(g_.drawAlpha * 255.0));
        batch.push_back(q);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(Point), &batch[0].x);
    if (spriteId >= 0) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Point), &batch[0].u);
    }
    // A half alpha also needs per-vertex colours, because a polygon carries its alpha in the
    // colour array. Setting coloured here makes the cleanup below restore white, flat shading and
    // dithering in that case too.
    if (coloured || g_.drawAlpha != 1.0f) {
        coloured = true;
        glEnable(GL_DITHER);
        glShadeModel(GL_SMOOTH);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Point), &batch[0].r);
    }
    const GLint filter = g_.smoothing ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    // mode selects by index: 0 fan, 1 separate triangles, 2 strip.
    const GLenum modes[3] = {GL_TRIANGLE_FAN, GL_TRIANGLES, GL_TRIANGLE_STRIP};
    glDrawArrays(modes[mode], 0, static_cast<GLsizei>(batch.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (coloured) {
        white();
        glDisableClientState(GL_COLOR_ARRAY);
        glShadeModel(GL_FLAT);
        glDisable(GL_DITHER);
    }
}

// Unlike the engine painter, the alpha's white is sent straight to GL.
void ReferencePainter::setDrawAlpha(float alpha) {
    g_.drawAlpha = alpha;
    white();
}

void ReferencePainter::enableBlending() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

} // namespace tdl::testing
