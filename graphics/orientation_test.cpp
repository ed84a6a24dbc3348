// Orientation mappings and the viewport set-up, computed and applied on a real context.
#include "graphics/orientation.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "graphics/gl_context_testlib.h"

namespace tdl {
namespace {

// The orientation loop runs to 4, so one value outside 0..3, which acts as 0, must round-trip too.
TEST(Orientation, DeviceToScreenAndBackRoundTripsInEveryOrientation) {
    const int32_t W = 640, H = 480;
    for (int32_t o = 0; o <= 4; ++o)
        for (int32_t x : {0, 1, 319, 639})
            for (int32_t y : {0, 7, 479}) {
                const PointI s = deviceToScreenPoint(o, W, H, x, y);
                const PointI d = screenToDevicePoint(o, W, H, s.x, s.y);
                EXPECT_EQ(d.x, x) << o;
                EXPECT_EQ(d.y, y) << o;
            }
}

TEST(Orientation, MappingTable) {
    struct Case {
        int32_t o;
        PointI toScreen, toDevice, vector;
    };
    // All rows use a 640 x 480 window and the point (10, 20). For orientation 1, device (10, 20)
    // maps to screen (20, 639 - 10 = 629), and screen (10, 20) maps to device (639 - 20 = 619,
    // 10). For orientation 3, screen (10, 20) maps to device (20, 479 - 10 = 469). The vector
    // column only swaps and negates, with no W - 1 or H - 1 offset.
    const Case cases[] = {
        {0, {10, 20}, {10, 20}, {10, 20}},       {1, {20, 629}, {619, 10}, {-20, 10}},
        {2, {629, 459}, {629, 459}, {-10, -20}}, {3, {459, 10}, {20, 469}, {20, -10}},
        {7, {10, 20}, {10, 20}, {10, 20}}, // unknown orientations act as 0
    };
    for (const Case& c : cases) {
        const PointI s = deviceToScreenPoint(c.o, 640, 480, 10, 20);
        const PointI d = screenToDevicePoint(c.o, 640, 480, 10, 20);
        const PointI v = screenToDeviceVector(c.o, 10, 20);
        EXPECT_EQ(s.x, c.toScreen.x) << c.o;
        EXPECT_EQ(s.y, c.toScreen.y) << c.o;
        EXPECT_EQ(d.x, c.toDevice.x) << c.o;
        EXPECT_EQ(d.y, c.toDevice.y) << c.o;
        EXPECT_EQ(v.x, c.vector.x) << c.o;
        EXPECT_EQ(v.y, c.vector.y) << c.o;
    }
    // Screen (0, 0) in orientation 1 is the device's top-right pixel.
    const PointI corner = screenToDevicePoint(1, 640, 480, 0, 0);
    EXPECT_EQ(corner.x, 639);
    EXPECT_EQ(corner.y, 0);
}

// Only the window size and orientation are set, which is all computeViewport reads here; no GL
// context is needed until setViewport.
std::unique_ptr<OpenGLLumora> window640(int32_t orientation) {
    auto g = std::make_unique<OpenGLLumora>();
    g->windowWidth = 640;
    g->windowHeight = 480;
    g->orientation = orientation;
    return g;
}

TEST(Orientation, ViewportRectanglesPerOrientation) {
    struct Case {
        int32_t o, x, y, w, h;
        RectI gl;
        RectI stored;
    };
    // With orientation 1 and screen (10, 20, 100, 50), screen rows 20..69 become device columns
    // 639 - y, which is 570..619. Screen columns 10..109 become device rows 10..109, and with GL's
    // upward y the viewport starts at 480 - 110 = 370. A whole-screen rotated viewport keeps the
    // full 640 x 480 device area but stores the screen as 480 x 640.
    const Case cases[] = {
        {0, 0, 0, 0, 0, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {1, 0, 0, 0, 0, {0, 0, 640, 480}, {0, 0, 480, 640}},
        {1, 10, 20, 100, 50, {570, 370, 50, 100}, {10, 20, 100, 50}},
        {2, 10, 20, 100, 50, {530, 20, 100, 50}, {10, 20, 100, 50}},
        {3, 10, 20, 100, 50, {20, 10, 50, 100}, {10, 20, 100, 50}},
        {0, 33, 44, 0, 9, {0, 0, 640, 480}, {0, 0, 640, 480}},  // width 0: whole screen
        {3, 33, 44, 9, -5, {0, 0, 640, 480}, {0, 0, 480, 640}}, // height -5: whole screen
    };
    for (const Case& c : cases) {
        auto g = window640(c.o);
        const ViewportSetup v = computeViewport(*g, c.x, c.y, c.w, c.h, 1.0f);
        EXPECT_EQ(v.glViewport.x, c.gl.x) << c.o << " " << c.x;
        EXPECT_EQ(v.glViewport.y, c.gl.y) << c.o << " " << c.x;
        EXPECT_EQ(v.glViewport.width, c.gl.width) << c.o << " " << c.x;
        EXPECT_EQ(v.glViewport.height, c.gl.height) << c.o << " " << c.x;
        EXPECT_EQ(v.stored.x, c.stored.x) << c.o << " " << c.x;
        EXPECT_EQ(v.stored.y, c.stored.y) << c.o << " " << c.x;
        EXPECT_EQ(v.stored.width, c.stored.width) << c.o << " " << c.x;
        EXPECT_EQ(v.stored.height, c.stored.height) << c.o << " " << c.x;
        // The logical size stays the window's unrotated size in every case, including orientations
        // 1 and 3.
        EXPECT_EQ(v.logicalWidth, 640);
        EXPECT_EQ(v.logicalHeight, 480);
    }
}

// Applies the projection to a screen point and returns the window pixel it lands on.
PointI project(const ViewportSetup& v, float sx, float sy) {
    // Only the x and y columns and the translation of the column-major matrix are used, so z is
    // ignored and w is taken as 1. Normalized coordinates then go through the viewport into device
    // pixels with y flipped back down. The flip hard-codes a 480-pixel window, so this only fits
    // window640.
    const float* m = v.projection;
    const float nx = m[0] * sx + m[4] * sy + m[12];
    const float ny = m[1] * sx + m[5] * sy + m[13];
    const float px = v.glViewport.x + (nx + 1.0f) * 0.5f * v.glViewport.width;
    const float pyUp = v.glViewport.y + (ny + 1.0f) * 0.5f * v.glViewport.height;
    return {static_cast<int32_t>(px), 480 - 1 - static_cast<int32_t>(pyUp)};
}

TEST(Orientation, ProjectionSendsScreenPixelsToTheirDevicePixels) {
    for (int32_t o = 0; o < 4; ++o) {
        auto g = window640(o);
        const ViewportSetup v = computeViewport(*g, 0, 0, 0, 0, 1.0f);
        for (int32_t sx : {0, 5, 200})
            for (int32_t sy : {0, 3, 300}) {
                // The centre of screen pixel (sx, sy) lands in the device pixel the mapping names.
                const PointI p = project(v, sx + 0.5f, sy + 0.5f);
                const PointI d = screenToDevicePoint(o, 640, 480, sx, sy);
                EXPECT_EQ(p.x, d.x) << "o=" << o << " " << sx << "," << sy;
                EXPECT_EQ(p.y, d.y) << "o=" << o << " " << sx << "," << sy;
            }
    }
}

TEST(Orientation, OffscreenScreenIsNeverRotatedOrScaled) {
    auto g = window640(1);
    g->sprites[9].h = 100;
    g->screens[2] = {1, 0, -1, 128, 128, 9};
    g->currentScreen = 2;
    // Orientation 1 and scale 2 are both given, yet the expectations show neither is applied to
    // the bound off-screen screen. The projection stays one unit per pixel, with a negative y term
    // for y down. The viewport's y is sprite 9's height minus the screen's height, which is 100 -
    // 128.
    ViewportSetup v = computeViewport(*g, 0, 0, 0, 0, 2.0f);
    EXPECT_EQ(v.glViewport.x, 0);
    EXPECT_EQ(v.glViewport.y, 100 - 128);
    EXPECT_EQ(v.glViewport.width, 128);
    EXPECT_EQ(v.glViewport.height, 128);
    EXPECT_FALSE(v.applyScale);
    EXPECT_FLOAT_EQ(v.projection[0], 2.0f / 128);
    EXPECT_FLOAT_EQ(v.projection[5], -2.0f / 128);
    v = computeViewport(*g, 4, 6, 20, 10, 1.0f);
    // For a sub-rectangle, y becomes the sprite height minus the rectangle's height minus its top:
    // 100 - 10 - 6.
    EXPECT_EQ(v.glViewport.y, 100 - 10 - 6);
    EXPECT_EQ(v.stored.width, 20);
}

TEST(Orientation, SetViewportReachesGl) {
    // This test alone needs a current GL context, since it reads GL_VIEWPORT and the matrices
    // back.
    ASSERT_NE(testing::testGlContext().context, nullptr);
    auto g = window640(1);
    setViewport(*g, 10, 20, 100, 50, 2.0f);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 570);
    EXPECT_EQ(viewport[1], 370);
    EXPECT_EQ(viewport[2], 50);
    EXPECT_EQ(viewport[3], 100);
    const ViewportSetup expected = computeViewport(*g, 10, 20, 100, 50, 2.0f);
    GLfloat projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(projection[i], expected.projection[i]) << i;
    // Scale 2 on the back buffer shows up on the model-view diagonal.
    EXPECT_FLOAT_EQ(modelview[0], 2.0f);
    EXPECT_FLOAT_EQ(modelview[10], 2.0f);
    EXPECT_EQ(g->viewportX, 10);
    EXPECT_EQ(g->viewportWidth, 100);
    EXPECT_EQ(g->logicalWidth, 640);
    RectI* first = getViewportRect(*g);
    EXPECT_EQ(first->height, 50);
    // The second call, at scale 1, must leave modelview[0] at 1, so the earlier glScalef is not
    // compounded. The same rectangle pointer comes back, overwritten with the whole rotated
    // screen, 480 wide.
    setViewport(*g, 0, 0, 0, 0, 1.0f);
    RectI* second = getViewportRect(*g);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->width, 480);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_FLOAT_EQ(modelview[0], 1.0f);
}

} // namespace
} // namespace tdl
