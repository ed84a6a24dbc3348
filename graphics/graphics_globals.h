// The graphics folder's engine-wide variables, in one place: each with its meaning, its unit
// and the thread that owns it, with the hook types and the table size they need. The
// graphics headers include this one; each variable is defined beside the code that owns it.
// Every one of them belongs to the main thread, which holds the GL context.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"
#include "runtime/grow_array.h"

namespace tdl {

class Lumora3D;
class OpenGLLumora;
struct ColourCache;
struct DisplayModeServices;
struct DrawStateCache;
struct FramebufferEntryPoints;
struct GlExtensionTable;
struct ImageBuffer;
struct PngReadState;
struct PolygonVertex;
struct RenderStateCache;
struct SavedWindowPlacement;

// ---- The graphics object (graphics_object.h)

// The graphics object; made by start-up, null before it and after shutdown; main thread.
extern OpenGLLumora* graphicsEngine;
// The window the start-up's display creation made; null outside the run; main thread.
extern WindowHandle mainWindow;

// ---- The engine window and GL (display_window.h, gl_extensions.h, offscreen_screens.h)

// True once video is started (never started twice); main thread.
extern bool windowClassRegistered;
// True once the software-renderer warning was given in this process; main thread.
extern bool softwareWarningShown;
// GL_RENDERER of the context, fetched on first need; main thread.
extern std::string rendererString;
// True once rendererString was fetched; main thread.
extern bool rendererStringKnown;
// Width of the primary display in pixels, 0 until read; main thread.
extern int32_t desktopWidth;
// Height of the primary display in pixels, 0 until read; main thread.
extern int32_t desktopHeight;
// The OpenGL extension entry points (null while absent), filled by createDisplay; main thread.
extern GlExtensionTable glExtensions;
// The framebuffer extension's entry points, null while absent; main thread.
extern FramebufferEntryPoints framebufferEntryPoints;
// True when glGenFramebuffersEXT was found; main thread.
extern bool framebufferAvailable;
// The orientation (0..3) kept while a screen is emulated in the back buffer; main thread.
extern int32_t savedOrientation;
// GL_ALPHA_BITS of the frame buffer, read on the first grab needing it, -1 = not yet; main thread.
extern int32_t frameBufferAlphaBits;

// ---- Display modes (display_modes.h)

// Most window placements saveWindowPlacements records.
inline constexpr int32_t MAX_SAVED_WINDOW_PLACEMENTS = 256;

// The window and display services the display modes call (platform's or a test's); main thread.
extern DisplayModeServices displayModeServices;
// The placements saveWindowPlacements recorded (nothing in the engine calls it); main thread.
extern SavedWindowPlacement savedWindowPlacements[MAX_SAVED_WINDOW_PLACEMENTS];
// Entries of savedWindowPlacements in use, 0..256; main thread.
extern int32_t savedWindowPlacementCount;

// ---- Render state (render_state.h, draw_commands.h)

// What GL was last told for each capability (RENDER_STATE_UNKNOWN = not known); main thread.
extern RenderStateCache renderStateCache;
// Texture units, bindings, texture parameters and client arrays as last sent; main thread.
extern DrawStateCache drawStateCache;
// The GL colour last sent (0..1 each, -1 = unknown), for every 2D and 3D colour; main thread.
extern ColourCache colourCache2D;
// The alpha mode's name for colourCache2D (the same storage); main thread.
extern ColourCache& alphaModeColourCache;
// First sprite id of the last bindSpriteTexture, -1 = none (no texture coordinates); main thread.
extern int32_t boundSpriteId;

// ---- The polygon batch (primitives.h)

// The batch's vertices, kept until the next startPolygon (steps of 128, at least 512); main thread.
extern GrowArray<PolygonVertex> polygonVertices;
// POLYGON_FAN, POLYGON_TRIANGLES or POLYGON_STRIP; main thread.
extern int32_t polygonMode;
// 1 when a vertex carried a colour other than white, else 0; main thread.
extern uint8_t polygonHasColour;
// 1 / texture width in pixels of the batch's sprite; main thread.
extern float polygonUScale;
// 1 / texture height in pixels of the batch's sprite; main thread.
extern float polygonVScale;
// 1 when the next vertex starts a new strip, else 0; main thread.
extern uint8_t polygonStripPending;

// ---- Screen commands (screen_commands.h)

// Scale of the virtual resolution, 0 = none (the mouse commands read it too); main thread.
extern float virtualScreenScale;
// Left offset in pixels of the scaled virtual screen; main thread.
extern int32_t virtualScreenOffsetX;
// Top offset in pixels of the scaled virtual screen; main thread.
extern int32_t virtualScreenOffsetY;
// Width in virtual pixels of the virtual screen; main thread.
extern int32_t virtualScreenWidth;
// Height in virtual pixels of the virtual screen; main thread.
extern int32_t virtualScreenHeight;
// The off-screen screen last chosen by useScreenCommand, -1 = the back buffer; main thread.
extern int32_t currentTargetScreen;
// Timer value in ms at the start of the current frame step (set by the frame step); main thread.
extern double frameTime;
// frameTime in ms of the previous frame step; main thread.
extern double previousFrameTime;
// Ends an open 3D shadow pass before a view change; frame installs it, null = none; main thread.
extern void (*endShadowPassStep)();

// ---- Fonts, text and pictures (font_commands.h, text_drawing.h, backgrounds.h,
// png_codec.h)

// The current font slot, 0..31; main thread.
extern int32_t currentFont;
// A frame step: presents the frame and restores the 2D defaults.
using PictureFrameStep = void (*)();
// The step showPictureFading presents each pass with; frame installs show-screen; main thread.
extern PictureFrameStep pictureFrameStep;
// Reads the 3D object's camera and projection matrices (16 floats each, column-major).
using Lumora3DMatrixReader = void (*)(const Lumora3D& engine, float camera[16],
                                      float projection[16]);
// The 3D engine's matrix reader, installed as it binds itself; null = no camera; main thread.
extern Lumora3DMatrixReader readLumora3DMatrices;
// Read-back buffer of background grabs without BGRA, emptied at exit; main thread.
extern ImageBuffer backgroundGrabBuffer;
// The one PNG being read, from openPngFile until closePngFile or the next open; main thread.
extern PngReadState pngReadState;
// Set by libpng's error callback, cleared only by openPngFile; main thread.
extern bool pngErrorFlag;

} // namespace tdl
