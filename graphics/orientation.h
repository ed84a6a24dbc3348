// Screen orientation: point, vector and rectangle mappings between screen coordinates (what
// the game draws in) and device coordinates (the window's pixels), and setViewport, which
// makes a screen rectangle the drawing area with one unit per pixel, y down, rotation built in.
#pragma once

#include <cstdint>

#include "graphics/graphics_object.h"

namespace tdl {

struct PointI {
    int32_t x = 0, y = 0;
};

struct RectI {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Mappings for an orientation (0 to 3 quarter turns; other values act as 0) on a window of
// W x H device pixels.
PointI deviceToScreenPoint(int32_t orientation, int32_t W, int32_t H, int32_t x, int32_t y);
PointI screenToDevicePoint(int32_t orientation, int32_t W, int32_t H, int32_t x, int32_t y);
PointI screenToDeviceVector(int32_t orientation, int32_t x, int32_t y);
// Corner by screenToDevicePoint, size by screenToDeviceVector; sizes may be negative.
RectI screenToDeviceRect(int32_t orientation, int32_t W, int32_t H, int32_t x, int32_t y,
                         int32_t width, int32_t height);
// The device pixels a screen rectangle covers, as glViewport takes them (corner at the bottom
// left, y up, extents non-negative); the 2D and the 3D viewport both come from it.
RectI screenRectToGlViewport(int32_t orientation, int32_t W, int32_t H, int32_t x, int32_t y,
                             int32_t width, int32_t height);

// The same mappings with the graphics object's orientation and window size.
void deviceToScreenPoint(const OpenGLLumora& g, int32_t x, int32_t y, int32_t& outX, int32_t& outY);
void screenToDevicePoint(const OpenGLLumora& g, int32_t x, int32_t y, int32_t& outX, int32_t& outY);
void screenToDeviceVector(const OpenGLLumora& g, int32_t x, int32_t y, int32_t& outX,
                          int32_t& outY);
void screenToDeviceRect(const OpenGLLumora& g, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t& outX, int32_t& outY, int32_t& outWidth, int32_t& outHeight);

// Everything setViewport sends to GL and stores, computed without touching GL.
struct ViewportSetup {
    int32_t logicalWidth = 0, logicalHeight = 0; // the object's logical size afterwards
    RectI glViewport;                            // arguments of glViewport
    float projection[16] = {};                   // projection matrix, column-major
    bool applyScale = false;                     // the model-view gets glScalef(scale, ...)
    float scale = 1.0f;
    RectI stored; // the viewport stored in the object
};
ViewportSetup computeViewport(const OpenGLLumora& g, int32_t x, int32_t y, int32_t width,
                              int32_t height, float scale);

// Makes (x, y, width, height) of the screen the drawing area; width or height below 1 means
// the whole screen (or the whole bound off-screen screen). Scale applies on the back buffer.
void setViewport(OpenGLLumora& g, int32_t x, int32_t y, int32_t width, int32_t height, float scale);

// The stored viewport copied into one process-wide rectangle; each call overwrites it.
RectI* getViewportRect(const OpenGLLumora& g);

} // namespace tdl
