// Orientation mappings and the viewport/projection set-up (see orientation.h).
#include "graphics/orientation.h"

#include <GL/gl.h>

namespace tdl {

namespace {

// getViewportRect hands out a pointer to this one copy, which each call overwrites.
RectI viewportRectCopy;

// Orientations 1 and 3 are quarter turns, so width and height trade places.
bool sidesSwapped(int32_t orientation) {
    return orientation == 1 || orientation == 3;
}

// Column-major 4x4 identity: indices 0, 5, 10 and 15 are the diagonal, the ones where i % 5 == 0.
void identity(float m[16]) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// The matrix glOrtho builds for (left 0, right, bottom, top 0, near -1, far 1), in floats.
void orthoMatrix(float m[16], float right, float bottom) {
    identity(m);
    const float left = 0.0f, top = 0.0f, nearZ = -1.0f, farZ = 1.0f;
    m[0] = 2.0f / (right - left);
    // With top 0, this is negative, so y grows downward. Example: right 100, bottom 50 gives m[0]
    // 0.02, m[5] -0.04, m[12] -1 and m[13] 1, which puts pixel (0,0) at the top-left corner.
    m[5] = 2.0f / (top - bottom);
    m[10] = -2.0f / (farZ - nearZ);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(farZ + nearZ) / (farZ - nearZ);
}

// Rotation of normalised device coordinates for each orientation.
void rotationMatrix(float m[16], int32_t orientation) {
    // Column-major: x' = m[0]x + m[4]y and y' = m[1]x + m[5]y, which give the mappings noted on
    // each case.
    identity(m);
    switch (orientation) {
    case 1: // (x, y) -> (y, -x)
        m[0] = 0.0f;
        m[1] = -1.0f;
        m[4] = 1.0f;
        m[5] = 0.0f;
        break;
    case 2: // (x, y) -> (-x, -y)
        m[0] = -1.0f;
        m[5] = -1.0f;
        break;
    case 3: // (x, y) -> (-y, x)
        m[0] = 0.0f;
        m[1] = 1.0f;
        m[4] = -1.0f;
        m[5] = 0.0f;
        break;
    default:
        break;
    }
}

// Column-major product a*b. The caller passes rotation and ortho in that order, so ortho is
// applied first and the rotation after it.
void multiply(float out[16], const float a[16], const float b[16]) {
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[col * 4 + k];
            out[col * 4 + row] = sum;
        }
}

} // namespace

// The inverse of screenToDevicePoint. Example: with W 4, orientation 1 sends screen (0,0) to
// device (3,0), and this maps (3,0) back to (0,0).
PointI deviceToScreenPoint(int32_t orientation, int32_t W, int32_t H, int32_t x, int32_t y) {
    switch (orientation) {
    case 1:
        return {y, W - 1 - x};
    case 2:
        return {W - 1 - x, H - 1 - y};
    case 3:
        return {H - 1 - y, x};
    default:
        return {x, y};
    }
}

PointI screenToDevicePoint(int32_t orientation, int32_t W, int32_t H, int32_t x, int32_t y) {
    switch (orientation) {
    case 1:
        return {W - 1 - y, x};
    case 2:
        return {W - 1 - x, H - 1 - y};
    case 3:
        return {y, H - 1 - x};
    default:
        return {x, y};
    }
}

// Only extents are rotated, without offsets, so the results can be negative.
PointI screenToDeviceVector(int32_t orientation, int32_t x, int32_t y) {
    switch (orientation) {
    case 1:
        return {-y, x};
    case 2:
        return {-x, -y};
    case 3:
        return {y, -x};
    default:
        return {x, y};
    }
}

RectI screenToDeviceRect(int32_t orientation, int32_t W, int32_t H, int32_t x, int32_t y,
                         int32_t width, int32_t height) {
    const PointI corner = screenToDevicePoint(orientation, W, H, x, y);
    const PointI size = screenToDeviceVector(orientation, width, height);
    return {corner.x, corner.y, size.x, size.y};
}

RectI screenRectToGlViewport(int32_t orientation, int32_t W, int32_t H, int32_t x, int32_t y,
                             int32_t width, int32_t height) {
    RectI d = screenToDeviceRect(orientation, W, H, x, y, width, height);
    // A negative extent runs left or up from the corner pixel, which it still covers.
    if (d.width < 0) {
        d.x = d.x + d.width + 1;
        d.width = -d.width;
    }
    if (d.height < 0) {
        d.y = d.y + d.height + 1;
        d.height = -d.height;
    }
    // GL viewports count y from the bottom. Continuing the example: 8 - 2 - 6 = 0.
    return {d.x, H - d.height - d.y, d.width, d.height};
}

