// The render-state cache: the one process-wide record of what GL was last told for each
// capability, so no redundant enable or disable reaches GL; the shared colour cache; the 2D
// defaults; texture binding by sprite id, the alpha test and the texture filter.
#pragma once

#include "graphics/graphics_globals.h"

#include <cstdint>

#include "graphics/graphics_object.h"

namespace tdl {

enum RenderCapability : int32_t {
    CAP_BLEND,
    CAP_ALPHA_TEST,
    CAP_COLOUR_MATERIAL,
    CAP_CULL_FACE,
    CAP_LIGHTING,
    CAP_STENCIL_TEST,
    CAP_DEPTH_TEST,
    CAP_FOG,
    CAP_DITHER,
    CAP_LINE_SMOOTH,
    CAP_POINT_SMOOTH,
    CAP_NORMALIZE,
    CAP_POLYGON_SMOOTH,
    CAP_POLYGON_OFFSET_POINT,
    CAP_AUTO_NORMAL,
    CAP_TEXTURE_GEN_S,
    CAP_TEXTURE_GEN_T,
    RENDER_CAPABILITY_COUNT
};

// Entry values: 0 disabled, 1 enabled, RENDER_STATE_UNKNOWN (every byte 0x7F) not known.
inline constexpr int32_t RENDER_STATE_UNKNOWN = 0x7F7F7F7F;

struct RenderStateCache {
    int32_t state[RENDER_CAPABILITY_COUNT];  // one entry per capability, in enum order
};

// The GL capability of a cache entry (GL_BLEND, ...); 0 outside the table.
uint32_t glCapabilityOf(int32_t capability);
// Enable/disable through the cache: GL is called only when the entry differs. Capabilities
// outside the table are refused (false, nothing sent).
bool enableCapability(int32_t capability);
bool disableCapability(int32_t capability);
// Every entry back to unknown.
void invalidateRenderStateCache();

// The GL current colour as last sent through the cache. Every module that sets the GL
// colour should go through one instance so the cache never disagrees with GL; components
// start at -1 so the first request always reaches GL.
struct ColourCache {
    float r = -1.0f, g = -1.0f, b = -1.0f, a = -1.0f;
};
// Sends glColor4f unless all four components equal the cache (exact compare; NaN never
// matches). True when GL was called.
bool setColourCached(ColourCache& cache, float r, float g, float b, float a);
// The colour through the shared 2D cache.
bool setColour2D(float r, float g, float b, float a);
// Forgets the cached colour (after code outside the cache changed the GL colour).
void invalidateColourCache(ColourCache& cache);

// The 2D defaults: whole-screen viewport, every capability known and off except blending,
// flat shading, texturing off, alpha test off, white at drawAlpha 1.
void resetRenderState(OpenGLLumora& g);

// Makes sprite textures current: id -1 turns texturing off; with multitexture the first of
// two ids goes to unit 1 and the second to unit 0. `names`, when given, holds `nameCount`
// GL texture names indexed by id. Ids outside the tables bind no texture (name 0).
void bindSpriteTexture(OpenGLLumora& g, int32_t id, int32_t id2, uint8_t mipmapped, const uint32_t* names = nullptr,
                       int32_t nameCount = 0);

// Reference below 1 turns the alpha test on with GL_GREATER; 1 or more (or NaN) turns it off.
void setAlphaTest(OpenGLLumora& g, float reference);
void setSmoothing(OpenGLLumora& g, uint8_t flag);
// Linear or nearest filtering of the bound 2D texture by `smoothing`.
void applyTextureFilter(const OpenGLLumora& g);

} // namespace tdl
