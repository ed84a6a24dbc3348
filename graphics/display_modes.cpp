// Display modes: windowed and fullscreen, the screen size, hiding for dialogs, the saved
// window placements and the end of the window with its textures.
#include "graphics/display_modes.h"

#include <GL/gl.h>

#include <cstring>

#include "graphics/orientation.h"
#include "graphics/present.h"
#include "graphics/render_state.h"
#include "graphics/sprite_store.h"
#include "runtime/timer.h"
#include "runtime/error_log.h"

namespace tdl {

namespace {

// The platform's functions, fixed when the program is linked.
constexpr DisplayModeServices PLATFORM_DISPLAY_MODE_SERVICES{
    enterFullscreenDisplayMode,
    leaveFullscreenDisplayMode,
    getDesktopMode,
    getWindowWorkArea,
    getWindowBorders,
    setWindowBordered,
    setWindowAlwaysOnTop,
    setWindowSize,
    setWindowPosition,
    showWindow,
    hideWindow,
    soundAlert,
    sleepMs,
    listTopLevelWindows,
    isLiveWindow,
    windowIsShown,
    getWindowPlacement,
    setWindowPlacement,
    makeGlContextCurrent,
    destroyWindow,
};

} // namespace

// Returns a copy of the link-time table, so code that has assigned other functions to
// displayModeServices can put the platform ones back.
DisplayModeServices platformDisplayModeServices() {
    return PLATFORM_DISPLAY_MODE_SERVICES;
}

// Being constinit, this holds the platform table before any dynamic initialisation runs; every
// call in this file reaches it through os(), so assigning it redirects all of them.
constinit DisplayModeServices displayModeServices = PLATFORM_DISPLAY_MODE_SERVICES;

// Filled by saveWindowPlacements and read by restoreWindowPlacements; only the first
// savedWindowPlacementCount entries are valid.
SavedWindowPlacement savedWindowPlacements[MAX_SAVED_WINDOW_PLACEMENTS];
int32_t savedWindowPlacementCount = 0;

namespace {

// Reads the global on each call, so a replacement applies to every later call.
const DisplayModeServices& os() {
    return displayModeServices;
}

// Back to the desktop's mode, then the placements other windows had before the switch.
void leaveFullscreen(OpenGLLumora& g) {
    os().leaveFullscreen(g.window);
    restoreWindowPlacementsTwice();
}

// A slot counts as used when it has either texture, a nonzero width or an alpha mask; empty slots
// are never passed to deleteSprite.
bool spriteHoldsSomething(const OpenGLLumora& g, int32_t id) {
    const SpriteRecord& s = g.sprites[id];
    return s.tex != 0 || s.texMip != 0 || s.w != 0 || g.alphaMasks[id] != nullptr;
}

// Tiles are indexed column * 8 + row, so at most 8 columns and 8 rows are read even when a slot
// claims more; each nonzero texture is deleted and the whole slot is then zeroed.
void deleteBackgroundTiles(OpenGLLumora& g) {
    for (BackgroundSlot& slot : g.backgrounds) {
        for (int c = 0; c < slot.columns && c < 8; ++c)
            for (int r = 0; r < slot.rows && r < 8; ++r) {
                const uint32_t tex = slot.tex[c * 8 + r];
                if (tex != 0) deleteTextures(1, &tex);
            }
        std::memset(&slot, 0, sizeof slot);
    }
}

} // namespace

// Centres the frame in the work area and shifts it by the borders. Example: area (0, 0, 1920,
// 1080), W 800, H 600, top 30, left 5 gives frame (560, 240) and result (565, 270).
WindowedPosition windowedPositionFor(const ScreenRect& workArea, int32_t W, int32_t H,
                                     int32_t borderTop, int32_t borderLeft) {
    // 64-bit: the sizes come from the game.
    const int64_t frameLeft = int64_t{workArea.x} + (int64_t{workArea.width} - W) / 2;
    int64_t frameTop = int64_t{workArea.y} + (int64_t{workArea.height} - H) / 2;
    if (frameTop < workArea.y) frameTop = workArea.y; // the title bar stays reachable
    auto clamp = [](int64_t v) {
        // The 64-bit sums can leave the int32_t range, so they are clamped before narrowing.
        return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
    };
    return {clamp(frameLeft + borderLeft), clamp(frameTop + borderTop)};
}

// Size is set before the borders are read and the position computed. A failed work-area query
// leaves an empty rectangle at the origin; failed border queries count as 0. Always returns 1.
int32_t enterWindowedMode(OpenGLLumora& g) {
    if (g.fullscreen) leaveFullscreen(g);
    WindowHandle w = g.window;
    os().setBordered(w, true);
    os().setAlwaysOnTop(w, false);
    os().setSize(w, g.windowWidth, g.windowHeight);
    ScreenRect area;
    if (!os().getWorkArea(w, area)) area = {};
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!os().getBorders(w, top, left, bottom, right)) top = left = 0;
    const WindowedPosition p = windowedPositionFor(area, g.windowWidth, g.windowHeight, top, left);
    os().setPosition(w, p.x, p.y);
    os().show(w);
    // A window manager tells the frame's size only once the window is shown.
    int shownTop = 0, shownLeft = 0;
    // bottom and right only receive unused values here; the window moves again only when the shown
    // borders differ.
    if (os().getBorders(w, shownTop, shownLeft, bottom, right) &&
        (shownTop != top || shownLeft != left)) {
        const WindowedPosition q =
            windowedPositionFor(area, g.windowWidth, g.windowHeight, shownTop, shownLeft);
        os().setPosition(w, q.x, q.y);
    }
    setViewport(g, 0, 0, 0, 0, 1.0f);
    g.fullscreen = 0;
    return 1;
}

