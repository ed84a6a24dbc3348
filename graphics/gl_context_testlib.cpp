// Test support: the shared GL context (see gl_context_testlib.h).
#include "graphics/gl_context_testlib.h"

namespace tdl::testing {

TestGlContext& testGlContext() {
    static TestGlContext shared = [] {
        TestGlContext c;
        c.window = createWindow("test", 640, 480, PixelFormatRequest{});
        if (c.window) c.context = createGlContext(c.window);
        return c;
    }();
    if (shared.context) makeGlContextCurrent(shared.window, shared.context);
    return shared;
}

} // namespace tdl::testing
