// Off-screen screens on the offscreen driver's GL: drawing into a screen, selection, free
// slots, the depth and completeness fallbacks and their log lines, and the emulation through
// the scratch sprite when the bind is refused.
#include "graphics/offscreen_screens.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "graphics/primitives.h"
#include "graphics/screens_testlib.h"
#include "graphics/sprite_pixels.h"
#include "graphics/sprite_store.h"
#include "platform/gl.h"

namespace tdl {
namespace {

using testing::imagePixel;

// Each test gets a fresh graphics object g and the log helpers from ScreensTest.
class OffscreenScreens : public testing::ScreensTest {};

// Colours have red in the low byte. Read-back pixels add the 0xFF000000 alpha on top.
constexpr uint32_t RED = 0x0000FF, GREEN = 0x00FF00, BLUE = 0xFF0000;

TEST_F(OffscreenScreens, DrawIntoScreenAndReadBack) {
    ASSERT_TRUE(createOffscreenScreen(*g, 3, 10, 100, 50));
    const SpriteRecord& s = g->sprites[10];
    EXPECT_EQ(s.texW, 128);
    EXPECT_EQ(s.texH, 64);
    EXPECT_EQ(s.w, 100);
    EXPECT_EQ(s.h, 50);
    // Both ratios are the same: 100/128 and 50/64 are each 0.78125.
    EXPECT_FLOAT_EQ(s.uMax, 0.78125f);
    EXPECT_FLOAT_EQ(s.vMax, 0.78125f);
    // The screen records the texture size, while the sprite keeps 100x50.
    EXPECT_EQ(g->screens[3].width, 128);
    EXPECT_EQ(g->screens[3].height, 64);
    EXPECT_EQ(g->screens[3].spriteId, 10);

    useOffscreenScreen(*g, 3);
    EXPECT_EQ(g->currentScreen, 3);
    EXPECT_EQ(g->viewportWidth, 100);
    EXPECT_EQ(g->viewportHeight, 50);
    // While in use, screen 3's framebuffer is bound, with the sprite's texture as its colour
    // attachment.
    EXPECT_EQ(getCurrentFramebuffer(), g->screens[3].framebuffer);
    EXPECT_EQ(getColourAttachmentName(), static_cast<int32_t>(s.tex));
    fillRect(*g, 0, 0, 100, 50, RED);
    // A 3x2 rectangle at (10,5) covers x 10..12 and y 5..6, so (12,6) is green and (13,6) is still
    // red.
    fillRect(*g, 10, 5, 3, 2, GREEN);
    endOffscreenScreen(*g);
    EXPECT_EQ(g->currentScreen, -1);
    EXPECT_EQ(getCurrentFramebuffer(), 0);

    ImageBuffer image;
    ASSERT_TRUE(readSpriteImage(*g, 10, image));
    ASSERT_EQ(image.width, 100);
    ASSERT_EQ(image.height, 50);
    EXPECT_EQ(imagePixel(image, 0, 0), 0xFF000000u | RED);
    EXPECT_EQ(imagePixel(image, 99, 49), 0xFF000000u | RED);
    EXPECT_EQ(imagePixel(image, 10, 5), 0xFF000000u | GREEN);
    EXPECT_EQ(imagePixel(image, 12, 6), 0xFF000000u | GREEN);
    EXPECT_EQ(imagePixel(image, 13, 6), 0xFF000000u | RED);
    // The back buffer was not drawn on.
    EXPECT_EQ(readScreenPixel(*g, 0, 0), 0u);

    // A side of 8 gets a 16-wide texture, so uMax is 8/16.
    ASSERT_TRUE(createOffscreenScreen(*g, 4, 11, 8, 8));
    EXPECT_EQ(g->sprites[11].texW, 16);
    EXPECT_FLOAT_EQ(g->sprites[11].uMax, 0.5f);
    EXPECT_EQ(g->screens[4].width, 16);
}

TEST_F(OffscreenScreens, ReplacingTheSpriteRebuildsTheScreenOnTheNewTexture) {
    ASSERT_TRUE(createOffscreenScreen(*g, 6, 12, 16, 16));
    ImageBuffer image;
    ASSERT_TRUE(resizeImageBuffer(image, 40, 20));
    // Replacing sprite 12 with a 40x20 image is expected to rebuild screen 6 on the new 64x32
    // texture.
    ASSERT_TRUE(createSpriteFromImage(*g, 12, image, false));
    const SpriteRecord& s = g->sprites[12];
    EXPECT_EQ(g->screens[6].spriteId, 12);
    EXPECT_EQ(g->screens[6].width, 64);
    EXPECT_EQ(g->screens[6].height, 32);

    useOffscreenScreen(*g, 6);
    EXPECT_EQ(getColourAttachmentName(), static_cast<int32_t>(s.tex));
    fillRect(*g, 0, 0, 40, 20, BLUE);
    endOffscreenScreen(*g);
    ImageBuffer back;
    ASSERT_TRUE(readSpriteImage(*g, 12, back));
    EXPECT_EQ(imagePixel(back, 39, 19), 0xFF000000u | BLUE);
    releaseImageBuffer(back);
    releaseImageBuffer(image);
}

TEST_F(OffscreenScreens, SelectingTwiceAndRebinding) {
    ASSERT_TRUE(createOffscreenScreen(*g, 0, 1, 20, 20));
    useOffscreenScreen(*g, 0);
    // The second use ends the first, then binds again, so nothing is logged.
    useOffscreenScreen(*g, 0);
    EXPECT_EQ(g->currentScreen, 0);
    EXPECT_EQ(getCurrentFramebuffer(), g->screens[0].framebuffer);
    EXPECT_EQ(logText(), "");

    // Binding a record that is still bound is refused and logged.
    EXPECT_FALSE(bindFramebuffer(g->screens[0]));
    EXPECT_EQ(logText(), "Trying to rebind the same FBO again. Need to end first\n");

    // Out-of-range numbers and screen 5, which does not exist, all end the current screen and
    // leave drawing on the back buffer.
    for (int32_t n : {32, -1, 5}) {
        useOffscreenScreen(*g, n);
        EXPECT_EQ(g->currentScreen, -1) << n;
        EXPECT_EQ(getCurrentFramebuffer(), 0) << n;
    }
}

TEST_F(OffscreenScreens, FreeSlotsAndRefusedArguments) {
    EXPECT_EQ(findFreeScreen(*g), 31);
    for (int32_t n = 0; n < OFFSCREEN_SCREEN_COUNT; ++n)
        ASSERT_TRUE(createOffscreenScreen(*g, n, 100 + n, 8, 8));
    EXPECT_EQ(findFreeScreen(*g), -1);
    // A negative spriteId frees a slot even though its width remains set.
    g->screens[7].spriteId = -1;
    EXPECT_EQ(findFreeScreen(*g), 7);

    EXPECT_FALSE(createOffscreenScreen(*g, 32, 1, 8, 8));
    // A refused sprite id still releases screen 0, because the screen is destroyed before the
    // sprite is checked.
    EXPECT_FALSE(createOffscreenScreen(*g, 0, -1, 8, 8));
    EXPECT_FALSE(createOffscreenScreen(*g, 0, 70000, 8, 8));
    EXPECT_FALSE(createOffscreenScreen(*g, 0, 1, 0, 8));
    EXPECT_EQ(g->screens[0].width, 0); // the old screen 0 was released
    const int32_t tooBig = maxTextureSide() + 1;
    EXPECT_FALSE(createOffscreenScreen(*g, 1, 2, tooBig, 8));
    EXPECT_FALSE(createOffscreenScreen(*g, 1, 2, 8, 40000));
    // The old sprite 2 was deleted and the size refused before any upload, so its width reads 0.
    EXPECT_EQ(g->sprites[2].w, 0);

    OffscreenScreen record;
    EXPECT_FALSE(createFramebuffer(record, 0, 64, g->sprites[101].tex, false));
    EXPECT_EQ(record.framebuffer, 0);
    EXPECT_EQ(record.spriteId, -1);
    EXPECT_EQ(logText(), "can't create FBO for neg dims 0x64\n");
}

// Holds the driver's storage function so the wrapper can forward calls to it.
PFNGLRENDERBUFFERSTORAGEEXTPROC realStorage;
void APIENTRY storageRefusing32(GLenum target, GLenum format, GLsizei w, GLsizei h) {
    // An unknown format makes the driver itself answer GL_INVALID_ENUM.
    realStorage(target, format == GL_DEPTH_COMPONENT32 ? GL_RGBA8 + 0x7000 : format, w, h);
}

// Only the 32-bit format is refused, so the second attempt at 24 bits should succeed.
TEST_F(OffscreenScreens, DepthFormatFallsBackTo24) {
    realStorage = framebufferEntryPoints.glRenderbufferStorageEXT;
    framebufferEntryPoints.glRenderbufferStorageEXT = storageRefusing32;
    ASSERT_TRUE(createOffscreenScreen(*g, 2, 3, 32, 32));
    EXPECT_EQ(logText(), "depth 32 failed, try 24\n");
    // Reads back the depth size the driver gave the renderbuffer.
    auto getParameter = reinterpret_cast<PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC>(
        lookupGlFunction("glGetRenderbufferParameterivEXT"));
    framebufferEntryPoints.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT,
                                                 g->screens[2].depthRenderbuffer);
    GLint bits = 0;
    getParameter(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_DEPTH_SIZE_EXT, &bits);
    EXPECT_EQ(bits, 24);
}

// statusIncompleteAtFirst reports incomplete for the first incompleteCalls checks, then reports
// the driver's real status.
int statusCalls;
int incompleteCalls;
PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC realStatus;
GLenum APIENTRY statusIncompleteAtFirst(GLenum target) {
    const GLenum status = realStatus(target);
    return statusCalls++ < incompleteCalls ? GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT : status;
}

TEST_F(OffscreenScreens, IncompleteFramebufferRetriesWithoutDepth) {
    realStatus = framebufferEntryPoints.glCheckFramebufferStatusEXT;
    framebufferEntryPoints.glCheckFramebufferStatusEXT = statusIncompleteAtFirst;
    statusCalls = 0;
    // One refusal: the depth attempt fails and the retry without depth succeeds.
    incompleteCalls = 1;
    ASSERT_TRUE(createOffscreenScreen(*g, 5, 6, 40, 30));
    EXPECT_EQ(g->screens[5].depthRenderbuffer, 0);
    EXPECT_EQ(g->screens[5].spriteId, 6);
    EXPECT_EQ(
        logText(),
        "glBindRenderbufferExt failed 8cd6\nTrying without a depth buffer as a fallback...\n");

    clearLog();
    statusCalls = 0;
    // Two refusals: both attempts fail.
    incompleteCalls = 2;
    EXPECT_FALSE(createOffscreenScreen(*g, 5, 6, 40, 30));
    EXPECT_EQ(g->screens[5].width, 0);
    EXPECT_EQ(g->sprites[6].w, 40); // the blank sprite stays
    EXPECT_EQ(logText(),
              "glBindRenderbufferExt failed 8cd6\nTrying without a depth buffer as a fallback...\n"
              "glBindRenderbufferExt failed 8cd6\nCAN'T CREATE FRAMEBUFFER (CREATESCREEN)\n");
    // The failed screen 5 is empty, and slot 31 stays the first free one found.
    EXPECT_EQ(findFreeScreen(*g), 31);
}

TEST_F(OffscreenScreens, WithoutFramebufferObjectsNoScreenExists) {
    // Clearing every entry point and the flag stands for a driver without the extension.
    framebufferEntryPoints = FramebufferEntryPoints{};
    framebufferAvailable = false;
    EXPECT_FALSE(createOffscreenScreen(*g, 0, 4, 16, 16));
    // The blank sprite is made before the framebuffer fails.
    EXPECT_EQ(g->sprites[4].w, 16); // blank sprite made
    EXPECT_EQ(g->screens[0].width, 0);
    useOffscreenScreen(*g, 0);
    EXPECT_EQ(g->currentScreen, -1);
    EXPECT_EQ(getCurrentFramebuffer(), 0);
    EXPECT_EQ(getColourAttachmentName(), 0);
}

TEST_F(OffscreenScreens, RefusedBindIsEmulatedInTheBackBuffer) {
    ASSERT_TRUE(createOffscreenScreen(*g, 1, 5, 20, 10));
    fillRect(*g, 0, 0, 40, 40, BLUE);
    g->orientation = 2;
    // framebufferAvailable stays true, but with no bind entry point bindFramebuffer returns false
    // and the emulation takes over.
    framebufferEntryPoints.glBindFramebufferEXT = nullptr; // every bind is refused

    useOffscreenScreen(*g, 1);
    EXPECT_EQ(g->currentScreen, 1);
    EXPECT_EQ(g->orientation, 0);
    // The scratch sprite holds the 20-wide back buffer area saved at selection.
    EXPECT_EQ(g->sprites[SCRATCH_SPRITE].w, 20);
    fillRect(*g, 2, 3, 4, 2, RED);
    endOffscreenScreen(*g);
    EXPECT_EQ(g->currentScreen, -1);
    EXPECT_EQ(g->orientation, 2);

    // The back buffer holds its old pixels again, the sprite what was drawn.
    g->orientation = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(readScreenPixel(*g, x, y), BLUE) << x << "," << y;
    ImageBuffer image;
    ASSERT_TRUE(readSpriteImage(*g, 5, image)); // no bind: read straight from the texture
    EXPECT_EQ(imagePixel(image, 2, 3), 0xFF000000u | RED);
    EXPECT_EQ(imagePixel(image, 5, 4), 0xFF000000u | RED);
}

} // namespace
} // namespace tdl
