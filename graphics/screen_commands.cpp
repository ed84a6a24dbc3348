// Screen, viewport and timing commands, with the virtual resolution's stepped scale and
// centring. The viewport commands scale only while drawing goes to the back buffer.
#include "graphics/screen_commands.h"

#include <cmath>

#include "graphics/display_window.h"
#include "graphics/offscreen_screens.h"
#include "graphics/orientation.h"
#include "graphics/present.h"
#include "runtime/numeric_helpers.h"

namespace tdl {

// 0 means no virtual resolution; any other value is the stepped factor from computeVirtualScale.
float virtualScreenScale = 0.0f;
// Window-pixel offsets that centre the scaled virtual screen; they can be negative.
int32_t virtualScreenOffsetX = 0;
int32_t virtualScreenOffsetY = 0;
// Size of the virtual screen in virtual units.
int32_t virtualScreenWidth = 0;
int32_t virtualScreenHeight = 0;
// -1 means drawing goes to the back buffer; otherwise it is the off-screen screen number passed to
// useScreenCommand.
int32_t currentTargetScreen = -1;
// Times of the current and previous frame, read by getLastFrameTimeCommand.
double frameTime = 0.0;
double previousFrameTime = 0.0;
// Optional hook; while it is null, endShadowPass does nothing. It runs before each viewport change
// in this file.
void (*endShadowPassStep)() = nullptr;

// Frame times and the hook are left untouched.
void resetVirtualScreenGlobals() {
    virtualScreenScale = 0.0f;
    virtualScreenOffsetX = 0;
    virtualScreenOffsetY = 0;
    virtualScreenWidth = 0;
    virtualScreenHeight = 0;
    currentTargetScreen = -1;
}

// Scaling applies only while a virtual resolution is set and no off-screen screen is current.
bool virtualScalingActive(const OpenGLLumora& g) {
    return virtualScreenScale != 0.0f && g.currentScreen < 0;
}

// k is the largest factor at which the virtual screen fits the window. It is then stepped down:
// whole numbers from 10 upward, otherwise 8, 4, 3, 2, 1.5 or 1. For example, a 1920x1080 window
// with a 320x180 screen gives k=6, stepped to 4, with offsets (1920-1280)/2=320 and
// (1080-720)/2=180. A k below 1 becomes 1, so a screen larger than the window gives negative
// offsets.
VirtualScale computeVirtualScale(int32_t W, int32_t H, double w, double h) {
    float k = static_cast<float>(minDouble(W / w, H / h));
    if (k >= 10.0f)
        k = std::floor(k);
    else if (k >= 8.0f)
        k = 8.0f;
    else if (k >= 4.0f)
        k = 4.0f;
    else if (k >= 3.0f)
        k = 3.0f;
    else if (k >= 2.0f)
        k = 2.0f;
    else if (k >= 1.5f)
        k = 1.5f;
    else
        k = 1.0f;
    VirtualScale v;
    v.scale = k;
    v.offsetX = truncToInt32((W - w * k) * 0.5);
    v.offsetY = truncToInt32((H - h * k) * 0.5);
    return v;
}

namespace {

OpenGLLumora& engine() {
    return *graphicsEngine;
}

void endShadowPass() {
    if (endShadowPassStep != nullptr) endShadowPassStep();
}

// The screen as the game sees it: the current off-screen screen's sprite, else the logical
// size turned by the orientation.
SpriteSize screenSize(const OpenGLLumora& g) {
    // Any screen number outside 0 to OFFSCREEN_SCREEN_COUNT-1 falls through to the logical size.
    if (g.currentScreen >= 0 && g.currentScreen < OFFSCREEN_SCREEN_COUNT)
        return getSpriteSize(g, g.screens[g.currentScreen].spriteId);
    // Orientations 1 and 3 swap width and height.
    if (g.orientation == 1 || g.orientation == 3) return {g.logicalHeight, g.logicalWidth};
    return {g.logicalWidth, g.logicalHeight};
}

// The whole virtual screen when scaled, the whole screen otherwise.
void applyFullViewport(OpenGLLumora& g) {
    if (virtualScalingActive(g)) {
        const float s = virtualScreenScale;
        setViewport(g, virtualScreenOffsetX, virtualScreenOffsetY,
                    truncToInt32(virtualScreenWidth * static_cast<double>(s)),
                    truncToInt32(virtualScreenHeight * static_cast<double>(s)), s);
    } else {
        setViewport(g, 0, 0, 0, 0, 1.0f);
    }
}

} // namespace

void getScreenSizeCommand(double& w, double& h) {
    const SpriteSize s = screenSize(engine());
    w = s.w;
    h = s.h;
}

void getScreenSizeIntCommand(int32_t& w, int32_t& h) {
    const SpriteSize s = screenSize(engine());
    w = s.w;
    h = s.h;
}

void getDesktopSizeCommand(double& w, double& h) {
    w = desktopWidth;
    h = desktopHeight;
}

void getDesktopSizeIntCommand(int32_t& w, int32_t& h) {
    w = desktopWidth;
    h = desktopHeight;
}

int32_t isFullscreenCommand() {
    return engine().fullscreen != 0 ? 1 : 0;
}

int32_t getOrientationCommand() {
    return engine().orientation;
}

void setOrientationCommand(int32_t orientation) {
    OpenGLLumora& g = engine();
    // Clamped to 0 to 3: for example, 5 becomes 3 and -2 becomes 0. The viewport is reapplied
    // because orientations 1 and 3 swap the screen's sides.
    g.orientation = maxInt(0, minInt(3, orientation));
    endShadowPass();
    applyFullViewport(g);
}

// While scaling is active, the arguments are in virtual units. A width of 0 or less selects the
// whole virtual screen, and its height replaces h. For example, with scale 4 and offsets 320,180,
// the arguments (10,20,100,50) become (360,260,400,200).
void setViewportCommand(int32_t x, int32_t y, int32_t w, int32_t h) {
    OpenGLLumora& g = engine();
    float scale = 1.0f;
    if (virtualScalingActive(g)) {
        const double s = virtualScreenScale;
        if (w <= 0) {
            w = virtualScreenWidth;
            h = virtualScreenHeight;
        }
        x = virtualScreenOffsetX + truncToInt32(x * s);
        y = virtualScreenOffsetY + truncToInt32(y * s);
        w = truncToInt32(w * s);
        h = truncToInt32(h * s);
        scale = virtualScreenScale;
    }
    endShadowPass();
    setViewport(g, x, y, w, h, scale);
}

// Inverts the mapping in setViewportCommand: (360,260,400,200) gives back (10,20,100,50). The
// results can be fractional.
void getViewportCommand(double& x, double& y, double& w, double& h) {
    const OpenGLLumora& g = engine();
    x = g.viewportX;
    y = g.viewportY;
    w = g.viewportWidth;
    h = g.viewportHeight;
    if (virtualScalingActive(g)) {
        const double s = virtualScreenScale;
        x = (x - virtualScreenOffsetX) / s;
        y = (y - virtualScreenOffsetY) / s;
        w /= s;
        h /= s;
    }
}

void getViewportIntCommand(int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    double dx, dy, dw, dh;
    getViewportCommand(dx, dy, dw, dh);
    x = truncToInt32(dx);
    y = truncToInt32(dy);
    w = truncToInt32(dw);
    h = truncToInt32(dh);
}

void setVirtualResolution(double w, double h) {
    OpenGLLumora& g = engine();
    // Scaling is switched off and drawing returns to the back buffer before measuring, so that the
    // off-screen screen is ended while scaling is inactive.
    if (w > 0 && h > 0) {
        virtualScreenScale = 0.0f;
        currentTargetScreen = -1;
        endOffscreenScreen(g);
        // Measured against the window, never an earlier virtual screen, so that the same
        // call gives the same picture whatever came before.
        int32_t W = g.windowWidth, H = g.windowHeight;
        // Orientations 1 and 3 swap the window sides, to match screenSize.
        if (g.orientation == 1 || g.orientation == 3) {
            W = g.windowHeight;
            H = g.windowWidth;
        }
        const VirtualScale v = computeVirtualScale(W, H, w, h);
        virtualScreenScale = v.scale;
        virtualScreenOffsetX = v.offsetX;
        virtualScreenOffsetY = v.offsetY;
        virtualScreenWidth = truncToInt32(w);
        virtualScreenHeight = truncToInt32(h);
        // The game's logical screen size becomes the virtual size.
        g.logicalWidth = virtualScreenWidth;
        g.logicalHeight = virtualScreenHeight;
    } else {
        // The logical size goes back to the window's; the scaling stays as it was.
        g.logicalWidth = 0;
        g.logicalHeight = 0;
    }
    endShadowPass();
    applyFullViewport(g);
}

int32_t createScreenCommand(int32_t n, int32_t spriteId, int32_t w, int32_t h) {
    return createOffscreenScreen(engine(), n, spriteId, w, h) ? 1 : 0;
}

void useScreenCommand(int32_t n) {
    // Any negative number returns drawing to the back buffer.
    if (n < 0) {
        currentTargetScreen = -1;
        endOffscreenScreen(engine());
    } else {
        currentTargetScreen = n;
        useOffscreenScreen(engine(), n);
    }
}

int32_t findFreeScreenCommand() {
    return findFreeScreen(engine());
}

void setFrameRateCommand(double framesPerSecond, int32_t verticalSync) {
    // The rate is truncated to a whole number; any nonzero verticalSync becomes 1.
    setFrameRateLimit(engine(), truncToInt32(framesPerSecond), verticalSync != 0 ? 1 : 0);
}

// A difference of zero or less gives 1.0, so the result is always positive. For example, equal
// times give 1.0.
double lastFrameTimeBetween(double frame, double previous) {
    const double d = frame - previous;
    return d > 0 ? d : 1.0;
}

double getLastFrameTimeCommand() {
    return lastFrameTimeBetween(frameTime, previousFrameTime);
}

void noOperationCommand() {}

} // namespace tdl
