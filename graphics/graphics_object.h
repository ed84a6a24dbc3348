// OpenGLLumora: the one object of the 2D graphics core, holding the window and GL context,
// display, orientation and pacing state, sprite table, fonts, backgrounds, off-screen
// screens and alpha masks. Reached through `graphicsEngine`; main thread only.
#pragma once

#include "graphics/graphics_globals.h"

#include <cstdint>
#include <string>

#include "graphics/graphics_records.h"
#include "platform/gl.h"
#include "platform/window.h"
#include "runtime/grow_array.h"

namespace tdl {

class Lumora3D; // the 3D object (engine3d/lumora3d.h), which graphics only points to

inline constexpr int FONT_COUNT = 32;
inline constexpr int FONT_GLYPH_COUNT = 256;
inline constexpr int SPRITE_TABLE_SIZE = 65537; // sprite ids 0 to 65536
inline constexpr int OFFSCREEN_SCREEN_COUNT = 32;
inline constexpr int BACKGROUND_SLOT_COUNT = 8;
inline constexpr uint32_t DEFAULT_TRANSPARENT_COLOUR = 0x8000FF; // red 255, green 0, blue 128

class OpenGLLumora {
  public:
    // Sets the defaults, allocates the sprite table and removes a texture-backup file left
    // under this process's backup name.
    OpenGLLumora();
    // Teardown: backup file, off-screen screens, window and textures, context, tables.
    virtual ~OpenGLLumora();
    OpenGLLumora(const OpenGLLumora&) = delete;
    OpenGLLumora& operator=(const OpenGLLumora&) = delete;

    GrowArray<TextVertex> textVertices{128, 512}; // text and billboard vertex buffer
    int32_t boundSprite = -1;  // first sprite id of the last texture binding; -1 = texturing off
    int32_t boundSprite2 = -1; // second sprite id of the last binding; -1 = none
    uint8_t useMipmapped = 0;  // the last binding chose the sprites' mip-mapped textures
    FontGlyph fonts[FONT_COUNT][FONT_GLYPH_COUNT]; // glyph tables of the 32 fonts
    float fontScale[FONT_COUNT]; // drawing scale of each font (written when a font is installed)
    SpriteRecord* sprites = nullptr;  // SPRITE_TABLE_SIZE records, all zero at first
    float drawAlpha = 0.0f;           // alpha 0..1 of everything drawn in colour (2D defaults: 1)
    float alphaTestRef = 1.0f;        // alpha-test reference; 1.0 = alpha test off
    uint8_t clearColourEachFrame = 1; // the frame clear clears the colour buffer
    uint8_t clearDepthNextFrame = 1;  // the next frame clear also clears depth (then resets)
    uint8_t bgraSupported = 0;        // the driver accepts BGRA pixel data
    OffscreenScreen screens[OFFSCREEN_SCREEN_COUNT]; // off-screen screens
    int32_t currentScreen = -1;             // screen being drawn into; -1 = the back buffer
    uint8_t* alphaMasks[SPRITE_TABLE_SIZE]; // per-sprite alpha masks for pixel collision
    BackgroundSlot
        backgrounds[BACKGROUND_SLOT_COUNT]; // tiled backgrounds; slot 0 replaces the clear
    uint8_t smoothing = 1;                  // 1 = linear texture filtering, 0 = nearest
    WindowHandle window = nullptr;          // the engine window
    int32_t windowWidth = 0;                // drawing surface width in device pixels
    int32_t windowHeight = 0;               // drawing surface height in device pixels
    int32_t logicalWidth = 0;               // screen width before orientation; 0 = take windowWidth
    int32_t logicalHeight = 0; // screen height before orientation; 0 = take windowHeight
    int32_t bitsPerPixel = 0;  // colour depth for the pixel format and fullscreen mode
    uint8_t fullscreen = 0;    // the display is in fullscreen mode
    int32_t viewportX = 0;     // current viewport, screen coordinates
    int32_t viewportY = 0;
    int32_t viewportWidth = 0;
    int32_t viewportHeight = 0;
    int32_t orientation = 0;                                 // quarter turns of the screen, 0 to 3
    uint32_t transparentColour = DEFAULT_TRANSPARENT_COLOUR; // sprite colour key, 0x00BBGGRR
    uint32_t fontColourKey = 0;                              // font image colour key, 0x00BBGGRR
    Lumora3D* lumora3D = nullptr;        // back pointer set by the 3D object; null without 3D
    double nextFrameDue = 0.0;           // clock time (ms) before which the next frame is not shown
    double framePeriod = 2.0;            // frame period in ms
    ModuleInstance instance = nullptr;   // module instance given to createDisplay
    GlContextHandle glContext = nullptr; // the context current on the window
    int32_t stencilBits = 0; // stencil bits of the window's pixel format, read at display creation
};

// mainWindow, for the program-running and platform-information services.
WindowHandle getMainWindowHandle();

// Constructor and destructor steps by name (the class's constructor and destructor run them).
void constructOpenGLLumora(OpenGLLumora& g);
void destroyOpenGLLumora(OpenGLLumora& g);
// Deleting destructor: teardown, then the object's memory is released. Null is ignored.
void deleteOpenGLLumora(OpenGLLumora* g);

struct SpriteSize {
    int32_t w = 0;
    int32_t h = 0;
};
// The sprite record's w and h; (0, 0) for a free record and for ids outside 0..65536.
SpriteSize getSpriteSize(const OpenGLLumora& g, int32_t id);
// The sprite record of an id, or null outside 0..65536 (or with no table).
SpriteRecord* spriteRecordOf(OpenGLLumora& g, int32_t id);

// Name of this process's texture-backup file: "<temp folder>tdltxs<hex value>.bin", the
// value taken once per process from the C runtime generator plus the object's address.
std::string textureBackupFileName(const OpenGLLumora& g);
// Removes a file of the backup name, or an empty folder of that name; failures are ignored.
void deleteTextureBackupFile(const OpenGLLumora& g);

} // namespace tdl
