// The 2D drawing commands: argument conversion and a call to the graphics object.
#include "graphics/draw_commands.h"

#include <GL/gl.h>

#include "graphics/graphics_object.h"
#include "graphics/primitives.h"
#include "graphics/render_state.h"

namespace tdl {

// This is the same cache that the render-state resets use. After a frame reset turns the colour
// white, the same alpha mode in the next frame is seen as a change and is sent to GL again.
ColourCache& alphaModeColourCache = colourCache2D;

void setAlphaMode(double value) {
    // With no graphics object, no GL state changes either.
    if (!graphicsEngine) return;
    const float a = static_cast<float>(value);
    float alpha = 1.0f;
    // The test is made on the float, so a tiny double such as 1e-60 narrows to 0 and switches
    // blending off.
    if (a == 0.0f) {
        disableCapability(CAP_BLEND);
    } else if (a > 0.0f) {
        enableCapability(CAP_BLEND);
        setBlendFunction(GL_SRC_ALPHA, GL_ONE);
        // Clamped to 1: 0.5 stays 0.5, 3.0 gives 1.0.
        alpha = a < 1.0f ? a : 1.0f;
    } else {
        // Below 0, and NaN, which no comparison orders: ordinary transparency, NaN opaque.
        enableCapability(CAP_BLEND);
        setBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // For example, -0.5 gives 0.5 and -3.0 gives 1.0.
        alpha = -a < 1.0f ? -a : 1.0f;
    }
    graphicsEngine->drawAlpha = alpha;
    // The cached setter skips the GL call when the cache already holds this colour.
    setColourCached(alphaModeColourCache, 1.0f, 1.0f, 1.0f, alpha);
}

void setSmoothingCommand(int32_t on) {
    if (graphicsEngine) setSmoothing(*graphicsEngine, on != 0);
}

void setAlphaTestCommand(double reference) {
    if (graphicsEngine) setAlphaTest(*graphicsEngine, static_cast<float>(reference));
}

void fillRectCommand(int32_t x, int32_t y, int32_t width, int32_t height, int32_t colour) {
    if (graphicsEngine)
        fillRect(*graphicsEngine, x, y, width, height, static_cast<uint32_t>(colour));
}

void drawLineCommand(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) {
    if (graphicsEngine) drawLine(*graphicsEngine, x1, y1, x2, y2, static_cast<uint32_t>(colour));
}

void setPixelCommand(int32_t x, int32_t y, int32_t colour) {
    if (graphicsEngine) setScreenPixel(*graphicsEngine, x, y, static_cast<uint32_t>(colour));
}

int32_t readPixelCommand(int32_t x, int32_t y) {
    // The unsigned pixel is cast back to int32. With no graphics object the result is 0.
    return graphicsEngine ? static_cast<int32_t>(readScreenPixel(*graphicsEngine, x, y)) : 0;
}

void startPolygonCommand(int32_t sprite, int32_t mode) {
    if (graphicsEngine) startPolygon(*graphicsEngine, sprite, mode);
}

void addPolygonVertexCommand(double x, double y, double u, double v, int32_t colour) {
    if (graphicsEngine)
        addPolygonVertex(*graphicsEngine, static_cast<float>(x), static_cast<float>(y),
                         static_cast<float>(u), static_cast<float>(v),
                         static_cast<uint32_t>(colour));
}

void startPolygonStripCommand() {
    // This takes no graphics object, so it is called even when graphicsEngine is null.
    startPolygonStrip();
}

void endPolygonCommand() {
    if (graphicsEngine) endPolygon(*graphicsEngine);
}

} // namespace tdl
