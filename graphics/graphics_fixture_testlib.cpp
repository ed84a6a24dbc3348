// Test support: the graphics object fixture (see graphics_fixture_testlib.h).
#include "graphics/graphics_fixture_testlib.h"

#include "graphics/gl_context_testlib.h"
#include "graphics/render_state.h"

namespace tdl::testing {

void GraphicsObjectTest::SetUp() {
    ASSERT_NE(testGlContext().context, nullptr);
    g = std::make_unique<OpenGLLumora>();
    g->windowWidth = 640;
    g->windowHeight = 480;
    resetRenderState(*g);
}

} // namespace tdl::testing
