// Text drawing: width and cell queries, the 2D text strip, 3D text and billboards, all
// filling the graphics object's textVertices and drawing it in one call.
#include "graphics/text_drawing.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "graphics/primitives.h"
#include "graphics/render_state.h"
#include "graphics/sprite_store.h"
#include "runtime/numeric_helpers.h"

namespace tdl {

// drawText3D draws nothing while this hook is null.
Lumora3DMatrixReader readLumora3DMatrices = nullptr;

namespace {

bool validFont(int32_t font) {
    return font >= 0 && font < FONT_COUNT;
}

// The grid of a font's texture as text drawing reads it.
struct FontGeometry {
    int32_t imageW, imageH; // image size of the font's sprite
    int32_t glyphs;         // 256 (tall image) or 128
    int32_t rows;           // 16 or 8
    int32_t cw, chh;        // cell width and height in pixels
    float ds, dt;           // one cell in texture coordinates
};

FontGeometry fontGeometry(const OpenGLLumora& g, int32_t font) {
    const SpriteRecord& s = g.sprites[FONT_SPRITE_BASE + font];
    FontGeometry f{};
    f.imageW = s.w;
    f.imageH = s.h;
    // For example, a 128 x 256 image is tall: 16 rows, cw 8, chh 16. A 128 x 128 image has 8 rows
    // and chh 16.
    const bool tall = s.w < s.h;
    f.glyphs = tall ? 256 : 128;
    f.rows = tall ? 16 : 8;
    f.cw = s.w >> 4;
    f.chh = s.h / f.rows;
    f.ds = s.uMax / 16.0f;
    f.dt = s.vMax / static_cast<float>(f.rows);
    return f;
}

// Texture rows of glyph c: bottom edge tb, top edge tt (the texture is stored flipped).
void glyphRows(const FontGeometry& f, int32_t c, float& tb, float& tt) {
    // Glyph rows count from the image's top, but texture row 0 holds the image's bottom. With 8
    // rows, glyph 65 (row 4) gets tb = 3 * dt.
    tb = static_cast<float>(f.rows - 1 - c / 16) * f.dt;
    tt = tb + f.dt;
}

TextVertex vertex(float x, float y, float z, float u, float v) {
    return {x, y, z, u, v};
}

struct Vec3 {
    float x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(float k, Vec3 a) {
    return {k * a.x, k * a.y, k * a.z};
}
TextVertex vertex(Vec3 p, float u, float v) {
    return {p.x, p.y, p.z, u, v};
}

// Reserves n vertices of textVertices by the grow rule; false when it cannot grow.
bool reserveTextVertices(OpenGLLumora& g, uint64_t n) {
    // Counts beyond 32 bits are refused before narrowing, so a huge string fails the call rather
    // than reserving a wrapped count.
    if (n > UINT32_MAX) return false;
    return g.textVertices.reserve(static_cast<uint32_t>(n));
}

// Switches a capability off through the cache when GL has it on; true when it was on.
bool suspendCapability(GLenum glCap, int32_t cap) {
    // Reads GL's actual state rather than the cache, then switches the capability off through
    // disableCapability so the cache stays consistent. The caller turns it back on only when this
    // returned true.
    if (glIsEnabled(glCap) != GL_TRUE) return false;
    disableCapability(cap);
    return true;
}

} // namespace

// Proportional width sums each byte's glyph width; fixed width is strlen times the cell width w >>
// 4. The sum is scaled by fontScale and truncated. Three fixed glyphs of a 128-wide font at scale
// 1.5 give 24 * 1.5 = 36.
int32_t getTextWidth(const OpenGLLumora& g, int32_t font, const char* text, bool proportional) {
    if (!validFont(font) || g.sprites == nullptr || text == nullptr) return 0;
    int64_t sum = 0;
    if (proportional) {
        for (const char* p = text; *p != 0; ++p)
            sum += g.fonts[font][static_cast<uint8_t>(*p)].width;
    } else {
        sum = static_cast<int64_t>(std::strlen(text)) * (g.sprites[FONT_SPRITE_BASE + font].w >> 4);
    }
    return truncToInt32(static_cast<float>(sum) * g.fontScale[font]);
}

FontCellSize getFontCellSize(const OpenGLLumora& g, int32_t font) {
    if (!validFont(font) || g.sprites == nullptr) return {};
    const SpriteRecord& s = g.sprites[FONT_SPRITE_BASE + font];
    // Uses the same tall-image rule as fontGeometry; an invalid font or a missing table gives the
    // zero size.
    return {s.w / 16, s.w < s.h ? s.h / 16 : s.h / 8};
}

int32_t findFreeFont(const OpenGLLumora& g) {
    if (g.sprites == nullptr) return -1;
    // Searches from the highest font down. A font counts as free when its image is under 16 pixels
    // wide, which covers never-used (w 0) and deleted records.
    for (int32_t n = FONT_COUNT - 1; n >= 0; --n)
        if (g.sprites[FONT_SPRITE_BASE + n].w / 16 == 0) return n;
    return -1;
}

void drawText(OpenGLLumora& g, int32_t font, const char* text, float x, float y, float z,
              bool proportional, bool scaled) {
    if (!validFont(font) || g.sprites == nullptr || text == nullptr) return;
    const size_t n = std::strlen(text);
    if (n == 0) return;
    // Reserves four vertices per byte before binding; if growth fails, nothing is bound or drawn.
    if (!reserveTextVertices(g, uint64_t{4} * n)) return;
    bindSpriteTexture(g, FONT_SPRITE_BASE + font, -1, 0);

    const FontGeometry f = fontGeometry(g, font);
    const float scale = g.fontScale[font];
    float advance = static_cast<float>(f.cw);
    float height = static_cast<float>(f.chh);
    if (scaled) {
        advance *= scale;
        height *= scale;
    }
    // Only proportional advances need widthScale; the fixed advance was already scaled above.
    const float widthScale = scaled ? scale : 1.0f;
    const FontGlyph* glyphs = g.fonts[font];

    // The pen starts at the next whole pixel, so glyph edges fall on pixel boundaries.
    float penX = std::ceil(x);
    const float penY = std::ceil(y);
    TextVertex* v = g.textVertices.data;
    uint32_t written = 0;
    for (size_t i = 0; i < n; ++i) {
        // The glyph index is the byte modulo the glyph count. Index 0 ends the string early, so in
        // a 128-glyph font byte 128 also stops drawing. count uses written, not 4 * n, for this
        // reason.
        const int32_t c = static_cast<uint8_t>(text[i]) % f.glyphs;
        if (c == 0) break;
        float s0, s1;
        if (proportional) {
            s0 = glyphs[c].u0;
            s1 = glyphs[c].u1;
        } else {
            s0 = static_cast<float>(c % 16) * f.ds;
            s1 = s0 + f.ds;
        }
        float tb, tt;
        glyphRows(f, c, tb, tt);
        // Each glyph adds two vertices at the pen's old x and two at its new x. Successive quads
        // share that x, so the triangles joining them in the single strip have zero area.
        v[written++] = vertex(penX, penY + height, z, s0, tb);
        v[written++] = vertex(penX, penY, z, s0, tt);
        penX += proportional ? static_cast<float>(glyphs[c].width) * widthScale : advance;
        v[written++] = vertex(penX, penY + height, z, s1, tb);
        v[written++] = vertex(penX, penY, z, s1, tt);
    }
    g.textVertices.count = written;
    drawTextVertices(g, GL_TRIANGLE_STRIP);
}

void drawText3D(OpenGLLumora& g, int32_t font, const char* text, float x, float y, float z,
                float size, bool proportional) {
    if (g.lumora3D == nullptr || readLumora3DMatrices == nullptr) return;
    float camera[16];
    float projection[16];
    // Fills both matrices from the 3D object through the hook, then draws with them.
    readLumora3DMatrices(*g.lumora3D, camera, projection);
    drawText3DWithMatrices(g, camera, projection, font, text, x, y, z, size, proportional);
}

void drawText3DWithMatrices(OpenGLLumora& g, const float V[16], const float P[16], int32_t font,
                            const char* text, float x, float y, float z, float size,
                            bool proportional) {
    if (!validFont(font) || g.sprites == nullptr || text == nullptr) return;
    // Both modes run with culling and lighting off, and the function restores them at the end only
    // if they were on before.
    const bool cullWasOn = suspendCapability(GL_CULL_FACE, CAP_CULL_FACE);
    const bool lightingWasOn = suspendCapability(GL_LIGHTING, CAP_LIGHTING);
    const FontGeometry f = fontGeometry(g, font);
    const size_t n = std::strlen(text);

    // A nonzero size builds world-space quads along the camera's right and up axes, read from the
    // rows of the column-major view matrix V. Size 0 instead projects the point and draws flat 2D
    // text there.
    if (size != 0.0f) {
        const Vec3 right{V[0], V[4], V[8]};
        const Vec3 up{V[1], V[5], V[9]};
        bindSpriteTexture(g, FONT_SPRITE_BASE + font, -1, 0);
        if (n > 0 && reserveTextVertices(g, uint64_t{4} * n)) {
            // Unlike drawText, there is no stop at glyph 0: every byte yields a quad, so the count
            // is exactly 4 * n.
            g.textVertices.count = static_cast<uint32_t>(4 * n);
            const FontGlyph* glyphs = g.fonts[font];
            // Quad height uses the cell width as well, so fixed-width quads are square, cell by
            // cell.
            const float cell = static_cast<float>(f.cw) * size;
            const Vec3 heightVector = cell * up;
            const Vec3 p{x, y, z};
            Vec3 a;
            if (proportional) {
                float total = 0.0f;
                for (size_t i = 0; i < n; ++i)
                    total +=
                        static_cast<float>(glyphs[static_cast<uint8_t>(text[i]) % f.glyphs].width);
                // The first quad starts half the total width left of the point, which centres the
                // line on it.
                a = p - (total * 0.5f * size) * right;
            } else {
                a = p - (static_cast<float>(n) * 0.5f * cell) * right;
            }
            TextVertex* v = g.textVertices.data;
            for (size_t i = 0; i < n; ++i) {
                const int32_t c = static_cast<uint8_t>(text[i]) % f.glyphs;
                float s0, s1;
                Vec3 widthVector;
                if (proportional) {
                    s0 = glyphs[c].u0;
                    s1 = glyphs[c].u1;
                    widthVector = (static_cast<float>(glyphs[c].width) * size) * right;
                } else {
                    s0 = static_cast<float>(c % 16) * f.ds;
                    s1 = s0 + f.ds;
                    widthVector = cell * right;
                }
                float tb, tt;
                glyphRows(f, c, tb, tt);
                const Vec3 b = a + widthVector;
                const Vec3 top = b + heightVector;
                const Vec3 d = a + heightVector;
                *v++ = vertex(d, s0, tt);
                *v++ = vertex(a, s0, tb);
                *v++ = vertex(top, s1, tt);
                *v++ = vertex(b, s1, tb);
                a = b;
            }
            drawTextVertices(g, GL_TRIANGLE_STRIP);
        }
    } else {
        float e[4];
        const float point[4] = {x, y, z, 1.0f};
        // Computes e = V * point and c = P * e as column-major products, giving clip coordinates;
        // a zero w skips drawing.
        for (int row = 0; row < 4; ++row)
            e[row] = V[row] * point[0] + V[4 + row] * point[1] + V[8 + row] * point[2] +
                     V[12 + row] * point[3];
        float c[4];
        for (int row = 0; row < 4; ++row)
            c[row] = P[row] * e[0] + P[4 + row] * e[1] + P[8 + row] * e[2] + P[12 + row] * e[3];
        if (c[3] != 0.0f) {
            const float nx = c[0] / c[3];
            const float ny = c[1] / c[3];
            const float nz = c[2] / c[3];
            const float vx = static_cast<float>(g.viewportX);
            const float vy = static_cast<float>(g.viewportY);
            const float vw = static_cast<float>(g.viewportWidth);
            const float vh = static_cast<float>(g.viewportHeight);
            // Maps normalized coordinates to window pixels; sy is flipped to count from the top,
            // matching the y-down ortho projection below.
            const float sx = vx + vw * (nx + 1.0f) * 0.5f;
            const float sy = vh - (vy + vh * (ny + 1.0f) * 0.5f);
            glMatrixMode(GL_PROJECTION);
            // Both matrices are pushed and reset so drawText works in pixel units, then popped in
            // the same order afterwards.
            glPushMatrix();
            glLoadIdentity();
            glOrtho(0.0, vw, vh, 0.0, -1.0, 1.0);
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadIdentity();
            // Centres by the fixed cell width times the byte count, even for proportional text.
            // The text is lifted by imageH >> 3 and drawn unscaled at depth -nz.
            const float textX =
                sx - static_cast<float>(n) * static_cast<float>(f.imageW >> 4) * 0.5f - vx;
            const float textY = vy + (sy - static_cast<float>(f.imageH >> 3));
            drawText(g, font, text, textX, textY, -nz, proportional, false);
            glMatrixMode(GL_PROJECTION);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
            glPopMatrix();
        }
    }

    if (cullWasOn) enableCapability(CAP_CULL_FACE);
    if (lightingWasOn) enableCapability(CAP_LIGHTING);
}

void drawSpriteBillboard(OpenGLLumora& g, int32_t id, float x, float y, float z, float size) {
    const SpriteRecord* s = spriteRecordOf(g, id);
    // Skips ids outside the table and records that are never used (texW 0) or deleted (-1).
    if (s == nullptr || s->texW <= 0 || s->texH <= 0) return;
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // The first three rows of the current modelview give the camera's right, up and facing axes,
    // so the quad always faces the viewer.
    const Vec3 right{m[0], m[4], m[8]};
    const Vec3 up{m[1], m[5], m[9]};
    const float normal[3] = {m[2], m[6], m[10]};
    glNormal3fv(normal);

    // The quad is (w >> 2) * 2 * size wide, centred on the point, and (h >> 1) * size tall, rising
    // from it. A 64 x 32 sprite at size 1 gives 32 x 16.
    const float halfWidth = static_cast<float>(s->w >> 2) * size;
    const float height = static_cast<float>(s->h >> 1) * size;
    const Vec3 p{x, y, z};
    const Vec3 p0 = p - halfWidth * right;
    const Vec3 p1 = p + halfWidth * right;
    const Vec3 p2 = p1 + height * up;
    const Vec3 p3 = p0 + height * up;
    // Texture coordinates stop half a texel short of the image's edge. Texture row 0 is the
    // image's bottom, so t 0 at the base shows the image upright.
    const float s1 = (static_cast<float>(s->w) - 0.5f) / static_cast<float>(s->texW);
    const float t1 = (static_cast<float>(s->h) - 0.5f) / static_cast<float>(s->texH);

    bindSpriteTexture(g, id, -1, 0);
    // The texture is already bound when a failed reserve returns, but nothing is drawn.
    if (!reserveTextVertices(g, 4)) return;
    TextVertex* v = g.textVertices.data;
    v[0] = vertex(p0, 0.0f, 0.0f);
    v[1] = vertex(p1, s1, 0.0f);
    v[2] = vertex(p2, s1, t1);
    v[3] = vertex(p3, 0.0f, t1);
    g.textVertices.count = 4;
    // Clamping keeps the edges from sampling the opposite side of the texture.
    setTextureWrap(GL_CLAMP_TO_EDGE);
    drawTextVertices(g, GL_TRIANGLE_FAN);
}

} // namespace tdl
