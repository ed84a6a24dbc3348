// Render-state cache, colour cache, 2D defaults and texture binding (see render_state.h).
#include "graphics/render_state.h"

#include <GL/gl.h>

#include <cstring>

#include "graphics/display_window.h"
#include "graphics/orientation.h"

namespace tdl {

RenderStateCache renderStateCache = [] {
    RenderStateCache cache;
    std::memset(&cache, 0x7F, sizeof cache);
    return cache;
}();
ColourCache colourCache2D;
int32_t boundSpriteId = -1;

namespace {

constexpr uint32_t CAPABILITY_GL[RENDER_CAPABILITY_COUNT] = {
    GL_BLEND,      GL_ALPHA_TEST,   GL_COLOR_MATERIAL,  GL_CULL_FACE,      GL_LIGHTING,
    GL_STENCIL_TEST, GL_DEPTH_TEST, GL_FOG,             GL_DITHER,         GL_LINE_SMOOTH,
    GL_POINT_SMOOTH, GL_NORMALIZE,  GL_POLYGON_SMOOTH,  GL_POLYGON_OFFSET_POINT, GL_AUTO_NORMAL,
    GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T,
};

bool inTable(int32_t capability) { return capability >= 0 && capability < RENDER_CAPABILITY_COUNT; }

// The texture of sprite `id`, 0 for ids outside the sprite table or the names table.
uint32_t textureOf(OpenGLLumora& g, int32_t id, const uint32_t* names, int32_t nameCount) {
    if (names) return (id >= 0 && id < nameCount) ? names[id] : 0;
    const SpriteRecord* record = spriteRecordOf(g, id);
    if (!record) return 0;
    return g.useMipmapped ? record->texMip : record->tex;
}

void bindTexture(uint32_t texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

} // namespace

uint32_t glCapabilityOf(int32_t capability) { return inTable(capability) ? CAPABILITY_GL[capability] : 0; }

bool enableCapability(int32_t capability) {
    if (!inTable(capability)) return false;
    if (renderStateCache.state[capability] != 1) {
        glEnable(CAPABILITY_GL[capability]);
        renderStateCache.state[capability] = 1;
    }
    return true;
}

bool disableCapability(int32_t capability) {
    if (!inTable(capability)) return false;
    if (renderStateCache.state[capability] != 0) {
        glDisable(CAPABILITY_GL[capability]);
        renderStateCache.state[capability] = 0;
    }
    return true;
}

void invalidateRenderStateCache() { std::memset(&renderStateCache, 0x7F, sizeof renderStateCache); }

bool setColourCached(ColourCache& cache, float r, float g, float b, float a) {
    if (cache.r == r && cache.g == g && cache.b == b && cache.a == a) return false;
    cache = {r, g, b, a};
    glColor4f(r, g, b, a);
    return true;
}

bool setColour2D(float r, float g, float b, float a) { return setColourCached(colourCache2D, r, g, b, a); }

void invalidateColourCache(ColourCache& cache) { cache = ColourCache{}; }

void resetRenderState(OpenGLLumora& g) {
    setViewport(g, 0, 0, 0, 0, 1.0f);
    invalidateRenderStateCache();
    disableCapability(CAP_DEPTH_TEST);
    disableCapability(CAP_CULL_FACE);
    glFrontFace(GL_CCW);
    setColour2D(1.0f, 1.0f, 1.0f, 1.0f);
    disableCapability(CAP_FOG);
    disableCapability(CAP_LINE_SMOOTH);
    disableCapability(CAP_POINT_SMOOTH);
    disableCapability(CAP_STENCIL_TEST);
    disableCapability(CAP_NORMALIZE);
    disableCapability(CAP_LIGHTING);
    glShadeModel(GL_FLAT);
    disableCapability(CAP_COLOUR_MATERIAL);
    disableCapability(CAP_DITHER);
    disableCapability(CAP_POLYGON_SMOOTH);
    disableCapability(CAP_POLYGON_OFFSET_POINT);
    disableCapability(CAP_AUTO_NORMAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
    g.smoothing = 1;
    bindSpriteTexture(g, -1, -1, 0);
    disableCapability(CAP_ALPHA_TEST);
    g.alphaTestRef = 1.0f;
    enableCapability(CAP_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    g.drawAlpha = 1.0f;
    setColour2D(1.0f, 1.0f, 1.0f, g.drawAlpha);
}

void bindSpriteTexture(OpenGLLumora& g, int32_t id, int32_t id2, uint8_t mipmapped, const uint32_t* names,
                       int32_t nameCount) {
    boundSpriteId = id;
    g.boundSprite = id;
    g.boundSprite2 = id2;
    g.useMipmapped = mipmapped != 0;
    const auto activeTexture = glExtensions.glActiveTextureARB;
    if (!activeTexture) {
        if (id < 0) {
            glDisable(GL_TEXTURE_2D);
            enableCapability(CAP_COLOUR_MATERIAL);
        } else {
            bindTexture(textureOf(g, id, names, nameCount));
        }
        return;
    }
    activeTexture(GL_TEXTURE1_ARB);
    if (id >= 0 && id2 >= 0)
        bindTexture(textureOf(g, id, names, nameCount));
    else
        glDisable(GL_TEXTURE_2D);
    activeTexture(GL_TEXTURE0_ARB);
    if (id < 0) {
        glDisable(GL_TEXTURE_2D);
        return;
    }
    bindTexture(textureOf(g, id2 >= 0 ? id2 : id, names, nameCount));
}

void setAlphaTest(OpenGLLumora& g, float reference) {
    if (reference < 1.0f) {
        enableCapability(CAP_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, reference);
        g.alphaTestRef = reference;
    } else {
        disableCapability(CAP_ALPHA_TEST);
        g.alphaTestRef = 1.0f;
    }
}

void setSmoothing(OpenGLLumora& g, uint8_t flag) { g.smoothing = flag; }

void applyTextureFilter(const OpenGLLumora& g) {
    const GLint filter = g.smoothing ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

} // namespace tdl
