// The 2D drawing commands the game calls: the alpha mode, smoothing and alpha test, the
// primitives and the polygon batch. Each converts its arguments and calls the graphics object
// through `graphicsEngine`; none reports an error. Main thread only.
#pragma once

#include "graphics/graphics_globals.h"

#include <cstdint>

#include "graphics/render_state.h"

namespace tdl {

// 0: blending off, everything opaque. Above 0: additive blending at min(value, 1). Below 0
// (or not a number): ordinary transparency at min(-value, 1). Sets drawAlpha and the colour
// (1, 1, 1, drawAlpha); the blend function is sent on every call with a non-zero value.
void setAlphaMode(double value);
void setSmoothingCommand(int32_t on);
// 1.0 or more switches the alpha test off; less passes pixels with alpha above it.
void setAlphaTestCommand(double reference);

void fillRectCommand(int32_t x, int32_t y, int32_t width, int32_t height, int32_t colour);
void drawLineCommand(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour);
void setPixelCommand(int32_t x, int32_t y, int32_t colour);
// The pixel as 0x00BBGGRR.
int32_t readPixelCommand(int32_t x, int32_t y);

// Sprite -1 is untextured; mode 0 fan, 1 triangles, 2 strip. u, v are in image pixels.
void startPolygonCommand(int32_t sprite, int32_t mode);
void addPolygonVertexCommand(double x, double y, double u, double v, int32_t colour);
void startPolygonStripCommand();
void endPolygonCommand();

} // namespace tdl
