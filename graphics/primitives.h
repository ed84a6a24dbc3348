// The 2D primitives of the graphics object: filled rectangles, pixels, lines, pixel read-back,
// the transparent-colour probe, the textured quad shared by sprites and backgrounds, the text
// vertex buffer and the polygon batch. Each leaves the GL colour at (1, 1, 1, drawAlpha).
#pragma once

#include "graphics/graphics_globals.h"

#include <cstdint>

#include <GL/gl.h>

#include "graphics/graphics_object.h"
#include "runtime/grow_array.h"

namespace tdl {

// One corner of a quad drawn by drawQuad; four make a triangle fan.
struct QuadVertex {
    float x, y; // screen position in pixels
    float u, v; // texture coordinates
};

// One vertex of the polygon batch, handed to GL as one interleaved array.
struct PolygonVertex {
    float x = 0, y = 0; // screen position in pixels
    float u = 0, v = 0; // texture coordinates (0 to 1), sent only while a sprite is bound
    uint8_t red = 255, green = 255, blue = 255, alpha = 255;
};

// Polygon batch modes.
inline constexpr int32_t POLYGON_FAN = 0;
inline constexpr int32_t POLYGON_TRIANGLES = 1;
inline constexpr int32_t POLYGON_STRIP = 2;

// Red, green, blue of a 0x00BBGGRR colour scaled by 1/255, alpha 0 for the transparent colour
// and drawAlpha otherwise, set through the shared colour cache.
void setDrawColour(const OpenGLLumora& g, uint32_t colour);

// Fills a width x height rectangle at (x, y); a negative size extends left or up from x, y
// (width -3 at x 10 covers 8, 9 and 10). Untextured.
void fillRect(OpenGLLumora& g, int32_t x, int32_t y, int32_t width, int32_t height,
              uint32_t colour);
void setScreenPixel(OpenGLLumora& g, int32_t x, int32_t y, uint32_t colour);
// A line with both end points drawn, offset by 3/8 pixel so integer ends hit pixel centres.
void drawLine(OpenGLLumora& g, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// The pixel at screen (x, y) of the current target as 0x00BBGGRR; on the back buffer the point
// follows the orientation as drawing does. A pixel outside the target reads as 0.
uint32_t readScreenPixel(const OpenGLLumora& g, int32_t x, int32_t y);
// The key colour as the target stores it: the transparent colour is written at (4, 4) with
// blending and the alpha test off, read back and the old pixel put back. Bytes reversed (red in
// the top byte, 0 in the low byte); 0 when the transparent colour is 0.
uint32_t probeTransparentColour(OpenGLLumora& g);

// Draws four vertices as a triangle fan, with texture coordinates while a sprite is bound.
void drawQuad(const QuadVertex v[4]);
// Draws the graphics object's text vertices in `mode` (GL_QUADS, GL_TRIANGLES, ...). Returns 0.
int32_t drawTextVertices(OpenGLLumora& g, GLenum mode);

// The polygon batch. Sprite -1 draws untextured; texture coordinates are given in image pixels
// from the image's top-left corner.
void startPolygon(OpenGLLumora& g, int32_t spriteId, int32_t mode);
void addPolygonVertex(OpenGLLumora& g, float x, float y, float u, float v, uint32_t colour);
// Starts a new strip: the last vertex and the next one are sent twice, joining the strips by
// degenerate triangles. Nothing on an empty batch or with a start already pending.
void startPolygonStrip();
void endPolygon(OpenGLLumora& g);

} // namespace tdl
