// Window service: the engine window and the display it lives on, over SDL2 video. Windows
// are created hidden with an OpenGL pixel format fixed at creation (the visual cannot change
// later, so a different format means a new window). Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace tdl {

struct PlatformWindow;                // opaque; owned by this service
using WindowHandle = PlatformWindow*; // null = no window
using ModuleInstance = void*;         // the program's module handle; carries nothing on Linux

// OpenGL framebuffer format asked for a window. Bits are per buffer; samples 0 = no
// multisampling.
struct PixelFormatRequest {
    int colourBits = 24; // red + green + blue, split evenly (24 gives 8/8/8)
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 8;
    int samples = 0;
};

struct ScreenRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Starts SDL video once per process (later calls report the first result). Sets the hints
// the engine needs (no signal handlers, no touch/mouse event synthesis) before starting.
// The invisible drivers (offscreen, dummy, evdev) are used only when SDL_VIDEODRIVER names
// them: where no display can be opened, SDL would fall back to one of them and the program
// would run with no window anyone sees, so that is a failure here.
bool initVideo();

// Why initVideo failed, as one line without a line end; empty while it has not failed.
const char* videoFailureReason();

// True while a person could see and answer a window: video runs on a real display (not the
// offscreen or dummy driver) and TINDREL_NONINTERACTIVE is not "1". Without SDL video
// started, the DISPLAY / WAYLAND_DISPLAY variables decide.
bool displayIsInteractive();
// True when another program could show a person a window on the desktop: DISPLAY or
// WAYLAND_DISPLAY is set and TINDREL_NONINTERACTIVE is not "1" (whatever driver SDL uses).
bool desktopCanBeAsked();

// The window class of every engine window: on X11 its WM_CLASS, name and class.
constexpr char WINDOW_CLASS_NAME[] = "Tindrel";

// Creates a hidden window of the class WINDOW_CLASS_NAME with a client area of width x height
// pixels (sizes below 1 become 1) and the given pixel format. Null when the window or its
// format cannot be made.
WindowHandle createWindow(const char* title, int width, int height,
                          const PixelFormatRequest& format);
void destroyWindow(WindowHandle window); // null is ignored
// True once another program destroyed the window under the engine (on X11: another client's
// XDestroyWindow). Nothing acts on a lost window any more: the operations below that change
// it do nothing, and its event service queue gets one MSG_CLOSE for it. destroyWindow still
// releases it.
bool windowIsLost(WindowHandle window);

// Client-area size in pixels; false (and 0 x 0) for a null window.
bool getWindowSize(WindowHandle window, int& width, int& height);
void setWindowSize(WindowHandle window, int width, int height);
void setWindowPosition(WindowHandle window, int x, int y);
// Title text in Windows-1252, shown converted to UTF-8.
void setWindowTitle(WindowHandle window, const char* text);
// The title in Windows-1252 (empty for a null window).
std::string getWindowTitle(WindowHandle window);
void showWindow(WindowHandle window); // shows, raises and gives input focus
void hideWindow(WindowHandle window);
// Raises a shown window and gives it keyboard focus; a hidden window stays hidden.
void focusWindow(WindowHandle window);
// Decorations on (framed) or off (borderless).
void setWindowBordered(WindowHandle window, bool bordered);
// Border sizes of a shown framed window; false when the window manager does not say.
bool getWindowBorders(WindowHandle window, int& top, int& left, int& bottom, int& right);

// The primary display's desktop mode: size in pixels and bits per pixel as Windows counts
// them (bytes per pixel x 8, so X8R8G8B8 is 32). False when no display is known.
bool getDesktopMode(int& width, int& height, int& bitsPerPixel);
// Usable area of the primary display (desktop minus panels), origin included.
bool getWorkArea(ScreenRect& area);

// Client point of the window to a desktop point and back (ClientToScreen, ScreenToClient):
// the client area's origin on the desktop is added or taken off. False, with the point
// unchanged, for a null window.
bool clientToScreen(WindowHandle window, int32_t& x, int32_t& y);
bool screenToClient(WindowHandle window, int32_t& x, int32_t& y);

// Lets the desktop's screen saver and display power-off run (true) or holds them off (false).
// Video's start holds them off; this is process-wide, not per window.
void setScreenSaverAllowed(bool allowed);
bool screenSaverAllowed();

// SDL's id of the window (0 for null); event routing uses it.
uint32_t windowIdOf(WindowHandle window);
// The engine's window for an SDL window id, or null.
WindowHandle windowFromId(uint32_t id);

// ---- Display modes, work area and window placement -------------------------------------

// Puts the window in fullscreen at exactly width x height on the display it is on, with
// bitsPerPixel bits per pixel (counted as bytes per pixel x 8; 0 = any depth). Only a mode the
// display lists is used: asked for another, the video layer would take the closest mode and
// still report success. The window is shown, switched, and then checked: its size and the
// display's current mode must both be width x height within a short wait; otherwise the
// switch is undone. True only when the window really has the mode. The window is then put
// on the display from its origin with the mode's size (without a window manager nothing
// else moves it there); where it ends up does not decide the result.
bool enterFullscreenDisplayMode(WindowHandle window, int width, int height, int bitsPerPixel);
// Leaves a fullscreen mode (the desktop mode comes back); never shows or hides the window.
void leaveFullscreenDisplayMode(WindowHandle window);
bool windowIsFullscreen(WindowHandle window);
bool windowIsShown(WindowHandle window);
bool windowIsBordered(WindowHandle window);

// Usable area (origin included) of the display that holds the window's centre; the primary
// display's for a null window or one whose display is unknown. False when none is known.
bool getWindowWorkArea(WindowHandle window, ScreenRect& area);
// Keeps the window above others (topmost) or lets it be covered.
void setWindowAlwaysOnTop(WindowHandle window, bool onTop);
// The desktop's alert sound (the X server's bell) for the window's display; silent where
// the video driver has none.
void soundAlert(WindowHandle window);

// Where a window is and how it is shown; sizes are the client area's.
struct WindowPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    bool maximized = false;
    bool minimized = false;
};
// The engine's top-level windows, oldest first. The video layer knows no other program's.
int listTopLevelWindows(WindowHandle* windows, int capacity);
// True while the handle names a window that exists.
bool isLiveWindow(WindowHandle window);
bool getWindowPlacement(WindowHandle window, WindowPlacement& placement);
bool setWindowPlacement(WindowHandle window, const WindowPlacement& placement);

} // namespace tdl
