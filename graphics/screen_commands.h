// The game's screen, viewport and timing commands: screen and desktop sizes, orientation,
// the viewport in game coordinates, the virtual resolution (a fixed game screen scaled by a
// stepped factor and centred in the window), off-screen screen selection and frame timing.
#pragma once

#include "graphics/graphics_globals.h"

#include <cstdint>

#include "graphics/graphics_object.h"

namespace tdl {

// Zeroes the virtual-resolution globals and sets currentTargetScreen to -1 (process start).
void resetVirtualScreenGlobals();

// True while the virtual-resolution scaling applies: a scale is set and drawing goes to the
// back buffer. Taken from the graphics object's current screen, so a refused or ended screen
// never leaves the scaling switched off.
bool virtualScalingActive(const OpenGLLumora& g);

// The stepped scale and centring offsets of a virtual screen of w x h in a screen of W x H.
struct VirtualScale {
    float scale = 1.0f;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
};
VirtualScale computeVirtualScale(int32_t W, int32_t H, double w, double h);

void getScreenSizeCommand(double& w, double& h);
void getScreenSizeIntCommand(int32_t& w, int32_t& h);
void getDesktopSizeCommand(double& w, double& h);
void getDesktopSizeIntCommand(int32_t& w, int32_t& h);
int32_t isFullscreenCommand();
int32_t getOrientationCommand();
void setOrientationCommand(int32_t orientation);
void setViewportCommand(int32_t x, int32_t y, int32_t w, int32_t h);
void getViewportCommand(double& x, double& y, double& w, double& h);
void getViewportIntCommand(int32_t& x, int32_t& y, int32_t& w, int32_t& h);
// A positive size fits w x h into the window's drawing surface (turned by the orientation),
// whatever virtual screen came before; otherwise the logical size goes back to the window's
// and the scaling stays.
void setVirtualResolution(double w, double h);
int32_t createScreenCommand(int32_t n, int32_t spriteId, int32_t w, int32_t h);
void useScreenCommand(int32_t n);
int32_t findFreeScreenCommand();
void setFrameRateCommand(double framesPerSecond, int32_t verticalSync);
// Milliseconds between the frame times given; 1.0 when the difference is not positive.
double lastFrameTimeBetween(double frameTime, double previousFrameTime);
double getLastFrameTimeCommand();
void noOperationCommand();

} // namespace tdl
