// Test support: the shared context and the 3D fixture (see engine3d_fixture_testlib.h).
#include "engine3d/engine3d_fixture_testlib.h"

#include <GL/gl.h>

#include "graphics/render_state.h"
#include "platform/gl.h"
#include "platform/window.h"

namespace tdl::testing {

bool makeEngine3DTestContext() {
    static WindowHandle window = createWindow("3d test", 640, 480, PixelFormatRequest{});
    static GlContextHandle context = window ? createGlContext(window) : nullptr;
    return context && makeGlContextCurrent(window, context);
}

void Engine3DTest::SetUp() {
    if (!makeEngine3DTestContext()) GTEST_SKIP() << "no GL context";
    g = std::make_unique<OpenGLLumora>();
    g->windowWidth = 640;
    g->windowHeight = 480;
    invalidateRenderStateCache();
    resetRenderState(*g);
    e = std::make_unique<Lumora3D>();
    ASSERT_TRUE(constructLumora3D(*e, *g));
}

void Engine3DTest::TearDown() {
    e.reset();
    g.reset();
}

void readGlMatrix(unsigned mode, float out[16]) {
    glGetFloatv(mode, out);
}

} // namespace tdl::testing
