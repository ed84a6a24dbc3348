// The render-state cache: the one process-wide record of what GL was last told for each
// capability, texture unit, texture binding, texture parameter, client array and the current
// colour, so that only changes reach GL; the 2D defaults; texture binding by sprite id, the
// alpha test and the texture filter.
//
// Who owns the GL state. The cache sends a change only when its record differs, so the
// record must stay true. Engine code therefore changes the recorded state only through the
// functions below, and tells the cache what GL changes by itself: texture names are deleted
// through deleteTextures (GL unbinds a deleted name everywhere and hands the name out again),
// and a new context starts with resetRenderState.
//
// Game code may make its own GL calls between two engine commands. No command keeps drawing
// back to send later: when a command returns, everything it drew has been issued to GL, so
// the game's calls take effect in order between the commands' pictures. Commands leave the
// vertex, texture-coordinate and colour arrays disabled, unit 0 active and the colour at
// (1, 1, 1, drawAlpha). State the cache does not record (matrices, the viewport, the game's
// own textures) is the game's to change. When the game changes recorded state (a capability
// in the table below, GL_TEXTURE_2D, the active unit, a binding, an engine texture's wrap or
// filter, a client array, the current colour, the blend function, the depth function and
// mask, the texture environment mode of units 0 and 1), it either puts it back before the next
// engine command or calls invalidateRenderStateCache(), after which the next command sends all it
// needs. The current colour is read, never forced, by sprite and text draws, so a game's glColor
// still tints the sprites drawn after it; rectangles, lines and coloured polygons send their own
// colour with their vertices.
#pragma once

#include "graphics/graphics_globals.h"

#include <GL/gl.h>

#include <cstdint>
#include <unordered_map>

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
    int32_t state[RENDER_CAPABILITY_COUNT]; // one entry per capability, in enum order
};

// The GL capability of a cache entry (GL_BLEND, ...); 0 outside the table.
uint32_t glCapabilityOf(int32_t capability);
// Enable/disable through the cache: GL is called only when the entry differs. Capabilities
// outside the table are refused (false, nothing sent).
bool enableCapability(int32_t capability);
bool disableCapability(int32_t capability);
// Everything back to unknown: capabilities, the colour, the blend and depth state, texture
// units, bindings, texture parameters and client arrays. The next request of each reaches GL.
void invalidateRenderStateCache();

// The GL current colour as last sent through the cache. The 2D and the 3D code both set the
// colour through the one instance colourCache2D (two copies would each go stale behind the
// other); components start at -1 so the first request always reaches GL.
struct ColourCache {
    float r = -1.0f, g = -1.0f, b = -1.0f, a = -1.0f;
};
// Sends glColor4f unless all four components equal the cache (exact compare; NaN never
// matches). True when GL was called.
bool setColourCached(ColourCache& cache, float r, float g, float b, float a);
// The colour through the shared 2D cache.
bool setColour2D(float r, float g, float b, float a);
// Sends the colour whatever the cache holds, and records it: for draws that carry their
// colour with their vertices (it may come between glBegin and glEnd).
void sendColour2D(float r, float g, float b, float a);
// Forgets the cached colour (after code outside the cache changed the GL colour).
void invalidateColourCache(ColourCache& cache);
// The GL components of a 0xBBGGRR colour word (each byte / 255) with the given alpha.
void colourWordComponents(int32_t colour, float alpha, float out[4]);
// A colour word with the given alpha through the shared cache.
bool setColourWord(int32_t colour, float alpha);

// ---- Blend function, depth function and depth mask ----

// Fixed-function state that is set rather than enabled, as last sent; a field holding
// RASTER_STATE_UNKNOWN is not known (GL_ZERO is 0, so 0 cannot mean unknown).
inline constexpr GLint RASTER_STATE_UNKNOWN = -1;
struct RasterState {
    GLint blendSource = RASTER_STATE_UNKNOWN;      // glBlendFunc source factor
    GLint blendDestination = RASTER_STATE_UNKNOWN; // glBlendFunc destination factor
    GLint depthFunction = RASTER_STATE_UNKNOWN;    // glDepthFunc
    GLint depthMask = RASTER_STATE_UNKNOWN;        // glDepthMask: 0 or 1
};

// Sends the fields of `wanted` that differ from the record, field by field (the blend
// factors as one pair, sent only when both are given); fields given as RASTER_STATE_UNKNOWN
// are left as they are. The record then holds what was sent.
void applyRasterState(const RasterState& wanted);
// The same, but each given field is sent whatever the record holds: for resets that must
// undo a game's own GL calls, which the record cannot see.
void sendRasterState(const RasterState& wanted);
void setBlendFunction(GLenum source, GLenum destination);
void setDepthFunction(GLenum function);
void setDepthMask(bool write);

