// Off-screen screens: the back-buffer side of ending a screen and emptying records.
#include "graphics/offscreen_screens.h"

#include "graphics/orientation.h"

namespace tdl {

void endOffscreenScreen(OpenGLLumora& g) {
    g.currentScreen = -1;
    setViewport(g, 0, 0, 0, 0, 1.0f);
}

void destroyFramebuffer(OpenGLLumora&, OffscreenScreen& screen) { screen = OffscreenScreen{}; }

void loadFramebufferExtensions() {}

} // namespace tdl
