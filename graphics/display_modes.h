// Display modes of the engine window: framed and centred on its display's work area, or
// borderless and topmost in a fullscreen mode of the window's size; the screen size, hiding
// the window for a system dialog, the saved window placements and destroying the window.
#pragma once

#include "graphics/graphics_globals.h"

#include <cstdint>

#include "graphics/graphics_object.h"
#include "platform/gl.h"
#include "platform/window.h"

namespace tdl {

// The window and display services the display modes call. The engine's are the platform's
// window service; tests put recording doubles in their place.
struct DisplayModeServices {
    bool (*enterFullscreen)(WindowHandle, int width, int height, int bitsPerPixel);
    void (*leaveFullscreen)(WindowHandle);
    bool (*getDesktopMode)(int& width, int& height, int& bitsPerPixel);
    bool (*getWorkArea)(WindowHandle, ScreenRect&);
    bool (*getBorders)(WindowHandle, int& top, int& left, int& bottom, int& right);
    void (*setBordered)(WindowHandle, bool);
    void (*setAlwaysOnTop)(WindowHandle, bool);
    void (*setSize)(WindowHandle, int width, int height);
    void (*setPosition)(WindowHandle, int x, int y);
    void (*show)(WindowHandle);
    void (*hide)(WindowHandle);
    void (*alert)(WindowHandle);
    void (*sleep)(int32_t ms);
    int (*listWindows)(WindowHandle* windows, int capacity);
    bool (*isLive)(WindowHandle);
    bool (*isShown)(WindowHandle);
    bool (*getPlacement)(WindowHandle, WindowPlacement&);
    bool (*setPlacement)(WindowHandle, const WindowPlacement&);
    bool (*makeCurrent)(WindowHandle, GlContextHandle);
    void (*destroy)(WindowHandle);
};
// The platform's services, as displayModeServices holds them at start.
DisplayModeServices platformDisplayModeServices();

inline constexpr int32_t PLACEMENT_RESTORE_WAIT_MS = 500;

struct SavedWindowPlacement {
    WindowHandle window = nullptr;
    WindowPlacement placement;
};

// Where enterWindowedMode puts the window: the client area of W x H framed by the borders,
// the frame moved by ((work width - W) / 2, (work height - H) / 2) from the work area's origin,
// its top never above the work area's top.
struct WindowedPosition {
    int32_t x = 0, y = 0; // client area's top-left corner
};
WindowedPosition windowedPositionFor(const ScreenRect& workArea, int32_t W, int32_t H,
                                     int32_t borderTop, int32_t borderLeft);

// Leaves fullscreen (with the placement restore and its wait), frames the window, centres it
// on its work area, shows it and resets the viewport. Returns 1.
int32_t enterWindowedMode(OpenGLLumora& g);
// Fullscreen in a mode of W x H, with bitsPerPixel when it is set and differs from the
// desktop's, else without a depth. 1 on success; when no such mode can be set: an alert
// sound, the log line "No Fullscreen Mode available\n", windowed mode and 0.
int32_t enterFullscreenMode(OpenGLLumora& g);
// Width, height and bits per pixel (0 = keep each), then the windowed or fullscreen mode.
// Returns the result of the mode entered last.
int32_t applyScreenMode(OpenGLLumora& g, int32_t width, int32_t height, int32_t bitsPerPixel,
                        uint8_t fullscreen);
// Leaves fullscreen, hides the window unframed and pumps the messages. Returns 1.
int32_t hideWindowForDialog(OpenGLLumora& g);
// Deletes every sprite texture (ids 0 to 65535) and background tile, leaves fullscreen without
// showing the window, releases the context from it and destroys it; W and H become 0.
// Returns 0. With no window no GL call is made for sprites that hold nothing.
int32_t destroyDisplayWindow(OpenGLLumora& g);
// W := width, H := height, then the whole-screen viewport.
void setScreenSize(OpenGLLumora& g, int32_t width, int32_t height);

// The placement list: record the placements of the visible top-level windows (at most 256),
// put them back on the windows that still exist, and put them back twice with a wait between.
void saveWindowPlacements();
void restoreWindowPlacements();
void restoreWindowPlacementsTwice();

} // namespace tdl