// ---- Texture units, bindings and parameters; client arrays ----

// Units whose enable and binding are recorded; the engine draws with units 0 and 1. Requests
// for other units pass straight to GL.
inline constexpr int32_t RECORDED_TEXTURE_UNITS = 2;

// Wrap and filter of one texture object as last sent; 0 = not known.
struct TextureParameters {
    GLint wrapS = 0, wrapT = 0;
    GLint magFilter = 0, minFilter = 0;
};

struct TextureUnitRecord {
    int32_t texturing = RENDER_STATE_UNKNOWN; // GL_TEXTURE_2D on this unit: 0, 1 or unknown
    bool bindingKnown = false;
    uint32_t texture = 0;                    // name bound to GL_TEXTURE_2D, while bindingKnown
    TextureParameters* parameters = nullptr; // that texture's record, while bindingKnown
    GLint envMode = 0;                       // GL_TEXTURE_ENV_MODE as last sent; 0 = not known
};

// One client array: its enable and the pointer last given to GL.
struct ClientArrayRecord {
    int32_t enabled = RENDER_STATE_UNKNOWN;
    bool pointerKnown = false;
    GLint size = 0;
    GLenum type = 0;
    GLsizei stride = 0;
    const void* pointer = nullptr;
};

struct DrawStateCache {
    int32_t activeUnit = -1; // texture unit selected for texture calls; -1 = not known
    TextureUnitRecord units[RECORDED_TEXTURE_UNITS];
    ClientArrayRecord vertexArray, texCoordArray, colourArray; // texture coordinates of unit 0
    std::unordered_map<uint32_t, TextureParameters> textures;  // by texture name
};

// Selects texture unit n (0 = GL_TEXTURE0) for the calls below; without the multitexture
// entry point there is only unit 0 and nothing is sent.
void selectTextureUnit(int32_t unit);
// GL_TEXTURE_2D on or off on the selected unit.
void setTexturing(bool on);
// The same on unit n, which is selected only when its record differs (it then stays selected).
void setTexturingOnUnit(int32_t unit, bool on);
// GL_TEXTURE_ENV_MODE of unit n, which is selected only when its record differs (it then
// stays selected).
void setTextureEnvModeOnUnit(int32_t unit, GLint mode);
// Binds a 2D texture on the selected unit.
void bindTexture2D(uint32_t texture);
// Wrap in s and t, and the magnification and minification filters, of the bound texture.
void setTextureWrap(GLint wrap);
void setTextureFilters(GLint magFilter, GLint minFilter);
// glDeleteTextures, and the cache forgets the names: their records go, and a unit that had
// one bound holds texture 0, as GL leaves it. Names of 0 are skipped, as GL skips them.
void deleteTextures(GLsizei count, const uint32_t* names);

// Client arrays of the engine's own vertex buffers: enabled with their pointers.
void useVertexArray(GLint size, GLenum type, GLsizei stride, const void* pointer);
void useTexCoordArray(GLint size, GLenum type, GLsizei stride, const void* pointer);
void useColourArray(GLint size, GLenum type, GLsizei stride, const void* pointer);
void disableTexCoordArray();
void disableColourArray();
// All three disabled, as every command leaves them.
void disableClientArrays();

// The 2D defaults: whole-screen viewport, every capability known and off except blending,
// flat shading, texturing off, alpha test off, white at drawAlpha 1.
void resetRenderState(OpenGLLumora& g);

// Makes sprite textures current: id -1 turns texturing off; with multitexture the first of
// two ids goes to unit 1 and the second to unit 0. `names`, when given, holds `nameCount`
// GL texture names indexed by id. Ids outside the tables bind no texture (name 0).
void bindSpriteTexture(OpenGLLumora& g, int32_t id, int32_t id2, uint8_t mipmapped,
                       const uint32_t* names = nullptr, int32_t nameCount = 0);

// bindSpriteTexture (id, -1, 0) for a quad draw: the wrap of the sprite's texture is set to
// clamp-to-edge at once, where a binding sets GL_REPEAT and the quad drawer then clamps.
void bindSpriteTextureForQuad(OpenGLLumora& g, int32_t id);

// Reference below 1 turns the alpha test on with GL_GREATER; 1 or more (or NaN) turns it off.
void setAlphaTest(OpenGLLumora& g, float reference);
void setSmoothing(OpenGLLumora& g, uint8_t flag);
// Linear or nearest filtering of the bound 2D texture by `smoothing`.
void applyTextureFilter(const OpenGLLumora& g);

} // namespace tdl
