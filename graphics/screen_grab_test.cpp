// Screen grab, free-sprite search, sprite read-back and image saving on the offscreen
// driver's GL: texture sizes and reuse, the read-back path with its colour key and quarter
// turns, read-back with and without framebuffer objects, and saved screens loaded again.
#include "graphics/screen_grab.h"

#include <GL/gl.h>

#include <vector>

#include "graphics/orientation.h"
#include "graphics/png_codec.h"
#include "graphics/primitives.h"
#include "graphics/screens_testlib.h"
#include "graphics/sprite_drawing.h"
#include "graphics/sprite_pixels.h"
#include "graphics/sprite_store.h"

namespace tdl {
namespace {

using testing::imagePixel;

// Runs on ScreensTest's 640 x 480 window, with BGRA read-back and frameBufferAlphaBits reset
// before each test.
class ScreenGrab : public testing::ScreensTest {};

// Colours are 0xBBGGRR, red in the low byte, matching imagePixel's 0xAABBGGRR once OPAQUE adds the
// alpha.
constexpr uint32_t RED = 0x0000FF, GREEN = 0x00FF00, BLUE = 0xFF0000, OPAQUE = 0xFF000000u;

// Red x * 7 % 256 and green y * 13 % 256 differ for every pixel of a rectangle up to 256 wide and
// high. The fixed blue 0x40 keeps each pixel apart from the black background.
uint32_t pattern(int x, int y) {
    return OPAQUE | static_cast<uint32_t>(x * 7 % 256) | static_cast<uint32_t>(y * 13 % 256) << 8 |
           0x400000u;
}

// Draws pattern() over the screen rectangle pixel by pixel.
void drawPattern(OpenGLLumora& g, int x0, int y0, int w, int h) {
    // fillRect takes a 24-bit colour, so the alpha byte is masked off.
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            fillRect(g, x, y, 1, 1, pattern(x, y) & 0xFFFFFF);
}

// Texture sides are the next power of two, at least 16: 100 x 50 gives 128 x 64, 5 x 3 gives 16 x
// 16, and 17 gives 32. uMax and vMax are the fraction in use, for example 100 / 128.
TEST_F(ScreenGrab, TextureSizesAndReuse) {
    const struct {
        int32_t w, h, texW, texH;
    } sizes[] = {{100, 50, 128, 64}, {10, 10, 16, 16}, {5, 3, 16, 16}, {1, 17, 16, 32}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.w);
        EXPECT_EQ(grabSpriteFromScreen(*g, 7, 0, 0, c.w, c.h), 1);
        const SpriteRecord& s = g->sprites[7];
        EXPECT_EQ(s.texW, c.texW);
        EXPECT_EQ(s.texH, c.texH);
        EXPECT_EQ(s.w, c.w);
        EXPECT_EQ(s.h, c.h);
        EXPECT_FLOAT_EQ(s.uMax, static_cast<float>(c.w) / c.texW);
        EXPECT_FLOAT_EQ(s.vMax, static_cast<float>(c.h) / c.texH);
        // The GL texture must really have that width, not only the record.
        GLint w = 0;
        glBindTexture(GL_TEXTURE_2D, s.tex);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        EXPECT_EQ(w, c.texW);
    }

