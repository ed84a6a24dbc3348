// The graphics object: construction defaults, teardown order, sprite-size lookup and the
// name of the temporary texture-backup file.
#include "graphics/graphics_object.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <type_traits>

#include "graphics/display_modes.h"
#include "graphics/offscreen_screens.h"
#include "platform/files.h"
#include "runtime/crt_rand.h"

namespace tdl {

OpenGLLumora* graphicsEngine = nullptr;
WindowHandle mainWindow = nullptr;

WindowHandle getMainWindowHandle() {
    return mainWindow;
}

namespace {

// The backup-name value is taken once per process and never changes afterwards.
bool textureBackupValueKnown = false;
uint32_t textureBackupValue = 0;

uint32_t backupValueFor(const OpenGLLumora& g) {
    if (!textureBackupValueKnown) {
        const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&g));
        textureBackupValue = static_cast<uint32_t>(crtRand()) + address;
        textureBackupValueKnown = true;
    }
    return textureBackupValue;
}

} // namespace

OpenGLLumora::OpenGLLumora() {
    constructOpenGLLumora(*this);
}

OpenGLLumora::~OpenGLLumora() {
    destroyOpenGLLumora(*this);
}

void constructOpenGLLumora(OpenGLLumora& g) {
    std::memset(g.fonts, 0, sizeof g.fonts);
    for (float& scale : g.fontScale)
        scale = 1.0f;
    // calloc, not a value-initialised new[]: the table's 1.8 MB come as untouched zero pages,
    // so a page costs memory and a page fault only once a sprite id in it is used.
    static_assert(std::is_trivially_copyable_v<SpriteRecord> &&
                  std::is_trivially_destructible_v<SpriteRecord>);
    g.sprites = static_cast<SpriteRecord*>(std::calloc(SPRITE_TABLE_SIZE, sizeof(SpriteRecord)));
    g.drawAlpha = 0.0f;
    g.clearColourEachFrame = 1;
    g.clearDepthNextFrame = 1;
    g.bgraSupported = 0;
    for (OffscreenScreen& screen : g.screens)
        screen = OffscreenScreen{};
    g.currentScreen = -1;
    for (uint8_t*& mask : g.alphaMasks)
        mask = nullptr;
    std::memset(g.backgrounds, 0, sizeof g.backgrounds);
    g.smoothing = 1;
    g.window = nullptr;
    g.windowWidth = g.windowHeight = 0;
    g.logicalWidth = g.logicalHeight = 0;
    g.bitsPerPixel = 0;
    g.fullscreen = 0;
    g.viewportX = g.viewportY = g.viewportWidth = g.viewportHeight = 0;
    g.orientation = 0;
    g.transparentColour = DEFAULT_TRANSPARENT_COLOUR;
    g.fontColourKey = 0;
    g.lumora3D = nullptr;
    g.glContext = nullptr;
    deleteTextureBackupFile(g);
}

void destroyOpenGLLumora(OpenGLLumora& g) {
    deleteTextureBackupFile(g);
    // Without a context (display never made, or already gone) no GL call may be made: the
    // screen records are only emptied.
    if (g.glContext) {
        endOffscreenScreen(g);
        for (OffscreenScreen& screen : g.screens)
            destroyFramebuffer(g, screen);
    } else {
        g.currentScreen = -1;
        for (OffscreenScreen& screen : g.screens)
            screen = OffscreenScreen{};
    }
    destroyDisplayWindow(g);
    if (g.glContext) {
        deleteGlContext(g.glContext);
        g.glContext = nullptr;
    }
    std::free(g.sprites);
    g.sprites = nullptr;
    for (int i = OFFSCREEN_SCREEN_COUNT - 1; i >= 0; --i)
        g.screens[i] = OffscreenScreen{};
    g.textVertices.release();
}

void deleteOpenGLLumora(OpenGLLumora* g) {
    delete g;
}

SpriteRecord* spriteRecordOf(OpenGLLumora& g, int32_t id) {
    if (!g.sprites || id < 0 || id >= SPRITE_TABLE_SIZE) return nullptr;
    return &g.sprites[id];
}

SpriteSize getSpriteSize(const OpenGLLumora& g, int32_t id) {
    if (!g.sprites || id < 0 || id >= SPRITE_TABLE_SIZE) return {};
    return {g.sprites[id].w, g.sprites[id].h};
}

std::string textureBackupFileName(const OpenGLLumora& g) {
    std::string folder = temporaryFolderPath();
    for (char& c : folder)
        if (c == '\\') c = '/';
    if (folder.empty() || folder.back() != '/') folder += '/';
    char name[1100];
    std::snprintf(name, sizeof name, "%stdltxs%x.bin", folder.c_str(), backupValueFor(g));
    return name;
}

void deleteTextureBackupFile(const OpenGLLumora& g) {
    // A file is deleted; a folder of that name is removed only when it is empty.
    std::error_code ignored;
    std::filesystem::remove(textureBackupFileName(g), ignored);
}

} // namespace tdl
