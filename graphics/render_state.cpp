// Render-state cache, colour cache, texture and client-array records, 2D defaults and
// texture binding (see render_state.h).
#include "graphics/render_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "graphics/display_window.h"
#include "graphics/orientation.h"

namespace tdl {

// Every entry unknown, so the first request of each capability reaches GL.
constinit RenderStateCache renderStateCache = [] {
    // Every entry starts as RENDER_STATE_UNKNOWN, which never equals 0 or 1, so the first enable
    // or disable of each capability is sent to GL.
    RenderStateCache cache{};
    for (int32_t& entry : cache.state)
        entry = RENDER_STATE_UNKNOWN;
    return cache;
}();
// The single colour record shared by the 2D and 3D code; it starts at -1 in each component, so the
// first real colour always differs from it.
ColourCache colourCache2D;
RasterState rasterStateCache;
DrawStateCache drawStateCache;
// Sprite id last made current by bindSpriteTextures; -1 means none.
int32_t boundSpriteId = -1;

namespace {

// Indexed by RenderCapability value, so the order here must match the enum exactly; a swap would
// enable one GL capability while recording another.
constexpr uint32_t CAPABILITY_GL[RENDER_CAPABILITY_COUNT] = {
    GL_BLEND,          GL_ALPHA_TEST,           GL_COLOR_MATERIAL, GL_CULL_FACE,
    GL_LIGHTING,       GL_STENCIL_TEST,         GL_DEPTH_TEST,     GL_FOG,
    GL_DITHER,         GL_LINE_SMOOTH,          GL_POINT_SMOOTH,   GL_NORMALIZE,
    GL_POLYGON_SMOOTH, GL_POLYGON_OFFSET_POINT, GL_AUTO_NORMAL,    GL_TEXTURE_GEN_S,
    GL_TEXTURE_GEN_T,
};

// Refuses negatives and RENDER_CAPABILITY_COUNT itself, so callers never index past the table.
bool inTable(int32_t capability) {
    return capability >= 0 && capability < RENDER_CAPABILITY_COUNT;
}

// The texture of sprite `id`, 0 for ids outside the sprite table or the names table.
uint32_t textureOf(OpenGLLumora& g, int32_t id, const uint32_t* names, int32_t nameCount) {
    // With a names table the id indexes it directly, and the sprite records are not consulted.
    if (names) return (id >= 0 && id < nameCount) ? names[id] : 0;
    const SpriteRecord* record = spriteRecordOf(g, id);
    if (!record) return 0;
    // Depends on g.useMipmapped, which bindSpriteTextures sets before it calls this.
    return g.useMipmapped ? record->texMip : record->tex;
}

// The record of the selected unit; null when the unit is not known or not recorded.
TextureUnitRecord* selectedUnit() {
    const int32_t unit = drawStateCache.activeUnit;
    // A null result means unknown or unrecorded unit: callers then always send to GL and record
    // nothing.
    return unit >= 0 && unit < RECORDED_TEXTURE_UNITS ? &drawStateCache.units[unit] : nullptr;
}

// The parameters of the texture bound on the selected unit, null when not known.
TextureParameters* boundParameters() {
    TextureUnitRecord* unit = selectedUnit();
    // Without a known binding there is no record to compare against, so wrap and filter calls go
    // straight to GL.
    return unit && unit->bindingKnown ? unit->parameters : nullptr;
}

void bindTexture(uint32_t texture, GLint wrap) {
    // Bind comes first because the wrap call acts on, and reads the record of, whatever texture is
    // now bound.
    bindTexture2D(texture);
    setTexturing(true);
    setTextureWrap(wrap);
}

void forgetClientArray(ClientArrayRecord& record) {
    record = ClientArrayRecord{};
}

void forgetDrawState() {
    // Units are reset as well as the map cleared, so no unit keeps a parameters pointer into the
    // cleared map.
    DrawStateCache& c = drawStateCache;
    c.activeUnit = -1;
    for (TextureUnitRecord& unit : c.units)
        unit = TextureUnitRecord{};
    forgetClientArray(c.vertexArray);
    forgetClientArray(c.texCoordArray);
    forgetClientArray(c.colourArray);
    c.textures.clear();
}

void setClientArray(ClientArrayRecord& record, GLenum array, bool on) {
    const int32_t want = on ? 1 : 0;
    // An unknown record (0x7F7F7F7F) matches neither 0 nor 1, so the first call always reaches GL.
    if (record.enabled == want) return;
    if (on)
        glEnableClientState(array);
    else
        glDisableClientState(array);
    record.enabled = want;
}

// True when the record already holds this pointer; otherwise records it.
bool samePointer(ClientArrayRecord& record, GLint size, GLenum type, GLsizei stride,
                 const void* pointer) {
    if (record.pointerKnown && record.size == size && record.type == type &&
        record.stride == stride && record.pointer == pointer)
        return true;
    // A mismatch is recorded before returning false, so the caller must send the pointer to GL
    // whenever this returns false.
    record.pointerKnown = true;
    record.size = size;
    record.type = type;
    record.stride = stride;
    record.pointer = pointer;
    return false;
}

void bindSpriteTextures(OpenGLLumora& g, int32_t id, int32_t id2, uint8_t mipmapped,
                        const uint32_t* names, int32_t nameCount, GLint wrap) {
    // Both the global and the graphics object are updated before any binding, even when the
    // binding later picks texture 0.
    boundSpriteId = id;
    g.boundSprite = id;
    g.boundSprite2 = id2;
    // Must come before the textureOf calls below, which choose between tex and texMip by it.
    g.useMipmapped = mipmapped != 0;
    if (!glExtensions.glActiveTextureARB) {
        selectTextureUnit(0);
        if (id < 0) {
            setTexturing(false);
            enableCapability(CAP_COLOUR_MATERIAL);
        } else {
            bindTexture(textureOf(g, id, names, nameCount), wrap);
        }
        return;
    }
    // Example: id 3 and id2 5 bind sprite 3's texture on unit 1 and sprite 5's on unit 0; with id2
    // -1, unit 1 is turned off and unit 0 gets sprite 3.
    if (id >= 0 && id2 >= 0) {
        selectTextureUnit(1);
        bindTexture(textureOf(g, id, names, nameCount), wrap);
    } else {
        setTexturingOnUnit(1, false);
    }
    // Unit 0 is selected last on every path, leaving it active as each command must.
    selectTextureUnit(0);
    if (id < 0) {
        setTexturing(false);
        return;
    }
    bindTexture(textureOf(g, id2 >= 0 ? id2 : id, names, nameCount), wrap);
}

} // namespace

uint32_t glCapabilityOf(int32_t capability) {
    return inTable(capability) ? CAPABILITY_GL[capability] : 0;
}

bool enableCapability(int32_t capability) {
    if (!inTable(capability)) return false;
    // Returns true even when nothing is sent; false only means the capability is outside the
    // table.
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

void invalidateRenderStateCache() {
    // Writing 0x7F into every byte makes each int32 entry 0x7F7F7F7F, exactly
    // RENDER_STATE_UNKNOWN, because the struct holds only that array.
    std::memset(&renderStateCache, 0x7F, sizeof renderStateCache);
    invalidateColourCache(colourCache2D);
    rasterStateCache = RasterState{};
    forgetDrawState();
}

bool setColourCached(ColourCache& cache, float r, float g, float b, float a) {
    // Exact float compare: a colour computed slightly differently, such as 0.5000001 against 0.5,
    // is sent again.
    if (cache.r == r && cache.g == g && cache.b == b && cache.a == a) return false;
    cache = {r, g, b, a};
    glColor4f(r, g, b, a);
    return true;
}

bool setColour2D(float r, float g, float b, float a) {
    return setColourCached(colourCache2D, r, g, b, a);
}

void sendColour2D(float r, float g, float b, float a) {
    // Recording the colour lets a later setColour2D with the same values skip the call.
    colourCache2D = {r, g, b, a};
    glColor4f(r, g, b, a);
}

void invalidateColourCache(ColourCache& cache) {
    cache = ColourCache{};
}

// Example: 0x0080FF gives r = 255/255 = 1.0, g = 128/255 ≈ 0.502, b = 0, with the low byte as red.
void colourWordComponents(int32_t colour, float alpha, float out[4]) {
    const uint32_t c = static_cast<uint32_t>(colour);
    out[0] = static_cast<float>(c & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[3] = alpha;
}

bool setColourWord(int32_t colour, float alpha) {
    float c[4];
    colourWordComponents(colour, alpha, c);
    return setColour2D(c[0], c[1], c[2], c[3]);
}

void applyRasterState(const RasterState& wanted) {
    RasterState& r = rasterStateCache;
    // A wanted field left unknown is skipped; a known wanted field against an unknown record
    // always differs, so it is sent.
    const auto changes = [](GLint want, GLint recorded) {
        return want != RASTER_STATE_UNKNOWN && want != recorded;
    };
    // The two factors go in one call, and only as a known pair.
    if (wanted.blendSource != RASTER_STATE_UNKNOWN &&
        wanted.blendDestination != RASTER_STATE_UNKNOWN &&
        (wanted.blendSource != r.blendSource || wanted.blendDestination != r.blendDestination)) {
        glBlendFunc(static_cast<GLenum>(wanted.blendSource),
                    static_cast<GLenum>(wanted.blendDestination));
        r.blendSource = wanted.blendSource;
        r.blendDestination = wanted.blendDestination;
    }
    if (changes(wanted.depthFunction, r.depthFunction)) {
        glDepthFunc(static_cast<GLenum>(wanted.depthFunction));
        r.depthFunction = wanted.depthFunction;
    }
    if (changes(wanted.depthMask, r.depthMask)) {
        glDepthMask(wanted.depthMask != 0 ? GL_TRUE : GL_FALSE);
        r.depthMask = wanted.depthMask;
    }
}

void sendRasterState(const RasterState& wanted) {
    RasterState& r = rasterStateCache;
    const auto forget = [](GLint want, GLint& recorded) {
        // Only the fields the caller gives are forgotten; the others keep their records and are
        // not sent.
        if (want != RASTER_STATE_UNKNOWN) recorded = RASTER_STATE_UNKNOWN;
    };
    forget(wanted.blendSource, r.blendSource);
    forget(wanted.blendDestination, r.blendDestination);
    forget(wanted.depthFunction, r.depthFunction);
    forget(wanted.depthMask, r.depthMask);
    applyRasterState(wanted);
}

void setBlendFunction(GLenum source, GLenum destination) {
    // Default fields are unknown, so applyRasterState considers only the blend pair here.
    RasterState wanted;
    wanted.blendSource = static_cast<GLint>(source);
    wanted.blendDestination = static_cast<GLint>(destination);
    applyRasterState(wanted);
}

void setDepthFunction(GLenum function) {
    RasterState wanted;
    wanted.depthFunction = static_cast<GLint>(function);
    applyRasterState(wanted);
}

void setDepthMask(bool write) {
    RasterState wanted;
    wanted.depthMask = write ? 1 : 0;
    applyRasterState(wanted);
}

void selectTextureUnit(int32_t unit) {
    const auto activeTexture = glExtensions.glActiveTextureARB;
    if (!activeTexture) {
        // Whatever unit was asked for, the record becomes 0, so later per-unit records go to unit
        // 0.
        drawStateCache.activeUnit = 0; // the one unit there is
        return;
    }
    // An unknown activeUnit (-1) never matches, so the first selection after invalidation is
    // always sent.
    if (drawStateCache.activeUnit == unit) return;
    activeTexture(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    drawStateCache.activeUnit = unit;
}

void setTexturing(bool on) {
    TextureUnitRecord* unit = selectedUnit();
    const int32_t want = on ? 1 : 0;
    // With no record for the selected unit, the enable or disable is sent every time.
    if (unit && unit->texturing == want) return;
    if (on)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
    if (unit) unit->texturing = want;
}

void setTexturingOnUnit(int32_t unit, bool on) {
    // A unit already known to be in that state is not selected at all: selecting a unit is
    // itself a state change that makes the driver flush what it has gathered.
    if (unit >= 0 && unit < RECORDED_TEXTURE_UNITS &&
        drawStateCache.units[unit].texturing == (on ? 1 : 0))
        return;
    // Reached also for units beyond RECORDED_TEXTURE_UNITS, which are selected and sent without
    // any record.
    selectTextureUnit(unit);
    setTexturing(on);
}

void setTextureEnvModeOnUnit(int32_t unit, GLint mode) {
    const bool recorded = unit >= 0 && unit < RECORDED_TEXTURE_UNITS;
    if (recorded && drawStateCache.units[unit].envMode == mode) return;
    selectTextureUnit(unit);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
    // Without the multitexture entry point the one unit there is took it.
    if (!glExtensions.glActiveTextureARB) unit = 0;
    if (unit >= 0 && unit < RECORDED_TEXTURE_UNITS) drawStateCache.units[unit].envMode = mode;
}

void bindTexture2D(uint32_t texture) {
    TextureUnitRecord* unit = selectedUnit();
    // Rebinding the same name is skipped only while the binding is known.
    if (unit && unit->bindingKnown && unit->texture == texture) return;
    glBindTexture(GL_TEXTURE_2D, texture);
    if (!unit) return;
    unit->bindingKnown = true;
    unit->texture = texture;
    // operator[] creates an all-zero record for a name not seen before, so its first wrap and
    // filter requests reach GL; element pointers in an unordered_map stay valid as it grows.
    unit->parameters = &drawStateCache.textures[texture];
}

void setTextureWrap(GLint wrap) {
    TextureParameters* p = boundParameters();
    // Both s and t must already hold the wrap; a texture with only one of them matching gets both
    // calls.
    if (p && p->wrapS == wrap && p->wrapT == wrap) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (p) p->wrapS = p->wrapT = wrap;
}

void setTextureFilters(GLint magFilter, GLint minFilter) {
    TextureParameters* p = boundParameters();
    if (p && p->magFilter == magFilter && p->minFilter == minFilter) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    if (p) {
        p->magFilter = magFilter;
        p->minFilter = minFilter;
    }
}

// Skips GL entirely for an empty count or null array.
void deleteTextures(GLsizei count, const uint32_t* names) {
    if (count <= 0 || names == nullptr) return;
    glDeleteTextures(count, names);
    DrawStateCache& c = drawStateCache;
    for (GLsizei i = 0; i < count; ++i) {
        const uint32_t name = names[i];
        // Name 0 is the default texture, which GL does not delete, so its record is kept.
        if (name == 0) continue;
        for (TextureUnitRecord& unit : c.units)
            if (unit.bindingKnown && unit.texture == name) {
                unit.texture = 0;
                // GL leaves texture 0 bound where a deleted name was, so the unit is pointed at
                // texture 0's record before the deleted name's entry is erased.
                unit.parameters = &c.textures[0];
            }
        c.textures.erase(name);
    }
}

void useVertexArray(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    setClientArray(drawStateCache.vertexArray, GL_VERTEX_ARRAY, true);
    if (!samePointer(drawStateCache.vertexArray, size, type, stride, pointer))
        glVertexPointer(size, type, stride, pointer);
}

void useTexCoordArray(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    setClientArray(drawStateCache.texCoordArray, GL_TEXTURE_COORD_ARRAY, true);
    if (!samePointer(drawStateCache.texCoordArray, size, type, stride, pointer))
        glTexCoordPointer(size, type, stride, pointer);
}

void useColourArray(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    setClientArray(drawStateCache.colourArray, GL_COLOR_ARRAY, true);
    if (!samePointer(drawStateCache.colourArray, size, type, stride, pointer))
        glColorPointer(size, type, stride, pointer);
}

void disableTexCoordArray() {
    setClientArray(drawStateCache.texCoordArray, GL_TEXTURE_COORD_ARRAY, false);
}

void disableColourArray() {
    setClientArray(drawStateCache.colourArray, GL_COLOR_ARRAY, false);
}

void disableClientArrays() {
    // The vertex array is turned off too, leaving all three off as every command must.
    setClientArray(drawStateCache.vertexArray, GL_VERTEX_ARRAY, false);
    disableTexCoordArray();
    disableColourArray();
}

void resetRenderState(OpenGLLumora& g) {
    setViewport(g, 0, 0, 0, 0, 1.0f);
    // Invalidation comes first so that each disable below reaches GL even if the record already
    // said off, as on a new context.
    invalidateRenderStateCache();
    disableCapability(CAP_DEPTH_TEST);
    disableCapability(CAP_CULL_FACE);
    // Front face, shade model and hints are not recorded by the cache, so they are sent directly
    // on every reset.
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
    // Id -1 turns texturing off on unit 0 (and on unit 1 with multitexture) and leaves unit 0
    // selected.
    bindSpriteTexture(g, -1, -1, 0);
    disableCapability(CAP_ALPHA_TEST);
    g.alphaTestRef = 1.0f;
    enableCapability(CAP_BLEND);
    // The blend pair is set through applyRasterState, which always sends it here because
    // invalidation made its record unknown.
    setBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    g.drawAlpha = 1.0f;
    // White at alpha 1 is already recorded from the first setColour2D above, so this call sends
    // nothing while drawAlpha is 1.
    setColour2D(1.0f, 1.0f, 1.0f, g.drawAlpha);
}

void bindSpriteTexture(OpenGLLumora& g, int32_t id, int32_t id2, uint8_t mipmapped,
                       const uint32_t* names, int32_t nameCount) {
    // Ordinary bindings repeat the texture; the quad variant below clamps to the edge.
    bindSpriteTextures(g, id, id2, mipmapped, names, nameCount, GL_REPEAT);
}

void bindSpriteTextureForQuad(OpenGLLumora& g, int32_t id) {
    bindSpriteTextures(g, id, -1, 0, nullptr, 0, GL_CLAMP_TO_EDGE);
}

void setAlphaTest(OpenGLLumora& g, float reference) {
    if (reference < 1.0f) {
        enableCapability(CAP_ALPHA_TEST);
        // The alpha function is sent on every call with a reference below 1; only the enable goes
        // through the cache.
        glAlphaFunc(GL_GREATER, reference);
        g.alphaTestRef = reference;
    } else {
        disableCapability(CAP_ALPHA_TEST);
        g.alphaTestRef = 1.0f;
    }
}

void setSmoothing(OpenGLLumora& g, uint8_t flag) {
    g.smoothing = flag;
}

void applyTextureFilter(const OpenGLLumora& g) {
    // Any nonzero smoothing gives GL_LINEAR for both magnification and minification; zero gives
    // GL_NEAREST.
    const GLint filter = g.smoothing ? GL_LINEAR : GL_NEAREST;
    setTextureFilters(filter, filter);
}

} // namespace tdl
