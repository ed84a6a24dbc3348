// Test support: the shared context and the 3D fixture (see engine3d_fixture_testlib.h).
#include "engine3d/engine3d_fixture_testlib.h"

#include <GL/gl.h>

#include "engine3d/object_build.h"
#include "graphics/display_window.h"
#include "graphics/render_state.h"
#include "platform/gl.h"
#include "platform/window.h"

namespace tdl::testing {

// Window and context are statics, made on the first call only, so every test in the binary shares
// one context; a failed window skips the context and leaves every later call returning false.
bool makeEngine3DTestContext() {
    static WindowHandle window = createWindow("3d test", 640, 480, PixelFormatRequest{});
    static GlContextHandle context = window ? createGlContext(window) : nullptr;
    return context && makeGlContextCurrent(window, context);
}

void Engine3DTest::SetUp() {
    // Skipping here leaves g and e null, so derived fixtures check IsSkipped before touching GL.
    if (!makeEngine3DTestContext()) GTEST_SKIP() << "no GL context";
    g = std::make_unique<OpenGLLumora>();
    g->windowWidth = 640;
    g->windowHeight = 480;
    // The cache is dropped before the reset because the context outlives each test, so GL may no
    // longer hold what the cache remembers.
    invalidateRenderStateCache();
    resetRenderState(*g);
    e = std::make_unique<Lumora3D>();
    ASSERT_TRUE(constructLumora3D(*e, *g));
}

void Engine3DTest::TearDown() {
    // The 3D object was constructed on g, so it goes first.
    e.reset();
    g.reset();
}

void Engine3DGlTest::SetUp() {
    Engine3DTest::SetUp();
    if (IsSkipped()) return;
    // Errors queue up until read; draining them all here lets TearDown's check see only this
    // test's errors.
    while (glGetError() != GL_NO_ERROR) {
    }
}

void Engine3DGlTest::TearDown() {
    if (!IsSkipped()) {
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    Engine3DTest::TearDown();
}

void Engine3DExtensionsTest::SetUp() {
    Engine3DGlTest::SetUp();
    if (IsSkipped()) return;
    // The table is saved before fetching so TearDown can restore it; fetched stays false on a
    // skipped SetUp, leaving nothing to put back.
    savedExtensions = glExtensions;
    fetched = true;
    fetchExtensionEntryPoints(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
}

void Engine3DExtensionsTest::TearDown() {
    if (glExtensions.glUseProgramObjectARB) glExtensions.glUseProgramObjectARB(0);
    e.reset(); // its programs go while the entry points are still there
    if (fetched) glExtensions = savedExtensions;
    Engine3DGlTest::TearDown();
}

void readGlMatrix(unsigned mode, float out[16]) {
    glGetFloatv(mode, out);
}

void beginStripObject(Lumora3D& e, int32_t slot) {
    beginObjectBuild(e, slot, 1);
    addBuildVertex(e, 0, 0, 0, 0, 0.25f, 255);
    addBuildVertex(e, 1, 0, 0, 1, 0, 0xFFFFFF);
    addBuildVertex(e, 0, 1, 0, 0, 1, 0x00FF00);
}

void startPixelView() {
    glViewport(0, 0, PIXEL_VIEW_SIZE, PIXEL_VIEW_SIZE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

Pixel readPixel(int x, int y) {
    unsigned char p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

::testing::AssertionResult pixelNear(Pixel got, int r, int g, int b, int tolerance) {
    const auto near = [tolerance](int a, int b) {
        // Both differences are bounded instead of taking an absolute value: for a = 200, b = 255,
        // tolerance 60, -55 and 55 are both within 60, so near.
        return a - b <= tolerance && b - a <= tolerance;
    };
    if (near(got.r, r) && near(got.g, g) && near(got.b, b)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << got.r << ", " << got.g << ", " << got.b << ") wanted (" << r << ", " << g
           << ", " << b << ") +-" << tolerance;
}

int modelViewDepth() {
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    return depth;
}

} // namespace tdl::testing