// A depth is requested only when the game set one that differs from the desktop's: game 16 and
// desktop 32 asks for 16, and if that fails, retries with 0. If both fail, the window falls back
// to windowed mode and 0 is returned.
int32_t enterFullscreenMode(OpenGLLumora& g) {
    int desktopWidth = 0, desktopHeight = 0, desktopBits = 0;
    os().getDesktopMode(desktopWidth, desktopHeight, desktopBits);
    const int bits = (g.bitsPerPixel != 0 && g.bitsPerPixel != desktopBits) ? g.bitsPerPixel : 0;
    bool entered = os().enterFullscreen(g.window, g.windowWidth, g.windowHeight, bits);
    if (!entered) entered = os().enterFullscreen(g.window, g.windowWidth, g.windowHeight, 0);
    if (!entered) {
        os().alert(g.window);
        appendErrorLog("No Fullscreen Mode available\n");
        enterWindowedMode(g);
        return 0;
    }
    setViewport(g, 0, 0, 0, 0, 1.0f);
    os().setBordered(g.window, false);
    os().show(g.window);
    os().setAlwaysOnTop(g.window, true);
    setViewport(g, 0, 0, 0, 0, 1.0f);
    g.fullscreen = 1;
    return 1;
}

// A zero argument keeps the stored value. Windowed mode is always entered first, so a fullscreen
// request passes through a windowed window of the new size; the result is 0 only when fullscreen
// failed.
int32_t applyScreenMode(OpenGLLumora& g, int32_t width, int32_t height, int32_t bitsPerPixel,
                        uint8_t fullscreen) {
    if (width != 0) g.windowWidth = width;
    if (height != 0) g.windowHeight = height;
    if (bitsPerPixel != 0) g.bitsPerPixel = bitsPerPixel;
    g.logicalWidth = 0;
    g.logicalHeight = 0;
    enterWindowedMode(g);
    if (fullscreen) return enterFullscreenMode(g);
    return enterWindowedMode(g);
}

// Unlike leaveFullscreen, this restores no saved placements before hiding.
int32_t hideWindowForDialog(OpenGLLumora& g) {
    if (g.fullscreen) os().leaveFullscreen(g.window);
    os().setBordered(g.window, false);
    os().setAlwaysOnTop(g.window, false);
    os().hide(g.window);
    g.fullscreen = 0;
    pumpMessages(g, nullptr);
    return 1;
}

// Sprite ids 0 to SPRITE_TABLE_SIZE - 2 are visited. Textures go while the context is still
// current; the context is released before the window is destroyed. Always returns 0.
int32_t destroyDisplayWindow(OpenGLLumora& g) {
    if (g.sprites) {
        for (int32_t id = 0; id < SPRITE_TABLE_SIZE - 1; ++id)
            if (spriteHoldsSomething(g, id)) deleteSprite(g, id);
    }
    deleteBackgroundTiles(g);
    // Leaving fullscreen through enterWindowedMode would show the window just before it goes.
    if (g.fullscreen) {
        leaveFullscreen(g);
        g.fullscreen = 0;
    }
    if (g.window) {
        os().makeCurrent(g.window, nullptr);
        os().destroy(g.window);
    }
    g.window = nullptr;
    g.windowWidth = 0;
    g.windowHeight = 0;
    return 0;
}

// Stores the size and resets the viewport without resizing the window.
void setScreenSize(OpenGLLumora& g, int32_t width, int32_t height) {
    g.windowWidth = width;
    g.windowHeight = height;
    setViewport(g, 0, 0, 0, 0, 1.0f);
}

// Earlier entries are discarded. Hidden windows and those whose placement cannot be read are
// skipped; an entry counts only once its read succeeds, so a failed read's slot is reused.
void saveWindowPlacements() {
    savedWindowPlacementCount = 0;
    WindowHandle windows[MAX_SAVED_WINDOW_PLACEMENTS * 4];
    const int count = os().listWindows(windows, MAX_SAVED_WINDOW_PLACEMENTS * 4);
    for (int i = 0; i < count && savedWindowPlacementCount < MAX_SAVED_WINDOW_PLACEMENTS; ++i) {
        if (!os().isShown(windows[i])) continue;
        SavedWindowPlacement& entry = savedWindowPlacements[savedWindowPlacementCount];
        if (!os().getPlacement(windows[i], entry.placement)) continue;
        entry.window = windows[i];
        ++savedWindowPlacementCount;
    }
}

// Windows that are no longer live are passed over.
void restoreWindowPlacements() {
    for (int32_t i = 0; i < savedWindowPlacementCount; ++i) {
        const SavedWindowPlacement& entry = savedWindowPlacements[i];
        if (os().isLive(entry.window)) os().setPlacement(entry.window, entry.placement);
    }
}

// Applies the saved placements, waits PLACEMENT_RESTORE_WAIT_MS and applies them again.
void restoreWindowPlacementsTwice() {
    restoreWindowPlacements();
    os().sleep(PLACEMENT_RESTORE_WAIT_MS);
    restoreWindowPlacements();
}

} // namespace tdl
