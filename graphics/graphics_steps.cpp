// The graphics steps of start-up, the per-frame 2D reset and shutdown (see graphics_steps.h).
#include "graphics/graphics_steps.h"

#include "graphics/display_modes.h"
#include "graphics/font_commands.h"
#include "graphics/fonts.h"
#include "graphics/screen_commands.h"
#include "platform/window.h"
#include "runtime/string_value.h"
#include "storage/packed_archive.h"

namespace tdl {

void createGraphicsObject() {
    graphicsEngine = new OpenGLLumora();
}

// Enters fullscreen or windowed mode according to the flag.
void applyStartupWindowMode(OpenGLLumora& g, bool fullscreen) {
    if (fullscreen)
        enterFullscreenMode(g);
    else
        enterWindowedMode(g);
}

void installStartupFont(OpenGLLumora& g) {
    installBuiltInFont(g, 0);
}

// Names are tried in order; the first that resolves goes to font slot 0 and ends the search, and
// font 0 at scale 1.0 is made current even when none resolved.
void loadDefaultFont(OpenGLLumora&, const char* const* names, int count) {
    for (int i = 0; i < count; ++i) {
        StringValue name(names[i]);
        if (resolveCommandFileName(name)) {
            loadFontCommand(name, 0);
            break;
        }
    }
    setCurrentFont(0, 1.0);
}

void hideStartupWindow(OpenGLLumora& g) {
    hideWindowForDialog(g);
}

void resetFrameViewport() {
    // Without a graphics object there is no viewport to reset.
    if (graphicsEngine != nullptr) setViewportCommand(0, 0, 0, 0);
}

void destroyGraphicsObject() {
    // deleteOpenGLLumora on null does nothing, so a second shutdown does nothing either.
    deleteOpenGLLumora(graphicsEngine);
    graphicsEngine = nullptr;
}

} // namespace tdl