void deviceToScreenPoint(const OpenGLLumora& g, int32_t x, int32_t y, int32_t& outX,
                         int32_t& outY) {
    const PointI p = deviceToScreenPoint(g.orientation, g.windowWidth, g.windowHeight, x, y);
    outX = p.x;
    outY = p.y;
}

void screenToDevicePoint(const OpenGLLumora& g, int32_t x, int32_t y, int32_t& outX,
                         int32_t& outY) {
    const PointI p = screenToDevicePoint(g.orientation, g.windowWidth, g.windowHeight, x, y);
    outX = p.x;
    outY = p.y;
}

void screenToDeviceVector(const OpenGLLumora& g, int32_t x, int32_t y, int32_t& outX,
                          int32_t& outY) {
    const PointI p = screenToDeviceVector(g.orientation, x, y);
    outX = p.x;
    outY = p.y;
}

void screenToDeviceRect(const OpenGLLumora& g, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t& outX, int32_t& outY, int32_t& outWidth, int32_t& outHeight) {
    const RectI r =
        screenToDeviceRect(g.orientation, g.windowWidth, g.windowHeight, x, y, width, height);
    outX = r.x;
    outY = r.y;
    outWidth = r.width;
    outHeight = r.height;
}

ViewportSetup computeViewport(const OpenGLLumora& g, int32_t x, int32_t y, int32_t w, int32_t h,
                              float scale) {
    ViewportSetup v;
    const int32_t W = g.windowWidth, H = g.windowHeight;
    v.logicalWidth = g.logicalWidth;
    v.logicalHeight = g.logicalHeight;
    // Until a logical size is set, the window size stands in for it.
    if (v.logicalHeight == 0) {
        v.logicalHeight = H;
        v.logicalWidth = W;
    }
    const bool offscreen = g.currentScreen >= 0 && g.currentScreen < OFFSCREEN_SCREEN_COUNT;
    // A width or height below 1 asks for the whole target: the screen's size, or the logical size,
    // swapped for quarter turns.
    if (w < 1 || h < 1) {
        x = 0;
        y = 0;
        if (offscreen) {
            w = g.screens[g.currentScreen].width;
            h = g.screens[g.currentScreen].height;
        } else if (sidesSwapped(g.orientation)) {
            w = v.logicalHeight;
            h = v.logicalWidth;
        } else {
            w = v.logicalWidth;
            h = v.logicalHeight;
        }
    }
    if (offscreen) {
        // Drawing into an off-screen screen is never rotated or scaled.
        const int32_t S = getSpriteSize(g, g.screens[g.currentScreen].spriteId).h;
        v.glViewport = {x, S - h - y, w, h};
        orthoMatrix(v.projection, static_cast<float>(w), static_cast<float>(h));
        v.stored = {x, y, w, h};
        return v;
    }
    float rotation[16], ortho[16];
    rotationMatrix(rotation, g.orientation);
    v.glViewport = screenRectToGlViewport(g.orientation, W, H, x, y, w, h);
    // The projection works in screen units, so a quarter turn swaps the device extents back.
    const int32_t sw = sidesSwapped(g.orientation) ? v.glViewport.height : v.glViewport.width;
    const int32_t sh = sidesSwapped(g.orientation) ? v.glViewport.width : v.glViewport.height;
    orthoMatrix(ortho, static_cast<float>(sw), static_cast<float>(sh));
    multiply(v.projection, rotation, ortho);
    v.stored = {x, y, sw, sh};
    // Scaling goes into the modelview matrix, and only when it differs from 1.
    v.applyScale = scale != 1.0f;
    v.scale = scale;
    return v;
}

void setViewport(OpenGLLumora& g, int32_t x, int32_t y, int32_t width, int32_t height,
                 float scale) {
    const ViewportSetup v = computeViewport(g, x, y, width, height, scale);
    // Writing the logical size back makes the window-size default stick for later calls.
    g.logicalWidth = v.logicalWidth;
    g.logicalHeight = v.logicalHeight;
    glViewport(v.glViewport.x, v.glViewport.y, v.glViewport.width, v.glViewport.height);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(v.projection);
    g.viewportX = v.stored.x;
    g.viewportY = v.stored.y;
    g.viewportWidth = v.stored.width;
    g.viewportHeight = v.stored.height;
    // Resets the modelview so that the scale is not compounded by earlier calls.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (v.applyScale) glScalef(v.scale, v.scale, v.scale);
}

RectI* getViewportRect(const OpenGLLumora& g) {
    viewportRectCopy = {g.viewportX, g.viewportY, g.viewportWidth, g.viewportHeight};
    return &viewportRectCopy;
}

} // namespace tdl
