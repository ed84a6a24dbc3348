// The graphics steps of start-up, the per-frame 2D reset and shutdown: the graphics object,
// the window mode, the start-up fonts and the frame's viewport. frame/ calls them in its
// fixed order. Main thread only.
#pragma once

#include "graphics/graphics_object.h"

namespace tdl {

// Start-up: a new graphics object into graphicsEngine (its display is created next).
void createGraphicsObject();

// Start-up: the window is shown as created, which also raises it and gives it input focus;
// the fullscreen flag is not applied here (the display modes' enterFullscreenMode and
// enterWindowedMode are not called).
void applyStartupWindowMode(OpenGLLumora& g, bool fullscreen);

// Start-up: the built-in font into font slot 0 (installBuiltInFont).
void installStartupFont(OpenGLLumora& g);
// Start-up: the first of the names that resolves (resolveCommandFileName, which finds files
// on disk and archive entries) is loaded into font slot 0 (loadFontCommand) and no further
// name is tried; then, whether or not one resolved, setCurrentFont(0, 1.0).
void loadDefaultFont(OpenGLLumora& g, const char* const* names, int count);

// Start-up, when the program was started hidden, before the window is hidden: the step of
// the window put away for a system dialog. Does nothing: the window is hidden by the
// start-up's own hide that follows (hideWindowForDialog is not called).
void hideStartupWindow(OpenGLLumora& g);

// Per-frame 2D reset: the viewport on the whole screen, or the whole virtual screen when a
// virtual resolution is set (setViewportCommand with 0, 0, 0, 0). Nothing without a graphics
// object.
void resetFrameViewport();

// Shutdown: the graphics object destroyed, which destroys the engine window and the GL
// context; graphicsEngine null. Null is ignored.
void destroyGraphicsObject();

} // namespace tdl