    // A second grab of the same texture size reuses the texture and shows the new pixels.
    fillRect(*g, 0, 0, 100, 50, RED);
    grabSpriteFromScreen(*g, 8, 0, 0, 100, 50);
    const uint32_t first = g->sprites[8].tex;
    fillRect(*g, 0, 0, 100, 50, GREEN);
    g->sprites[8].cellW = 4;
    g->sprites[8].cellH = 4;
    // The size is the same as before, so the texture id is kept. The cell size set in between is
    // cleared, and the read-back shows green rather than the old red.
    grabSpriteFromScreen(*g, 8, 0, 0, 100, 50);
    EXPECT_EQ(g->sprites[8].tex, first);
    EXPECT_EQ(g->sprites[8].cellW, 0);
    EXPECT_EQ(g->sprites[8].cellH, 0);
    ImageBuffer image;
    ASSERT_TRUE(readSpriteImage(*g, 8, image));
    EXPECT_EQ(imagePixel(image, 50, 25), OPAQUE | GREEN);
}

TEST_F(ScreenGrab, EmptyNegativeAndOutOfTableRequests) {
    // Each round first grabs a 10 x 10 sprite, so every non-positive size is seen deleting a live
    // sprite, and the call still returns 1.
    for (const auto& size : {std::pair{0, 10}, {10, 0}, {-5, 10}, {10, -1}}) {
        grabSpriteFromScreen(*g, 3, 0, 0, 10, 10);
        ASSERT_EQ(g->sprites[3].w, 10);
        EXPECT_EQ(grabSpriteFromScreen(*g, 3, 0, 0, size.first, size.second), 1);
        EXPECT_EQ(g->sprites[3].w, 0);
        EXPECT_EQ(g->sprites[3].tex, 0u);
    }
    EXPECT_EQ(grabSpriteFromScreen(*g, -1, 0, 0, 10, 10), 1);
    EXPECT_EQ(grabSpriteFromScreen(*g, SPRITE_TABLE_SIZE, 0, 0, 10, 10), 1);

    // The search starts at SCRATCH_SPRITE and walks down, so filling that sprite moves the answer
    // one lower.
    EXPECT_EQ(findFreeSprite(*g), SCRATCH_SPRITE);
    grabSpriteFromScreen(*g, SCRATCH_SPRITE, 0, 0, 4, 4);
    EXPECT_EQ(findFreeSprite(*g), SCRATCH_SPRITE - 1);
}

// Fills with the colour at full alpha even when it is the transparent colour.
void drawOpaque(OpenGLLumora& g, int x, int y, int w, int h, uint32_t colour) {
    const uint32_t key = g.transparentColour;
    g.transparentColour = NO_GRAB_KEY;
    fillRect(g, x, y, w, h, colour);
    g.transparentColour = key;
}

TEST_F(ScreenGrab, WithoutFrameBufferAlphaTheKeyBecomesTransparent) {
    // No frame buffer alpha forces the read-back path, where pixels of the key colour get alpha 0.
    frameBufferAlphaBits = 0;
    fillRect(*g, 0, 0, 20, 10, GREEN);
    // The key colour drawn opaque, as a frame buffer without alpha holds it.
    const uint32_t key = g->transparentColour;
    drawOpaque(*g, 5, 2, 3, 3, key);
    grabSpriteFromScreen(*g, 2, 0, 0, 20, 10);
    ImageBuffer image;
    ASSERT_TRUE(readSpriteImage(*g, 2, image));
    EXPECT_EQ(imagePixel(image, 0, 0), OPAQUE | GREEN);
    // (6, 3) lies inside the 3 x 3 key square at (5, 2); (8, 3) lies just past it.
    EXPECT_EQ(imagePixel(image, 6, 3), key); // colour kept, alpha 0
    EXPECT_EQ(imagePixel(image, 8, 3), OPAQUE | GREEN);

    // With a key of 0, black is transparent.
    setTransparentColour(*g, 0);
    drawOpaque(*g, 0, 0, 20, 10, 0);
    fillRect(*g, 0, 0, 2, 2, BLUE);
    grabSpriteFromScreen(*g, 2, 0, 0, 20, 10);
    ASSERT_TRUE(readSpriteImage(*g, 2, image));
    EXPECT_EQ(imagePixel(image, 10, 5), 0u);
    EXPECT_EQ(imagePixel(image, 1, 1), OPAQUE | BLUE);
}

TEST_F(ScreenGrab, RotatedGrabDrawnBackShowsTheSamePicture) {
    // The 640 x 640 clears cover the screen in either turned shape. Drawing the grab back at its
    // corner shows the same pattern only if the read rectangle and the quarter turns are right.
    for (int32_t o : {1, 2, 3}) {
        SCOPED_TRACE(o);
        g->orientation = o;
        setViewport(*g, 0, 0, 0, 0, 1.0f);
        fillRect(*g, 0, 0, 640, 640, 0);
        drawPattern(*g, 50, 40, 30, 20);
        grabSpriteFromScreen(*g, 9, 50, 40, 30, 20);
        fillRect(*g, 0, 0, 640, 640, 0);
        drawSprite(*g, 9, 50, 40);
        for (int y = 40; y < 60; ++y)
            for (int x = 50; x < 80; ++x)
                ASSERT_EQ(readScreenPixel(*g, x, y), pattern(x, y) & 0xFFFFFF) << x << "," << y;
    }
}

TEST_F(ScreenGrab, UploadedImageReadsBackIdenticalWithAndWithoutFramebuffers) {
    // The alpha byte x * 5 % 256 varies over the image, so the read-back must keep alpha exactly,
    // not only colour.
    makeSprite(4, 100, 50, [](int x, int y) {
        return static_cast<uint32_t>(x * 2 | y << 8 | (x + y) << 16 | (x * 5 % 256) << 24);
    });
    for (bool withFramebuffers : {true, false}) {
        SCOPED_TRACE(withFramebuffers);
        // The second pass clears the entry points for the rest of the test, which is why true
        // comes first; TearDown restores them.
        if (!withFramebuffers) {
            framebufferEntryPoints = FramebufferEntryPoints{};
            framebufferAvailable = false;
        }
        ImageBuffer image;
        ASSERT_TRUE(readSpriteImage(*g, 4, image));
        ASSERT_EQ(image.width, 100);
        ASSERT_EQ(image.height, 50);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(
                    imagePixel(image, x, y),
                    static_cast<uint32_t>(x * 2 | y << 8 | (x + y) << 16 | (x * 5 % 256) << 24))
                    << x << "," << y;
    }
}

TEST_F(ScreenGrab, ReadingAFreeSpriteFailsAndReadingEndsTheScreen) {
    ImageBuffer image;
    ASSERT_TRUE(resizeImageBuffer(image, 3, 3));
    // A free id and one far outside the table both fail and leave the image's 3 x 3 size
    // untouched.
    EXPECT_FALSE(readSpriteImage(*g, 12, image));
    EXPECT_FALSE(readSpriteImage(*g, 70000, image));
    EXPECT_EQ(image.width, 3);

    // Screen 0 is backed by sprite 12. Reading that sprite while drawing goes into it ends the
    // screen.
    ASSERT_TRUE(createOffscreenScreen(*g, 0, 12, 16, 16));
    useOffscreenScreen(*g, 0);
    ASSERT_TRUE(readSpriteImage(*g, 12, image));
    EXPECT_EQ(g->currentScreen, -1);
    EXPECT_EQ(getCurrentFramebuffer(), 0);
}

TEST_F(ScreenGrab, SavedScreenLoadsAsThePixelsRead) {
    // Orientation 1 saves a 480 x 640 file, the turned screen size. Every third pixel is compared
    // with the screen, with alpha masked off.
    for (int32_t o : {0, 1}) {
        SCOPED_TRACE(o);
        g->orientation = o;
        setViewport(*g, 0, 0, 0, 0, 1.0f);
        fillRect(*g, 0, 0, 640, 640, BLUE);
        drawPattern(*g, 0, 0, 12, 9);
        fillRect(*g, 400, 300, 60, 40, RED);
        const std::string path = scratch.at("screen.png");
        ASSERT_TRUE(saveScreenFile(*g, path.c_str()));
        EXPECT_EQ(findFreeSprite(*g), SCRATCH_SPRITE); // the sprite used is free again

        ImageBuffer loaded;
        ASSERT_TRUE(loadPngImage(loaded, path.c_str(), NO_COLOUR_KEY));
        const int32_t w = o == 1 ? 480 : 640, h = o == 1 ? 640 : 480;
        ASSERT_EQ(loaded.width, w);
        ASSERT_EQ(loaded.height, h);
        for (int y = 0; y < h; y += 3)
            for (int x = 0; x < w; x += 3)
                ASSERT_EQ(imagePixel(loaded, x, y) & 0xFFFFFF, readScreenPixel(*g, x, y))
                    << x << "," << y;
    }

    // Every sprite id in use: nothing is written.
    for (int32_t id = 0; id <= SCRATCH_SPRITE; ++id)
        g->sprites[id].w = 1;
    const std::string path = scratch.at("none.png");
    EXPECT_FALSE(saveScreenFile(*g, path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));
    // Marking the ids free again leaves no faked records, since TearDown only deletes sprites that
    // have a texture or alpha mask.
    for (int32_t id = 0; id <= SCRATCH_SPRITE; ++id)
        g->sprites[id].w = 0;
}

TEST_F(ScreenGrab, SavedSpriteKeepsItsPixels) {
    makeSprite(1, 20, 10,
               [](int x, int y) { return OPAQUE | static_cast<uint32_t>(x * 10 | y * 20 << 8); });
    const std::string path = scratch.at("sprite.png");
    ASSERT_TRUE(saveSpriteFile(*g, 1, path.c_str()));
    ImageBuffer loaded;
    ASSERT_TRUE(loadPngImage(loaded, path.c_str(), NO_COLOUR_KEY));
    ASSERT_EQ(loaded.width, 20);
    // Red 3 x 10 = 30 and green 4 x 20 = 80 survive the save and load unchanged.
    EXPECT_EQ(imagePixel(loaded, 3, 4), OPAQUE | 30u | 80u << 8);
    EXPECT_FALSE(saveSpriteFile(*g, 2, scratch.at("free.png").c_str()));
}

} // namespace
} // namespace tdl
