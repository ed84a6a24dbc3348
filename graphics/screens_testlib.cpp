// Test support for the off-screen screens and their neighbours (see screens_testlib.h).
#include "graphics/screens_testlib.h"

#include <GL/gl.h>

#include <cstring>

#include "graphics/gl_context_testlib.h"
#include "graphics/render_state.h"
#include "graphics/screen_grab.h"
#include "graphics/sprite_store.h"
#include "runtime/error_log.h"
#include "testing/file_contents.h"

namespace tdl::testing {

// Every test needs the shared context and framebuffer objects. The entry points are saved so that
// a test clearing them gets them back. frameBufferAlphaBits goes to -1 so the first grab queries
// GL again.
void ScreensTest::SetUp() {
    ASSERT_NE(testGlContext().context, nullptr);
    scratch.useAsTemporaryFolder();
    loadFramebufferExtensions();
    ASSERT_TRUE(framebufferAvailable);
    savedEntryPoints = framebufferEntryPoints;
    frameBufferAlphaBits = -1;
    g = std::make_unique<OpenGLLumora>();
    g->windowWidth = 640;
    g->windowHeight = 480;
    // Grabs and read-back then use BGRA.
    g->bgraSupported = 1;
    resetRenderState(*g);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Removing the log file makes logText show only what this test wrote.
    clearLog();
}

void ScreensTest::clearLog() const {
    std::remove(errorLogPath().c_str());
}

void ScreensTest::TearDown() {
    framebufferEntryPoints = savedEntryPoints;
    framebufferAvailable = true;
    frameBufferAlphaBits = -1;
    // g is null when SetUp stopped at an assertion before creating it.
    if (!g) return;
    // The screen is ended before the framebuffers are destroyed.
    endOffscreenScreen(*g);
    for (OffscreenScreen& screen : g->screens)
        destroyFramebuffer(screen);
    for (int32_t id = 0; id < SPRITE_TABLE_SIZE; ++id)
        if (g->sprites[id].tex != 0 || g->alphaMasks[id]) deleteSprite(*g, id);
}

std::string ScreensTest::logText() const {
    return readErrorLog();
}

void ScreensTest::makeSprite(int32_t id, int32_t w, int32_t h, uint32_t (*colour)(int x, int y)) {
    ImageBuffer image;
    ASSERT_TRUE(resizeImageBuffer(image, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            // The value's bytes are stored in memory order, the same order imagePixel reads, so
            // the two round-trip.
            std::memcpy(image.pixels + (static_cast<size_t>(y) * w + x) * 4, &c, 4);
        }
    ASSERT_TRUE(createSpriteFromImage(*g, id, image, false));
}

uint32_t imagePixel(const ImageBuffer& image, int x, int y) {
    uint32_t c;
    std::memcpy(&c, image.pixels + (static_cast<size_t>(y) * image.width + x) * 4, 4);
    return c;
}

} // namespace tdl::testing
