// Display modes: destroying the engine window with its textures.
#include "graphics/display_modes.h"

#include <GL/gl.h>

#include <cstring>

namespace tdl {

int32_t destroyDisplayWindow(OpenGLLumora& g) {
    const bool haveGl = g.window && g.glContext;
    if (g.sprites) {
        for (int id = 0; id < SPRITE_TABLE_SIZE - 1; ++id) {
            SpriteRecord& s = g.sprites[id];
            if (haveGl && s.tex) glDeleteTextures(1, &s.tex);
            if (haveGl && s.texMip) glDeleteTextures(1, &s.texMip);
            if (s.tex || s.texMip || s.w) {
                const int16_t cellW = s.cellW, cellH = s.cellH;
                s = SpriteRecord{0, 0, 1.0f, 1.0f, -1, -1, 0, 0, cellW, cellH};
            }
        }
    }
    for (BackgroundSlot& slot : g.backgrounds) {
        for (int c = 0; c < slot.columns && c < 8; ++c)
            for (int r = 0; r < slot.rows && r < 8; ++r) {
                const uint32_t tex = slot.tex[c * 8 + r];
                if (haveGl && tex) glDeleteTextures(1, &tex);
            }
        std::memset(&slot, 0, sizeof slot);
    }
    if (g.window) {
        makeGlContextCurrent(g.window, nullptr);
        destroyWindow(g.window);
    }
    g.window = nullptr;
    g.windowWidth = 0;
    g.windowHeight = 0;
    return 0;
}

} // namespace tdl
