// 2D primitives on a real context: coverage, the transparent colour, lines, read-back in every
// orientation, quads, text vertices and the polygon batch.
#include "graphics/primitives.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "graphics/gl_context_testlib.h"
#include "graphics/orientation.h"
#include "graphics/render_state.h"

namespace tdl {
namespace {

constexpr int W = 640, H = 480;

class Primitives : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(testing::testGlContext().context, nullptr);
        g = std::make_unique<OpenGLLumora>();
        g->windowWidth = W;
        g->windowHeight = H;
        g->bgraSupported = 1;
        resetRenderState(*g);
        glDrawBuffer(GL_BACK);
        clearTo(0, 0, 0);
    }
    static void clearTo(float r, float gr, float b) {
        glClearColor(r, gr, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Device pixel (x, y), y from the top, as 0x00BBGGRR.
    static uint32_t devicePixel(int x, int y) {
        uint8_t p[4] = {};
        glReadBuffer(GL_BACK);
        glReadPixels(x, H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return p[0] | p[1] << 8 | p[2] << 16;
    }
    // The set of non-black pixels in the 32 x 32 corner.
    static std::set<std::pair<int, int>> litPixels() {
        std::vector<uint8_t> p(32 * 32 * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, H - 32, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        std::set<std::pair<int, int>> lit;
        for (int row = 0; row < 32; ++row)
            for (int x = 0; x < 32; ++x) {
                const uint8_t* q = &p[(row * 32 + x) * 4];
                if (q[0] || q[1] || q[2]) lit.insert({x, H - 1 - (H - 32 + row)});
            }
        return lit;
    }
    static std::set<std::pair<int, int>> block(int x0, int y0, int x1, int y1) {
        std::set<std::pair<int, int>> s;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                s.insert({x, y});
        return s;
    }
    static std::vector<float> currentColour() {
        float c[4];
        glGetFloatv(GL_CURRENT_COLOR, c);
        return {c[0], c[1], c[2], c[3]};
    }
    std::unique_ptr<OpenGLLumora> g;
};

TEST_F(Primitives, FillRectCoverage) {
    struct Case {
        int x, y, w, h;
        std::set<std::pair<int, int>> covered;
    } cases[] = {
        {10, 10, 3, 2, block(10, 10, 12, 11)},
        {10, 10, 0, 5, {}},
        {10, 10, 5, 0, {}},
        {10, 10, -1, -1, {{10, 10}}},
        {10, 10, -3, 2, block(8, 10, 10, 11)},
        {5, 5, 2, -3, block(5, 3, 6, 5)},
    };
    for (const Case& c : cases) {
        clearTo(0, 0, 0);
        fillRect(*g, c.x, c.y, c.w, c.h, 0x00FF00);
        EXPECT_EQ(litPixels(), c.covered) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(currentColour(), (std::vector<float>{1, 1, 1, 1}));
    }
    // Sizes at the ends of the integer range neither overflow nor fill the corner wrongly.
    clearTo(0, 0, 0);
    fillRect(*g, 0, 0, INT32_MIN, INT32_MIN, 0x00FF00);
    fillRect(*g, INT32_MAX, INT32_MAX, INT32_MAX, 1, 0x00FF00);
    EXPECT_EQ(litPixels(), block(0, 0, 0, 0));
}

TEST_F(Primitives, ColourChannelsAndAlpha) {
    fillRect(*g, 0, 0, 1, 1, 0x3366CC); // blue 0x33, green 0x66, red 0xCC
    EXPECT_EQ(devicePixel(0, 0), 0x3366CCu);
    g->drawAlpha = 0.5f; // blended half over black
    fillRect(*g, 1, 0, 1, 1, 0x0000FE);
    const uint32_t half = devicePixel(1, 0);
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 0x7F, 1);
    EXPECT_EQ(currentColour(), (std::vector<float>{1, 1, 1, 0.5f}));
}

TEST_F(Primitives, TransparentColourLeavesTargetUnchanged) {
    clearTo(0, 0, 1.0f);
    fillRect(*g, 2, 2, 4, 4, g->transparentColour);
    EXPECT_EQ(devicePixel(3, 3), 0xFF0000u);
    // With blending off the key is written, with alpha 0.
    disableCapability(CAP_BLEND);
    fillRect(*g, 2, 2, 4, 4, g->transparentColour);
    uint8_t p[4];
    glReadPixels(3, H - 1 - 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ(p[0], 0xFF);
    EXPECT_EQ(p[1], 0x00);
    EXPECT_EQ(p[2], 0x80);
    GLint alphaBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    if (alphaBits > 0) {
        EXPECT_EQ(p[3], 0);
    }
}

TEST_F(Primitives, ProbeReadsTheKeyAndPutsThePixelBack) {
    fillRect(*g, 4, 4, 1, 1, 0x102030);
    setAlphaTest(*g, 0.5f); // would drop an alpha-0 fragment
    EXPECT_EQ(probeTransparentColour(*g), 0xFF008000u);
    EXPECT_EQ(devicePixel(4, 4), 0x102030u);
    // Blending and the alpha test are as they were, in GL and in the cache.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(renderStateCache.state[CAP_BLEND], 1);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(renderStateCache.state[CAP_ALPHA_TEST], 1);
    // An unknown cache entry is restored to what GL had.
    invalidateRenderStateCache();
    glDisable(GL_BLEND);
    probeTransparentColour(*g);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    g->transparentColour = 0;
    EXPECT_EQ(probeTransparentColour(*g), 0u);
}

TEST_F(Primitives, LinesDrawBothEnds) {
    drawLine(*g, 5, 5, 5, 5, 0xFFFFFF);
    EXPECT_EQ(litPixels(), block(5, 5, 5, 5));
    clearTo(0, 0, 0);
    drawLine(*g, 2, 3, 6, 3, 0xFFFFFF);
    EXPECT_EQ(litPixels(), block(2, 3, 6, 3));
    clearTo(0, 0, 0);
    drawLine(*g, 9, 8, 9, 2, 0xFFFFFF);
    EXPECT_EQ(litPixels(), block(9, 2, 9, 8));
    GLint depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(currentColour(), (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(Primitives, SetAndReadRoundTripInEveryOrientation) {
    const uint32_t colour = 0x4080C0;
    for (uint8_t bgra = 0; bgra <= 1; ++bgra)
        for (int32_t orientation = 0; orientation < 4; ++orientation) {
            g->bgraSupported = bgra;
            g->orientation = orientation;
            g->logicalWidth = 0;
            g->logicalHeight = 0;
            setViewport(*g, 0, 0, 0, 0, 1.0f);
            clearTo(0, 0, 0);
            setScreenPixel(*g, 7, 3, colour);
            EXPECT_EQ(readScreenPixel(*g, 7, 3), colour) << int(bgra) << " " << orientation;
            EXPECT_EQ(readScreenPixel(*g, 3, 7), 0u);
            int32_t dx = 0, dy = 0;
            screenToDevicePoint(*g, 7, 3, dx, dy);
            EXPECT_EQ(devicePixel(dx, dy), colour) << orientation;
        }
}

TEST_F(Primitives, TexturedQuadAndTextVertices) {
    // A 2 x 2 texture: bottom row red, green; top row blue, white.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint name;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g->sprites[3].tex = name;
    bindSpriteTexture(*g, 3, -1, 0);
    const QuadVertex quad[4] = {{0, 4, 0, 0}, {4, 4, 1, 0}, {4, 0, 1, 1}, {0, 0, 0, 1}};
    drawQuad(quad);
    EXPECT_EQ(devicePixel(0, 3), 0x0000FFu); // bottom left: red
    EXPECT_EQ(devicePixel(3, 3), 0x00FF00u);
    EXPECT_EQ(devicePixel(0, 0), 0xFF0000u);
    EXPECT_EQ(devicePixel(3, 0), 0xFFFFFFu);
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));

    // Text vertices, untextured: one quad at (10..12, 10..11).
    bindSpriteTexture(*g, -1, -1, 0);
    clearTo(0, 0, 0);
    EXPECT_EQ(drawTextVertices(*g, GL_QUADS), 0); // empty: nothing drawn
    EXPECT_TRUE(litPixels().empty());
    for (const TextVertex& v : {TextVertex{10, 10, 0, 0, 0}, TextVertex{13, 10, 0, 0, 0},
                                TextVertex{13, 12, 0, 0, 0}, TextVertex{10, 12, 0, 0, 0}})
        g->textVertices.push(v);
    EXPECT_EQ(drawTextVertices(*g, GL_QUADS), 0);
    EXPECT_EQ(litPixels(), block(10, 10, 12, 11));
    glDeleteTextures(1, &name);
}

TEST_F(Primitives, PolygonBatchContents) {
    startPolygon(*g, -1, POLYGON_STRIP);
    EXPECT_EQ(polygonVertices.capacity, 512u);
    startPolygonStrip(); // empty batch: nothing
    EXPECT_EQ(polygonVertices.count, 0u);
    const float xs[] = {1, 2, 3, 4, 5, 6}; // A B C, strip start, D E F
    for (int i = 0; i < 3; ++i)
        addPolygonVertex(*g, xs[i], 0, 0, 0, 0xFFFFFF);
    startPolygonStrip();
    startPolygonStrip(); // already pending: nothing more
    for (int i = 3; i < 6; ++i)
        addPolygonVertex(*g, xs[i], 0, 0, 0, 0xFFFFFF);
    std::vector<float> sent;
    for (uint32_t i = 0; i < polygonVertices.count; ++i)
        sent.push_back(polygonVertices[i].x);
    EXPECT_EQ(sent, (std::vector<float>{1, 2, 3, 3, 4, 4, 5, 6}));
    EXPECT_EQ(polygonHasColour, 0);

    // Colours, the key's alpha 0 and alpha from drawAlpha.
    startPolygon(*g, -1, POLYGON_FAN);
    addPolygonVertex(*g, 0, 0, 0, 0, 0x123456);
    addPolygonVertex(*g, 0, 0, 0, 0, g->transparentColour);
    g->drawAlpha = 0.5f;
    addPolygonVertex(*g, 0, 0, 0, 0, 0xFFFFFF);
    g->drawAlpha = 7.0f; // out of range: clamped before truncation
    addPolygonVertex(*g, 0, 0, 0, 0, 0xFFFFFF);
    const PolygonVertex* v = polygonVertices.data;
    EXPECT_EQ(v[0].red, 0x56);
    EXPECT_EQ(v[0].green, 0x34);
    EXPECT_EQ(v[0].blue, 0x12);
    EXPECT_EQ(v[0].alpha, 255);
    EXPECT_EQ(v[1].alpha, 0);
    EXPECT_EQ(v[2].alpha, 127);
    EXPECT_EQ(v[3].alpha, 255);
    EXPECT_EQ(polygonHasColour, 1);
    g->drawAlpha = 1.0f;

    // Texture coordinates in image pixels from the top, against a 64 x 32 texture of 40 x 20.
    g->sprites[9].texW = 64;
    g->sprites[9].texH = 32;
    g->sprites[9].w = 40;
    g->sprites[9].h = 20;
    startPolygon(*g, 9, POLYGON_TRIANGLES);
    addPolygonVertex(*g, 0, 0, 16, 5, 0xFFFFFF);
    EXPECT_FLOAT_EQ(polygonVertices[0].u, 0.25f);
    EXPECT_FLOAT_EQ(polygonVertices[0].v, 15.0f / 32.0f);
    startPolygon(*g, 70000, POLYGON_TRIANGLES); // beyond the table: no record read
    addPolygonVertex(*g, 0, 0, 16, 5, 0xFFFFFF);
    EXPECT_EQ(polygonVertices[0].u, 0.0f);
    bindSpriteTexture(*g, -1, -1, 0);
}

TEST_F(Primitives, PolygonDrawing) {
    // White vertices at full strength: no colour array, the current colour is used.
    setColour2D(0, 1, 0, 1);
    startPolygon(*g, -1, POLYGON_FAN);
    for (auto [x, y] : {std::pair{0, 0}, {4, 0}, {4, 4}, {0, 4}})
        addPolygonVertex(*g, x, y, 0, 0, 0xFFFFFF);
    endPolygon(*g);
    EXPECT_EQ(devicePixel(2, 2), 0x00FF00u);
    EXPECT_EQ(currentColour(), (std::vector<float>{0, 1, 0, 1}));

    // Coloured vertices: drawn in their colour, and the colour is white again afterwards.
    clearTo(0, 0, 0);
    startPolygon(*g, -1, POLYGON_TRIANGLES);
    for (auto [x, y] : {std::pair{0, 0}, {8, 0}, {0, 8}})
        addPolygonVertex(*g, x, y, 0, 0, 0x0000FF);
    endPolygon(*g);
    EXPECT_EQ(devicePixel(1, 1), 0x0000FFu);
    EXPECT_EQ(currentColour(), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
    GLint shade = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(shade, GL_FLAT);

    // The batch stays after drawing; an empty batch and an unknown mode draw nothing.
    EXPECT_EQ(polygonVertices.count, 3u);
    clearTo(0, 0, 0);
    polygonMode = 7;
    endPolygon(*g);
    startPolygon(*g, -1, POLYGON_FAN);
    endPolygon(*g);
    EXPECT_TRUE(litPixels().empty());
}

} // namespace
} // namespace tdl
