// Test support: one hidden window with a current OpenGL context (SDL's offscreen driver in
// the test environment), made once per test binary.
#pragma once

#include "platform/gl.h"
#include "platform/window.h"

namespace tdl::testing {

struct TestGlContext {
    WindowHandle window = nullptr;
    GlContextHandle context = nullptr;
};

// The shared 640 x 480 window and context, made current; window null when none could be made.
TestGlContext& testGlContext();

} // namespace tdl::testing
