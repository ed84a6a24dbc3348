// The 2D primitives: rectangles, pixels, lines, read-back, the transparent-colour probe, quads,
// text vertices and the polygon batch. Every state they need goes through the render-state
// cache, so a run of draws sends only what changes between them. A quad is sent between
// glBegin and glEnd: with nothing changing in between, the driver gathers consecutive quads
// into one batch of its own, where a client-array draw per quad costs a driver draw each. The
// fan of a textured quad goes as its two triangles, since separate triangles (and quads)
// merge into one primitive where fans stay one primitive each. Text and polygons, many
// vertices in one command, are drawn from client arrays.
#include "graphics/primitives.h"

#include <GL/glext.h>

#include <cstring>

#include "graphics/orientation.h"
#include "graphics/render_state.h"
#include "runtime/numeric_helpers.h"

namespace tdl {

constinit GrowArray<PolygonVertex> polygonVertices{128, 512};
int32_t polygonMode = POLYGON_FAN;
uint8_t polygonHasColour = 0;
float polygonUScale = 0.0f;
float polygonVScale = 0.0f;
uint8_t polygonStripPending = 0;

namespace {

constexpr float BYTE_SCALE = 1.0f / 255.0f;

void restoreWhite(const OpenGLLumora& g) {
    setColour2D(1.0f, 1.0f, 1.0f, g.drawAlpha);
}

// Red, green and blue of a 0x00BBGGRR colour scaled by 1/255; alpha 0 for the transparent
// colour, else drawAlpha.
ColourCache drawColourOf(const OpenGLLumora& g, uint32_t colour) {
    const float alpha = colour == g.transparentColour ? 0.0f : g.drawAlpha;
    return {static_cast<float>(colour & 0xFF) * BYTE_SCALE,
            static_cast<float>((colour >> 8) & 0xFF) * BYTE_SCALE,
            static_cast<float>((colour >> 16) & 0xFF) * BYTE_SCALE, alpha};
}

// Sends a draw's own colour unconditionally, so that a colour the game set behind the cache
// can never stand in for it.
void sendDrawColour(const OpenGLLumora& g, uint32_t colour) {
    const ColourCache c = drawColourOf(g, colour);
    sendColour2D(c.r, c.g, c.b, c.a);
}

// The four corners in order, inside glBegin/glEnd.
void sendQuadVertices(const QuadVertex v[4], bool withTexture) {
    for (int i = 0; i < 4; ++i) {
        if (withTexture) glTexCoord2f(v[i].u, v[i].v);
        glVertex2f(v[i].x, v[i].y);
    }
}

// The two triangles of the four-vertex fan, (0, 1, 2) and (0, 2, 3), as separate triangles:
// the very triangles, with the same last (provoking) vertices, that the fan is made of.
void sendFanAsTriangles(const QuadVertex v[4], bool withTexture) {
    static constexpr int ORDER[6] = {0, 1, 2, 0, 2, 3};
    for (int i : ORDER) {
        if (withTexture) glTexCoord2f(v[i].u, v[i].v);
        glVertex2f(v[i].x, v[i].y);
    }
}

bool textured() {
    return boundSpriteId >= 0;
}

// The alpha byte of a vertex: 0 for the key colour, 255 at full strength, else drawAlpha
// scaled, clamped into the byte before it is truncated.
uint8_t vertexAlpha(const OpenGLLumora& g, uint32_t colour) {
    if (colour == g.transparentColour) return 0;
    if (g.drawAlpha == 1.0f) return 255;
    double scaled = static_cast<double>(g.drawAlpha) * 255.0;
    if (!(scaled >= 0.0)) scaled = 0.0; // NaN too
    if (scaled > 255.0) scaled = 255.0;
    return static_cast<uint8_t>(truncToInt32(scaled));
}

// Restores one capability to what it was before a temporary change; `before` is a cache
// entry, read from GL when the cache did not know it.
void restoreCapability(int32_t capability, int32_t before) {
    if (before == 1)
        enableCapability(capability);
    else
        disableCapability(capability);
}

int32_t knownState(int32_t capability) {
    const int32_t entry = renderStateCache.state[capability];
    if (entry == 0 || entry == 1) return entry;
    return glIsEnabled(glCapabilityOf(capability)) == GL_TRUE ? 1 : 0;
}

} // namespace

void setDrawColour(const OpenGLLumora& g, uint32_t colour) {
    const ColourCache c = drawColourOf(g, colour);
    setColour2D(c.r, c.g, c.b, c.a);
}

void fillRect(OpenGLLumora& g, int32_t x, int32_t y, int32_t width, int32_t height,
              uint32_t colour) {
    // 64-bit, so that extreme sizes from the game cannot overflow.
    int64_t left = x, top = y, w = width, h = height;
    if (w < 0) {
        left = left + w + 1;
        w = -w;
    }
    if (h < 0) {
        top = top + h + 1;
        h = -h;
    }
    bindSpriteTexture(g, -1, -1, 0);
    const float x0 = static_cast<float>(left), x1 = static_cast<float>(left + w);
    const float y0 = static_cast<float>(top), y1 = static_cast<float>(top + h);
    const QuadVertex quad[4] = {{x0, y1, 0, 0}, {x1, y1, 0, 0}, {x1, y0, 0, 0}, {x0, y0, 0, 0}};
    // One GL quad: for a rectangle of one colour the pixels covered do not depend on which
    // diagonal splits it, and the driver merges consecutive quads into one primitive.
    glBegin(GL_QUADS);
    sendDrawColour(g, colour);
    sendQuadVertices(quad, false);
    glEnd();
    restoreWhite(g);
}

void setScreenPixel(OpenGLLumora& g, int32_t x, int32_t y, uint32_t colour) {
    fillRect(g, x, y, 1, 1, colour);
}

void drawLine(OpenGLLumora& g, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    sendDrawColour(g, colour);
    bindSpriteTexture(g, -1, -1, 0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glTranslatef(0.375f, 0.375f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
    glBegin(GL_LINES);
    glVertex2i(x1, y1);
    glVertex2i(x2, y2);
    glEnd();
    glBegin(GL_POINTS); // a line leaves out its last pixel
    glVertex2i(x2, y2);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    restoreWhite(g);
}

uint32_t readScreenPixel(const OpenGLLumora& g, int32_t x, int32_t y) {
    int32_t px = x, py = y, row = 0;
    if (g.currentScreen >= 0 && g.currentScreen < OFFSCREEN_SCREEN_COUNT) {
        // Off-screen screens are drawn unrotated.
        glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        row = getSpriteSize(g, g.screens[g.currentScreen].spriteId).h - py - 1;
    } else {
        screenToDevicePoint(g, x, y, px, py);
        glReadBuffer(GL_BACK);
        row = g.windowHeight - py - 1;
    }
    uint8_t pixel[4];
    const uint32_t preset = 0xFF000000u;
    std::memcpy(pixel, &preset, sizeof pixel);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(px, row, 1, 1, g.bgraSupported ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    const uint32_t red = g.bgraSupported ? pixel[2] : pixel[0];
    const uint32_t green = pixel[1];
    const uint32_t blue = g.bgraSupported ? pixel[0] : pixel[2];
    return red | green << 8 | blue << 16;
}

uint32_t probeTransparentColour(OpenGLLumora& g) {
    if (g.transparentColour == 0) return 0;
    // With blending on an alpha-0 fragment would leave the pixel as it was, and the alpha test
    // would drop it, so both are off while the key is written and the old pixel put back.
    const int32_t blendBefore = knownState(CAP_BLEND);
    const int32_t alphaTestBefore = knownState(CAP_ALPHA_TEST);
    disableCapability(CAP_BLEND);
    disableCapability(CAP_ALPHA_TEST);
    const uint32_t saved = readScreenPixel(g, 4, 4);
    fillRect(g, 4, 4, 1, 1, g.transparentColour);
    const uint32_t stored = readScreenPixel(g, 4, 4);
    fillRect(g, 4, 4, 1, 1, saved);
    restoreCapability(CAP_ALPHA_TEST, alphaTestBefore);
    restoreCapability(CAP_BLEND, blendBefore);
    return (stored & 0xFF) << 24 | ((stored >> 8) & 0xFF) << 16 | ((stored >> 16) & 0xFF) << 8;
}

void drawQuad(const QuadVertex v[4]) {
    const bool withTexture = textured();
    if (withTexture) setTextureWrap(GL_CLAMP_TO_EDGE);
    glBegin(GL_TRIANGLES);
    sendFanAsTriangles(v, withTexture);
    glEnd();
}

int32_t drawTextVertices(OpenGLLumora& g, GLenum mode) {
    const GrowArray<TextVertex>& text = g.textVertices;
    if (text.count == 0 || !text.data) return 0;
    useVertexArray(3, GL_FLOAT, sizeof(TextVertex), &text.data[0].x);
    if (textured())
        useTexCoordArray(2, GL_FLOAT, sizeof(TextVertex), &text.data[0].u);
    else
        disableTexCoordArray();
    disableColourArray();
    glDrawArrays(mode, 0, static_cast<GLsizei>(text.count));
    disableClientArrays();
    return 0;
}

void startPolygon(OpenGLLumora& g, int32_t spriteId, int32_t mode) {
    bindSpriteTexture(g, spriteId, -1, 0);
    polygonVertices.count = 0;
    polygonVertices.reserve(2);
    polygonHasColour = 0;
    polygonMode = mode;
    if (spriteId >= 0) {
        // An id beyond the sprite table has no texture: its coordinates all become 0.
        const SpriteRecord* record = spriteRecordOf(g, spriteId);
        polygonUScale = record ? 1.0f / static_cast<float>(record->texW) : 0.0f;
        polygonVScale = record ? 1.0f / static_cast<float>(record->texH) : 0.0f;
    }
    polygonStripPending = 0;
}

void addPolygonVertex(OpenGLLumora& g, float x, float y, float u, float v, uint32_t colour) {
    const uint32_t first = polygonVertices.count;
    const uint64_t n = static_cast<uint64_t>(first) + 1 + (polygonStripPending ? 1 : 0);
    if (n > UINT32_MAX || !polygonVertices.reserve(static_cast<uint32_t>(n))) return;
    polygonVertices.count = static_cast<uint32_t>(n);
    PolygonVertex& vertex = polygonVertices.data[first];
    vertex.x = x;
    vertex.y = y;
    vertex.u = 0.0f;
    vertex.v = 0.0f;
    if (textured()) {
        // Coordinates come in image pixels from the top; textures hold the image bottom-up.
        const SpriteRecord* record = spriteRecordOf(g, boundSpriteId);
        const float imageHeight = record ? static_cast<float>(record->h) : 0.0f;
        vertex.u = u * polygonUScale;
        vertex.v = (imageHeight - v) * polygonVScale;
    }
    if (colour == 0xFFFFFF) {
        vertex.red = vertex.green = vertex.blue = 255;
    } else {
        vertex.red = static_cast<uint8_t>(colour & 0xFF);
        vertex.green = static_cast<uint8_t>((colour >> 8) & 0xFF);
        vertex.blue = static_cast<uint8_t>((colour >> 16) & 0xFF);
        polygonHasColour = 1;
    }
    vertex.alpha = vertexAlpha(g, colour);
    if (polygonStripPending) {
        polygonVertices.data[first + 1] = vertex;
        polygonStripPending = 0;
    }
}

void startPolygonStrip() {
    const uint32_t count = polygonVertices.count;
    if (count == 0 || polygonStripPending) return;
    if (!polygonVertices.reserve(count + 1)) return;
    polygonStripPending = 1;
    polygonVertices.data[count] = polygonVertices.data[count - 1];
    polygonVertices.count = count + 1;
}

void endPolygon(OpenGLLumora& g) {
    const PolygonVertex* vertices = polygonVertices.data;
    const uint32_t count = vertices ? polygonVertices.count : 0;
    if (count > 0) {
        useVertexArray(2, GL_FLOAT, sizeof(PolygonVertex), &vertices[0].x);
        if (textured())
            useTexCoordArray(2, GL_FLOAT, sizeof(PolygonVertex), &vertices[0].u);
        else
            disableTexCoordArray();
    }
    if (polygonHasColour || g.drawAlpha != 1.0f) {
        polygonHasColour = 1;
        enableCapability(CAP_DITHER);
        glShadeModel(GL_SMOOTH);
        if (count > 0) useColourArray(4, GL_UNSIGNED_BYTE, sizeof(PolygonVertex), &vertices[0].red);
    } else {
        disableColourArray();
    }
    applyTextureFilter(g);
    if (count > 0) {
        const GLsizei n = static_cast<GLsizei>(count);
        if (polygonMode == POLYGON_FAN)
            glDrawArrays(GL_TRIANGLE_FAN, 0, n);
        else if (polygonMode == POLYGON_TRIANGLES)
            glDrawArrays(GL_TRIANGLES, 0, n);
        else if (polygonMode == POLYGON_STRIP)
            glDrawArrays(GL_TRIANGLE_STRIP, 0, n);
    }
    disableClientArrays();
    if (polygonHasColour) {
        // GL leaves the current colour undefined after a draw from a colour array.
        invalidateColourCache(colourCache2D);
        restoreWhite(g);
        glShadeModel(GL_FLAT);
        disableCapability(CAP_DITHER);
    }
}

} // namespace tdl
