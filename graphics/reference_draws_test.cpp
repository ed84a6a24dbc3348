// Frames drawn through the engine's draw path are pixel-identical to the same frames drawn by
// the reference sequence, which sends every piece of state on every draw; and GL calls a game
// makes between two engine commands take effect in order.
#include "graphics/reference_draws_testlib.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/backgrounds.h"
#include "graphics/display_window.h"
#include "graphics/fonts.h"
#include "graphics/gl_context_testlib.h"
#include "graphics/primitives.h"
#include "graphics/render_state.h"
#include "graphics/screen_grab.h"
#include "graphics/sprite_drawing.h"
#include "graphics/sprite_store.h"

namespace tdl {
namespace {

using testing::EnginePainter;
using testing::Painter;
using testing::PolygonPoint;
using testing::ReferencePainter;

constexpr int W = 640, H = 480;
constexpr int32_t DISC = 1, PICTURE = 2, CELLS = 3, GRABBED = 7, OTHER = 8;
constexpr int32_t BACKGROUND = 2;

using Frame = std::vector<uint8_t>;

Frame readFrame() {
    Frame f(static_cast<size_t>(W) * H * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, f.data());
    return f;
}

// "" when equal, else the number of differing pixels and the first one.
std::string difference(const Frame& a, const Frame& b) {
    int count = 0, first = -1;
    for (int i = 0; i < W * H; ++i)
        if (std::memcmp(&a[i * 4], &b[i * 4], 4) != 0) {
            if (first < 0) first = i;
            ++count;
        }
    if (count == 0) return "";
    const int x = first % W, y = H - 1 - first / W;
    char text[160];
    std::snprintf(text, sizeof text,
                  "%d pixels differ, first at (%d, %d): %02x%02x%02x%02x against %02x%02x%02x%02x",
                  count, x, y, a[first * 4], a[first * 4 + 1], a[first * 4 + 2], a[first * 4 + 3],
                  b[first * 4], b[first * 4 + 1], b[first * 4 + 2], b[first * 4 + 3]);
    return text;
}

void clearScreen() {
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Sprites, stretched, rotated and zoomed sprites, cells, rectangles, lines, text and polygons
// interleaved, at two alphas, with a sprite grab and a background grab in the middle.
void paintScene(Painter& p, OpenGLLumora& g) {
    g.smoothing = 1;
    clearScreen();
    p.fillRect(10, 10, 100, 50, 0x3366CC);
    p.fillRect(200, 20, -30, -10, 0x00FF00);
    p.fillRect(60, 30, 40, 40, g.transparentColour);
    p.drawSprite(DISC, 30, 30);
    p.drawSprite(DISC, 45, 38);
    p.drawSprite(DISC, 45, 38);
    p.drawText(0, "Score: 12345", 12.4f, 100.2f, false, false);
    p.fillRect(12, 118, 80, 3, 0xFFFFFF);
    p.drawText(0, "Tindrel!", 12.0f, 124.0f, true, true);
    p.drawSprite(DISC, 100, 120);
    p.drawSpriteStretched(PICTURE, 300, 40, 64, 48);
    g.smoothing = 0;
    p.drawSpriteStretched(PICTURE, 300, 100, -50, 30);
    p.drawSprite(PICTURE, 380, 40);
    g.smoothing = 1;
    p.drawSpriteRotoZoom(PICTURE, 400, 200, 30.0f, 1.7f);
    p.drawSpriteRotoZoom(DISC, 420, 300, -45.0f, 0.6f);
    p.drawLine(5, 300, 200, 350, 0xFF0000);
    p.drawLine(5, 5, 5, 5, 0x00FFFF);
    p.drawSprite(DISC, 150, 290);
    grabSpriteFromScreen(g, GRABBED, 0, 0, 128, 96);
    p.drawSprite(GRABBED, 500, 350);
    p.drawSpriteStretched(GRABBED, 450, 10, 64, 48);
    p.drawSprite(DISC, 520, 360);
    g.smoothing = 0;
    p.drawSpriteFrame(CELLS, 5, 100, 400);
    p.drawSpriteFrame(CELLS, -1, 120, 400);
    p.drawSpriteFrameRotoZoom(CELLS, 2, 150, 400, 20.0f, 2.0f);
    p.drawSpriteFrameStretched(CELLS, 1, 200, 400, 16, 16);
    p.drawSpriteFrameStretched(CELLS, -1, 220, 400, 16, 16);
    p.drawSpriteFrame(CELLS, 6, 240, 400);
    p.setDrawAlpha(0.5f);
    p.fillRect(250, 250, 100, 100, 0xFF8000);
    p.drawSprite(PICTURE, 260, 260);
    p.drawText(0, "half", 260.0f, 300.0f, false, false);
    p.drawPolygon(
        -1, POLYGON_FAN,
        {{270, 330, 0, 0, 0xFFFFFF}, {330, 330, 0, 0, 0xFFFFFF}, {300, 360, 0, 0, 0xFFFFFF}});
    p.setDrawAlpha(1.0f);
    p.drawPolygon(-1, POLYGON_FAN,
                  {{300, 300, 0, 0, 0x0000FF},
                   {380, 300, 0, 0, 0x00FF00},
                   {380, 380, 0, 0, 0xFF0000},
                   {300, 380, 0, 0, 0xFFFFFF}});
    p.drawPolygon(
        PICTURE, POLYGON_TRIANGLES,
        {{400, 400, 0, 0, 0xFFFFFF}, {450, 400, 24, 0, 0xFFFFFF}, {450, 450, 24, 20, 0xFFFFFF}});
    p.drawSprite(DISC, 410, 410);
    p.fillRect(600, 0, 40, 480, 0x101010);
    grabScreenToBackground(g, BACKGROUND);
    clearScreen();
    p.drawBackground(BACKGROUND);
    p.drawSprite(DISC, 300, 10); // blending is off after a background
    p.fillRect(340, 10, 20, 20, 0x808080);
    p.enableBlending();
    p.drawSprite(DISC, 330, 10);
    p.drawText(0, "END", 340.0f, 20.0f, false, true);
    p.drawSprite(DISC, 360, 10);
}

// A w x h image whose every pixel comes from colour(x, y) as 0xAABBGGRR.
void makeSprite(OpenGLLumora& g, int32_t id, int w, int h, uint32_t (*colour)(int, int)) {
    ImageBuffer image;
    ASSERT_TRUE(resizeImageBuffer(image, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            std::memcpy(image.pixels + (static_cast<size_t>(y) * w + x) * 4, &c, 4);
        }
    ASSERT_TRUE(createSpriteFromImage(g, id, image, false));
    releaseImageBuffer(image);
}

uint32_t disc(int x, int y) {
    const float dx = x - 15.5f, dy = y - 15.5f;
    if (dx * dx + dy * dy >= 256.0f) return 0;
    return 0xFF000000u | static_cast<uint32_t>(64 + 4 * y) << 16 |
           static_cast<uint32_t>(128 + 4 * x) << 8 | 0xFFu;
}
uint32_t picture(int x, int y) {
    const uint32_t alpha = (x + y) % 7 == 0 ? 0x80u : 0xFFu;
    return alpha << 24 | static_cast<uint32_t>(y * 12) << 16 | static_cast<uint32_t>(x * 10) << 8 |
           static_cast<uint32_t>(255 - x * 5);
}
uint32_t cells(int x, int y) {
    const uint32_t cell = static_cast<uint32_t>(x / 8 + 4 * (y / 8));
    return 0xFF000000u | (cell * 30) << 16 | static_cast<uint32_t>(x * 8) << 8 |
           static_cast<uint32_t>(y * 16);
}
uint32_t stripes(int x, int) {
    return x % 2 ? 0xFFFFFFFFu : 0xFF000000u;
}

// param: whether the multitexture entry point is there.
class ReferenceDraws : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ASSERT_NE(testing::testGlContext().context, nullptr);
        savedExtensions = glExtensions;
        glExtensions.glActiveTextureARB = GetParam() ? reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(
                                                           lookupGlFunction("glActiveTextureARB"))
                                                     : nullptr;
        g = std::make_unique<OpenGLLumora>();
        g->windowWidth = W;
        g->windowHeight = H;
        resetRenderState(*g);
        glDrawBuffer(GL_BACK);
        makeSprite(*g, DISC, 32, 32, disc);
        makeSprite(*g, PICTURE, 24, 20, picture);
        makeSprite(*g, CELLS, 32, 16, cells);
        setSpriteCellSize(*g, CELLS, 8, 8);
        installBuiltInFont(*g, 0);
    }
    void TearDown() override {
        if (g) deleteAllSpritesAndBackgrounds(*g);
        glExtensions = savedExtensions;
    }
    Frame referenceFrame(void (*paint)(Painter&, OpenGLLumora&)) {
        ReferencePainter reference(*g);
        paint(reference, *g);
        Frame f = readFrame();
        resetRenderState(*g); // the reference went behind the cache
        return f;
    }

    GlExtensionTable savedExtensions;
    std::unique_ptr<OpenGLLumora> g;
};

TEST_P(ReferenceDraws, EngineFramesMatchTheReferencePixelForPixel) {
    const Frame expected = referenceFrame(paintScene);
    EnginePainter engine(*g);
    paintScene(engine, *g);
    EXPECT_EQ(difference(readFrame(), expected), "") << "first frame";
    // Again with the cache holding what the first frame left.
    paintScene(engine, *g);
    EXPECT_EQ(difference(readFrame(), expected), "") << "second frame";
    // The reference itself must show what it drew: not one flat colour.
    EXPECT_NE(difference(expected, Frame(expected.size(), expected[0])), "");
}

// A texture made again under a name the cache has seen starts from fresh parameters; a
// deleted texture's name, handed out again, must not count as bound or filtered.
void paintRemade(Painter& p, OpenGLLumora& g) {
    g.smoothing = 0;
    clearScreen();
    p.drawSpriteStretched(OTHER, 10, 10, 200, 20);
    SpriteRecord& record = g.sprites[OTHER];
    ImageBuffer image;
    resizeImageBuffer(image, 16, 16);
    for (int i = 0; i < 16 * 16; ++i) {
        const uint32_t c = stripes(i % 16, i / 16);
        std::memcpy(image.pixels + i * 4, &c, 4);
    }
    uploadImageTexture(image, 0, 0, 0, 0, record, nullptr, false, false); // same name, linear
    p.drawSpriteStretched(OTHER, 10, 40, 200, 20);
    p.drawSprite(OTHER, 10, 70);
    deleteSprite(g, OTHER);
    createSpriteFromImage(g, OTHER, image, false);
    p.drawSpriteStretched(OTHER, 10, 100, 200, 20);
    releaseImageBuffer(image);
}

TEST_P(ReferenceDraws, RemadeAndDeletedTexturesAreSentAgain) {
    makeSprite(*g, OTHER, 16, 16, stripes);
    const Frame expected = referenceFrame(paintRemade);
    makeSprite(*g, OTHER, 16, 16, stripes);
    EnginePainter engine(*g);
    paintRemade(engine, *g);
    EXPECT_EQ(difference(readFrame(), expected), "");
}

// Device pixel (x, y), y from the top, as 0x00BBGGRR.
uint32_t pixelAt(int x, int y) {
    uint8_t p[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(x, H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return p[0] | p[1] << 8 | p[2] << 16;
}

uint32_t flat(int, int) {
    return 0xFF6496C8u;
} // red 200, green 150, blue 100

void rawQuad(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

// The contract of render_state.h: a game's GL calls between commands take effect between the
// commands' pictures; its colour tints the sprites drawn after it; state it changes behind
// the cache is sent again after invalidateRenderStateCache().
TEST_P(ReferenceDraws, RawGlCallsBetweenCommandsLandInOrder) {
    makeSprite(*g, OTHER, 16, 16, flat);
    g->smoothing = 0;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    fillRect(*g, 0, 0, 40, 20, 0x0000FF);
    glColor4f(0, 1, 0, 1); // untextured: the fill left texturing off
    rawQuad(20, 0, 60, 20);
    fillRect(*g, 50, 0, 40, 20, 0xFF0000); // a rectangle sends its own colour
    EXPECT_EQ(pixelAt(10, 10), 0x0000FFu);
    EXPECT_EQ(pixelAt(30, 10), 0x00FF00u);
    EXPECT_EQ(pixelAt(55, 10), 0xFF0000u);

    drawSprite(*g, OTHER, 100, 0); // the fill put white back
    glColor4f(1, 0, 0, 1);         // a tint for the next sprite
    drawSprite(*g, OTHER, 120, 0);
    glColor4f(1, 1, 1, 1);
    glDisable(GL_TEXTURE_2D); // behind the cache: the game tells it
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glExtensions.glActiveTextureARB) glExtensions.glActiveTextureARB(GL_TEXTURE1_ARB);
    invalidateRenderStateCache();
    drawSprite(*g, OTHER, 140, 0);
    rawQuad(145, 0, 150, 20); // in the current colour, over the sprite just drawn
    EXPECT_EQ(pixelAt(105, 5), 0x6496C8u);
    EXPECT_EQ(pixelAt(125, 5), 0x0000C8u);
    EXPECT_EQ(pixelAt(142, 5), 0x6496C8u);
    EXPECT_EQ(pixelAt(147, 5), 0x6496C8u); // textured with the sprite, clamped at its edge
}

// Whatever a command draws, it leaves the client arrays off, unit 0 active, unit 1 off and the
// colour at (1, 1, 1, drawAlpha).
TEST_P(ReferenceDraws, CommandsLeaveTheStateTheContractStates) {
    EnginePainter engine(*g);
    const std::vector<PolygonPoint> coloured = {
        {0, 0, 0, 0, 0xFF0000}, {9, 0, 0, 0, 0x00FF00}, {9, 9, 0, 0, 0xFF}};
    struct Row {
        const char* what;
        std::function<void()> draw;
    } rows[] = {
        {"rectangle", [&] { engine.fillRect(0, 0, 5, 5, 0x123456); }},
        {"line", [&] { engine.drawLine(0, 0, 5, 5, 0x123456); }},
        {"sprite", [&] { engine.drawSprite(DISC, 0, 0); }},
        {"cell", [&] { engine.drawSpriteFrame(CELLS, 1, 0, 0); }},
        {"text", [&] { engine.drawText(0, "abc", 0, 0, false, false); }},
        {"polygon", [&] { engine.drawPolygon(PICTURE, POLYGON_FAN, coloured); }},
        {"background",
         [&] {
             grabScreenToBackground(*g, BACKGROUND);
             engine.drawBackground(BACKGROUND);
         }},
    };
    for (float alpha : {1.0f, 0.5f})
        for (const Row& row : rows) {
            engine.setDrawAlpha(alpha);
            row.draw();
            const float expectedAlpha = std::string(row.what) == "background" ? 1.0f : alpha;
            EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY)) << row.what;
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY)) << row.what;
            EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY)) << row.what;
            GLfloat colour[4];
            glGetFloatv(GL_CURRENT_COLOR, colour);
            EXPECT_EQ(colour[0], 1.0f) << row.what;
            EXPECT_EQ(colour[1], 1.0f) << row.what;
            EXPECT_EQ(colour[3], expectedAlpha) << row.what;
            if (glExtensions.glActiveTextureARB) {
                GLint unit = 0;
                glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
                EXPECT_EQ(unit, GL_TEXTURE0_ARB) << row.what;
                glExtensions.glActiveTextureARB(GL_TEXTURE1_ARB);
                EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << row.what;
                glExtensions.glActiveTextureARB(GL_TEXTURE0_ARB);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Multitexture, ReferenceDraws, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("TwoUnits") : std::string("OneUnit");
                         });

} // namespace
} // namespace tdl
