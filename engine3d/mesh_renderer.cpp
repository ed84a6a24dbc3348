// The mesh renderer and the cel-shading ramp (see mesh_renderer.h). Vertex arrays point into
// MeshVertex records with the record size as stride: into a buffer object when the driver
// has them (offsets), else into the records themselves (addresses, with no buffer bound).
#include "engine3d/mesh_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine3d/lumora3d.h"
#include "engine3d/scene_state.h"
#include "engine3d/stencil_shadows.h"
#include "engine3d/transform_stack.h"
#include "graphics/gl_extensions.h"
#include "graphics/render_state.h"
#include "mesh/mesh_normals.h"
#include "mesh/triangle_lists.h"
#include "runtime/numeric_helpers.h"

namespace tdl {

// The cel-shading ramp bytes shared by every surface: filled by setCelRamp, or from
// DEFAULT_CEL_RAMP when the first ramp texture is built while it is empty, and freed by
// initCelRamp.
GrowArray<uint8_t> celRamp{128, 512};

namespace {

// Stride of every vertex array: all arrays step one whole MeshVertex, so position, normal, texture
// coordinates and colours interleave in one record.
constexpr GLsizei RECORD = sizeof(MeshVertex);
constexpr float OUTLINE_FACTOR = 0.003f;
constexpr float OUTLINE_MINIMUM = 1e-7f;
// The ramp texture's width is a power of two between these bounds.
constexpr uint32_t CEL_MIN_COLUMNS = 64;
constexpr uint32_t CEL_MAX_COLUMNS = 512;

// A stored x, y, z triple as a point.
Vec3 pointOf(const float p[3]) {
    return {p[0], p[1], p[2]};
}

// Reads only the 3x3 block of a column-major matrix (element m[4c + r]); translation does not
// matter. Identity means no rotation or scale, so no column lengths are needed.
bool upperLeftIsIdentity(const float m[16]) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (m[4 * c + r] != (r == c ? 1.0f : 0.0f)) return false;
    return true;
}

// The scale the transform applies along axis c; a uniform scale by 2 gives 2 for every column.
float columnLength(const float m[16], int c) {
    return std::sqrt(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] +
                     m[4 * c + 2] * m[4 * c + 2]);
}

struct FrameChoice {
    uint32_t drawn = 0, partner = 0;
    float weight = 0; // share of the drawn frame over the partner; 0 = the drawn frame alone
};

// Needs count > 0, which drawMesh ensures. With count 5, frame 7 gives 4 and frame -3 gives 0.
uint32_t clampFrame(int64_t frame, uint32_t count) {
    if (frame < 0) return 0;
    return frame >= count ? count - 1 : static_cast<uint32_t>(frame);
}

// Without animate, b is drawn, a is its partner and x is the weight as given. With animate, x
// outside 0..1 is wrapped by fabs(fmod). For a=2, b=6, x=0.3: w=3.2, truncToInt32 gives k=3 and
// fraction 0.2, so frame 3 is drawn with weight 0.8 over partner 4. For a=6, b=2: w=4.8, so frame
// 5 is drawn with weight 0.8 over partner 4. Both match position w.
FrameChoice chooseFrames(uint32_t count, int32_t a, int32_t b, float x, bool animate) {
    int64_t drawn = b, partner = a;
    float weight = x;
    if (animate) {
        if (x > 1.0f || x < 0.0f) x = std::fabs(std::fmod(x, 1.0f));
        const float w = static_cast<float>(a) + static_cast<float>(int64_t{b} - a) * x;
        const int64_t k = truncToInt32(w);
        const float fraction = w - static_cast<float>(k);
        if (a < b) {
            drawn = k, partner = k + 1, weight = 1.0f - fraction;
        } else if (b < a) {
            drawn = k + 1, partner = k, weight = fraction;
        } else {
            drawn = a, partner = a, weight = 0.0f;
        }
    }
    // A blend that is no number (or infinite) would spread NaN through every position.
    if (!std::isfinite(weight)) weight = 0.0f;
    return {clampFrame(drawn, count), clampFrame(partner, count), weight};
}

// Bounding-sphere test: the frame's centre goes through the current transform and its radius grows
// by the largest column length. The frame is culled when the centre lies more than that radius
// behind any of the six planes.
bool outsideFrustum(Lumora3D& e, const MeshFrame& frame) {
    updateCurrentTransform(e);
    const float* m = e.levels[e.currentLevel].result;
    const Vec3 c = transformPoint(m, pointOf(frame.centre));
    float scale = 1.0f;
    if (!upperLeftIsIdentity(m))
        scale = std::max({columnLength(m, 0), columnLength(m, 1), columnLength(m, 2)});
    const float radius = frame.radius * scale;
    for (const FrustumPlane& p : e.frustumPlanes)
        if (p.a * c.x + p.b * c.y + p.c * c.z + p.d < -radius) return true;
    return false;
}

// With a names table the id indexes it; otherwise it indexes the graphics object's sprite table,
// taking the mip-mapped name when useMipmapped is set. Any id outside its table gives 0.
uint32_t textureName(const OpenGLLumora& g, int32_t id, const uint32_t* names, int32_t count) {
    if (names != nullptr) return id >= 0 && id < count ? names[id] : 0;
    if (id < 0 || id >= SPRITE_TABLE_SIZE || g.sprites == nullptr) return 0;
    return g.useMipmapped ? g.sprites[id].texMip : g.sprites[id].tex;
}

// Without the multitexture entry point there is only unit 0, and this does nothing.
void clientUnit(int32_t unit) {
    if (glExtensions.glClientActiveTextureARB)
        glExtensions.glClientActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
}

// base is an address into the records, or null when a buffer is bound, in which case base + offset
// is an offset into that buffer.
void texCoordArray(const char* base, size_t offset) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, RECORD, base + offset);
}

// The arrays were set outside the render-state cache (their pointers may be buffer offsets):
// all off, and the cache told that it no longer knows their pointers.
void endClientArrays() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    // Unit 1's array is only set through the multitexture entry point, so it is only switched off
    // through it; unit 0 is left as the active client unit.
    if (glExtensions.glClientActiveTextureARB) {
        clientUnit(1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    clientUnit(0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    for (ClientArrayRecord* r :
         {&drawStateCache.vertexArray, &drawStateCache.texCoordArray, &drawStateCache.colourArray})
        *r = ClientArrayRecord{0};
}

// While a buffer is bound, GL reads array pointers as offsets into it, so it is unbound before any
// later code passes real addresses.
void unbindArrayBuffer() {
    if (glExtensions.glBindBufferARB) glExtensions.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

// All three entry points are needed to make, fill and bind a buffer; otherwise the records are
// drawn from client memory.
bool haveBuffers() {
    return glExtensions.glBindBufferARB && glExtensions.glGenBuffersARB &&
           glExtensions.glBufferDataARB;
}

// Records each static buffer holds, by buffer name, as filled here: read on every plain draw
// instead of asking GL (a query per draw). A name GL hands out again for a new static buffer
// is filled here again and its entry replaced; names of other buffers are never looked up.
std::unordered_map<uint32_t, uint32_t> staticBufferRecords;

// The records the bound buffer holds by GL's own account (its size, which is 0 when filling
// it failed); without the query entry point the unbounded count.
uint32_t recordsHeld() {
    // UINT32_MAX makes the callers' min() keep the wanted count.
    if (!glExtensions.glGetBufferParameterivARB) return UINT32_MAX;
    GLint held = 0;
    glExtensions.glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &held);
    // A negative size counts as 0; bytes are divided by the record size, so a buffer of 3 records'
    // bytes gives 3.
    return static_cast<uint32_t>(std::max(held, 0)) / RECORD;
}

// Binds (making and filling when absent) one of the surface's buffers; the stream buffer is
// refilled every time. Returns how many records the bound buffer holds of the `count` wanted.
uint32_t bindVertexBuffer(uint32_t& name, bool isStatic, const MeshVertex* source, uint32_t count) {
    // The count is widened before multiplying, so the byte size is computed in the pointer-sized
    // type.
    const GLsizeiptrARB bytes = static_cast<GLsizeiptrARB>(count) * RECORD;
    // Name 0 means the surface has no such buffer yet: one is generated, bound and filled with
    // this call's records, and the static buffer's real size is stored.
    if (name == 0) {
        glExtensions.glGenBuffersARB(1, &name);
        glExtensions.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
        glExtensions.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, source,
                                     isStatic ? GL_STATIC_DRAW_ARB : GL_STREAM_DRAW_ARB);
        if (isStatic) staticBufferRecords[name] = recordsHeld();
        return count;
    }
    glExtensions.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    // The stream buffer is refilled with this call's records on every draw.
    if (!isStatic) {
        glExtensions.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, source, GL_STREAM_DRAW_ARB);
        return count;
    }
    // The static buffer is filled once; a frame 0 rebuilt since may hold more records.
    const auto filled = staticBufferRecords.find(name);
    // A known static buffer caps the count at the records it was filled with, with no GL query.
    if (filled != staticBufferRecords.end()) return std::min(count, filled->second);
    return std::min(count, recordsHeld());
}

// The draw buffer from the frames: interpolated or copied records with the texture offset,
// then the effect's per-vertex values.
void fillDrawBuffer(Lumora3D& e, MeshObjectX& surface, const MeshFrame& drawn,
                    const MeshFrame& partner, float weight, uint32_t n, const float light[3]) {
    // The caller keeps n within drawVertices and within each frame read. Only position, normal, u
    // and v are written on the blend path; the records' other fields keep what the draw buffer
    // held.
    MeshVertex* out = surface.drawVertices.data;
    const MeshVertex* d = drawn.triangleVertices.data;
    const MeshVertex* p = partner.triangleVertices.data;
    // The texture offset goes on in the same pass that fills the records.
    const float du = e.textureOffset[0], dv = e.textureOffset[1];
    const bool offset = du != 0.0f || dv != 0.0f;
    if (weight != 0.0f) {
        // from + (to - from) * weight runs from the partner (from) to the drawn frame (to): weight
        // 0.8 gives 0.2 partner plus 0.8 drawn.
        auto blend = [weight](float from, float to) { return from + (to - from) * weight; };
        for (uint32_t i = 0; i < n; ++i) {
            out[i].position = {blend(p[i].position.x, d[i].position.x),
                               blend(p[i].position.y, d[i].position.y),
                               blend(p[i].position.z, d[i].position.z)};
            out[i].normal = {blend(p[i].normal.x, d[i].normal.x),
                             blend(p[i].normal.y, d[i].normal.y),
                             blend(p[i].normal.z, d[i].normal.z)};
            out[i].u = offset ? d[i].u + du : d[i].u;
            out[i].v = offset ? d[i].v + dv : d[i].v;
        }
    } else if (offset) {
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = d[i];
            out[i].u += du;
            out[i].v += dv;
        }
    } else {
        std::copy(d, d + n, out);
    }
    // Per-vertex effect values go through the second texture unit's coordinates, so they need the
    // multitexture entry point; only bump (1) and cel (2) use them.
    const bool effectValues = e.effectOn != 0 && glExtensions.glMultiTexCoord2fARB != nullptr;
    if (effectValues && (e.effectKind == 1 || e.effectKind == 2)) {
        const Vec3 lightAt{light[0], light[1], light[2]};
        // Tangent and bitangent come from the partner when blending and from the drawn frame
        // otherwise.
        const MeshVertex* frameSource = weight != 0.0f ? p : d;
        for (uint32_t i = 0; i < n; ++i) {
            MeshVertex& v = out[i];
            const Vec3 pos = v.position, normal = v.normal;
            // The light was moved into object space by drawMesh, so this is the unit direction
            // from the vertex to the light in the same space as the positions.
            const Vec3 l =
                normalisedOrAsIs({lightAt.x - pos.x, lightAt.y - pos.y, lightAt.z - pos.z});
            if (e.effectKind == 1) {
                const Vec3 t = frameSource[i].tangent, b = frameSource[i].bitangent;
                // Dot products in -1..1 are mapped into 0..1 so they fit a colour;
                // setupBumpTextures feeds them as the primary colour into the DOT3 combine.
                v.bumpLight[0] = dot3(t, l) * 0.5f + 0.5f;
                v.bumpLight[1] = dot3(b, l) * 0.5f + 0.5f;
                v.bumpLight[2] = dot3(normal, l) * 0.5f + 0.5f;
            } else {
                // The bitangent's x and y are reused as ramp-texture coordinates, which
                // setupCelTextures points unit 1 at. y is the centre of the palette row: index 2
                // with 4 rows (scale 0.25) gives 0.625. x is the ramp column, kept within
                // 0.05..0.95 so sampling stays off the ramp's ends.
                const Vec3 dir =
                    normalisedOrAsIs({pos.x - normal.x, pos.y - normal.y, pos.z - normal.z});
                v.bitangent.y =
                    (static_cast<float>(v.paletteIndex) + 0.5f) * surface.celRampRowScale;
                v.bitangent.x = std::clamp(dot3(l, dir), 0.05f, 0.95f);
            }
        }
    }
}

// Unit 1 gets the second sprite only when both sprites are bound and multitexture exists. Both
// units read the same u, v. The colour array is used only for surfaces that have vertex colours.
void setupNoEffectTextures(const OpenGLLumora& g, const MeshObjectX& surface, const char* base,
                           const uint32_t* names, int32_t nameCount) {
    if (g.boundSprite >= 0) {
        if (g.boundSprite2 >= 0 && glExtensions.glClientActiveTextureARB) {
            selectTextureUnit(1);
            clientUnit(1);
            bindTexture2D(textureName(g, g.boundSprite2, names, nameCount));
            texCoordArray(base, offsetof(MeshVertex, u));
        }
        if (glExtensions.glClientActiveTextureARB) {
            selectTextureUnit(0);
            clientUnit(0);
        }
        bindTexture2D(textureName(g, g.boundSprite, names, nameCount));
        texCoordArray(base, offsetof(MeshVertex, u));
    }
    if (surface.hasVertexColours != 0) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, RECORD, base + offsetof(MeshVertex, rgba));
    }
}

// Unit 0 combines the per-vertex bumpLight colour with its texture by DOT3. Unit 1 then modulates
// that result with the texture bound to it. Both units read the records' u, v.
void setupBumpTextures(const char* base) {
    selectTextureUnit(1);
    clientUnit(1);
    setTextureEnvModeOnUnit(1, GL_MODULATE);
    texCoordArray(base, offsetof(MeshVertex, u));
    selectTextureUnit(0);
    clientUnit(0);
    setTextureEnvModeOnUnit(0, GL_COMBINE_ARB);
    glTexEnvf(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_DOT3_RGB_EXT);
    glTexEnvf(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PRIMARY_COLOR_ARB);
    glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvf(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
    glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    texCoordArray(base, offsetof(MeshVertex, u));
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, RECORD, base + offsetof(MeshVertex, bumpLight));
}

// Unit 1 samples the surface's ramp texture at the coordinates fillDrawBuffer stored in the
// bitangent; unit 0 gets the first sprite when one is bound.
void setupCelTextures(const OpenGLLumora& g, const MeshObjectX& surface, const char* base,
                      const uint32_t* names, int32_t nameCount) {
    selectTextureUnit(1);
    clientUnit(1);
    bindTexture2D(surface.celRampTexture);
    setTexturing(true);
    texCoordArray(base, offsetof(MeshVertex, bitangent));
    selectTextureUnit(0);
    clientUnit(0);
    if (g.boundSprite >= 0) {
        setTexturing(true);
        bindTexture2D(textureName(g, g.boundSprite, names, nameCount));
        texCoordArray(base, offsetof(MeshVertex, u));
    }
}

// The outline's offset in the surface's space: fovFactor * eye distance * 0.003, divided at
// each transform level by the squared mean column length of a scaled current transform. A
// negative result means no outline (a transform that scales to nothing).
float outlineOffset(Lumora3D& e, const MeshFrame& drawn, const float inverse[16]) {
    const Vec3 eye = transformPoint(inverse, pointOf(e.cameraEye));
    const Vec3 to{eye.x - drawn.centre[0], eye.y - drawn.centre[1], eye.z - drawn.centre[2]};
    const float squared = dot3(to, to);
    // Distances at or below NORMALISE_LIMIT count as 0, which gives offset 0; drawOutline then
    // raises it to OUTLINE_MINIMUM.
    const float distance = squared > NORMALISE_LIMIT ? std::sqrt(squared) : 0.0f;
    float offset = e.fovFactor * distance * OUTLINE_FACTOR;
    for (int32_t level = 0; level <= e.currentLevel; ++level) {
        updateCurrentTransform(e);
        const float* m = e.levels[e.currentLevel].result;
        if (upperLeftIsIdentity(m)) continue;
        // Example: fovFactor 1 and eye distance 10 give 0.03; a uniform scale of 2 makes mean 2
        // and divisor 4, so at level 0 the offset is 0.0075.
        const float mean = (columnLength(m, 0) + columnLength(m, 1) + columnLength(m, 2)) / 3.0f;
        const float divisor = mean * mean;
        // A divisor that is zero, negative, NaN or infinite gives -1, meaning no outline.
        if (!(divisor > 0.0f) || !std::isfinite(divisor)) return -1.0f;
        offset /= divisor;
    }
    return offset;
}

bool drawOutline(Lumora3D& e, MeshObjectX& surface, const MeshFrame& drawn, uint32_t n,
                 const float inverse[16]) {
    OpenGLLumora& g = *e.graphics;
    float offset = outlineOffset(e, drawn, inverse);
    // Also skipped when the offset is NaN (the negated <= catches it) or more than half the
    // frame's radius.
    if (offset < 0.0f || !(offset <= 0.5f * drawn.radius)) return false;
    offset = std::max(offset, OUTLINE_MINIMUM);
    const int32_t mode = e.cullMode;
    // Reversed culling makes the pushed-out copy show only the faces the model itself culls, which
    // appear as a rim behind its edges.
    setCullMode(e, -mode);
    MeshVertex* v = surface.drawVertices.data;
    for (uint32_t i = 0; i < n; ++i) {
        // Positions in the draw buffer are pushed out along their normals. This runs after the
        // main draw, and the next non-plain draw rewrites every position.
        v[i].position.x += v[i].normal.x * offset;
        v[i].position.y += v[i].normal.y * offset;
        v[i].position.z += v[i].normal.z * offset;
    }
    const char* base = reinterpret_cast<const char*>(v);
    if (haveBuffers()) {
        n = bindVertexBuffer(surface.streamVbo, false, v, n);
        base = nullptr;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, RECORD, base + offsetof(MeshVertex, position));
    // Texturing is off on both units, lighting is off and the colour is opaque black, so the shell
    // is drawn flat black. LEQUAL is used only for this draw; LESS is restored after it.
    if (glExtensions.glActiveTextureARB) setTexturingOnUnit(1, false);
    selectTextureUnit(0);
    setTexturing(false);
    disableCapability(CAP_LIGHTING);
    enableCapability(CAP_COLOUR_MATERIAL);
    setColour2D(0, 0, 0, 1);
    setDepthFunction(GL_LEQUAL);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(n));
    setDepthFunction(GL_LESS);
    glDisableClientState(GL_VERTEX_ARRAY);
    // The vertex pointer was set outside the cache, so the cache's record of it is cleared.
    drawStateCache.vertexArray = ClientArrayRecord{0};
    if (e.lightMask != 0) enableCapability(CAP_LIGHTING);
    // Rebinds the sprites the graphics object last bound, undoing the texturing changes made for
    // the outline.
    bindSpriteTexture(g, g.boundSprite, g.boundSprite2, g.useMipmapped);
    setCullMode(e, mode);
    unbindArrayBuffer();
    return true;
}

} // namespace

// Inverts a column-major 4x4 by Gauss-Jordan elimination on a row-major copy. Rows below with a
// larger entry in column c are swapped up as pivots. The same row operations that turn a into the
// identity turn b into the inverse.
void invertForEffects(const float m[16], float out[16]) {
    // a[r][c] is row r, column c; the inverse grows in b.
    float a[4][4], b[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[4 * c + r];
            b[r][c] = r == c ? 1.0f : 0.0f;
        }
    for (int c = 0; c < 4; ++c) {
        int swap = -1;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[c][c])) swap = r;
        if (swap >= 0)
            for (int k = 0; k < 4; ++k) {
                std::swap(a[c][k], a[swap][k]);
                std::swap(b[c][k], b[swap][k]);
            }
        const float pivot = a[c][c];
        // A zero pivot means the matrix cannot be inverted; out then receives m unchanged.
        if (pivot == 0.0f) {
            std::copy(m, m + 16, out);
            return;
        }
        for (int k = 0; k < 4; ++k) {
            a[c][k] /= pivot;
            b[c][k] /= pivot;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const float f = a[r][c];
            for (int k = 0; k < 4; ++k) {
                a[r][k] -= f * a[c][k];
                b[r][k] -= f * b[c][k];
            }
        }
    }
    // Written back transposed, in column-major order.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * c + r] = b[r][c];
}

// Always frees the ramp; true also sets its growth step and minimum capacity, for start-up, while
// false only frees it, for shutdown.
void initCelRamp(bool initialise) {
    celRamp.release();
    if (initialise) {
        celRamp.growthStep = 128;
        celRamp.minimumCapacity = 512;
    }
}

// A null pointer or a length of 0 or less stores the one-byte ramp {255}, full brightness in every
// column. If the reserve fails the old ramp stays, but the textures are still deleted below.
void setCelRamp(Lumora3D& e, const uint8_t* bytes, int32_t length) {
    if (bytes == nullptr) length = 0;
    const uint32_t n = length <= 0 ? 1 : static_cast<uint32_t>(length);
    if (celRamp.reserve(n)) {
        if (length <= 0)
            celRamp.data[0] = 255;
        else
            std::copy(bytes, bytes + n, celRamp.data);
        celRamp.count = n;
    }
    // Every surface's ramp texture is deleted, so createCelRampTexture rebuilds each one from the
    // new ramp on its next cel draw.
    for (uint32_t s = 0; s < e.slots.count && s < OBJECT_SLOT_COUNT; ++s) {
        GrowArray<MeshObjectX>& surfaces = e.slots[s].surfaces;
        for (uint32_t i = 0; i < surfaces.count; ++i) {
            uint32_t& name = surfaces[i].celRampTexture;
            if (name == 0) continue;
            deleteTextures(1, &name);
            name = 0;
        }
    }
}

// Does nothing while the surface has a ramp texture. Row count is the smallest power of two
// covering the palette, and doubling stops once CEL_RAMP_ROW_LIMIT is reached: 5 entries give 8
// rows and a row scale of 0.125, an empty palette gives 1 row.
void createCelRampTexture(MeshObjectX& surface, bool bgra) {
    if (surface.celRampTexture != 0) return;
    const uint32_t entries = surface.palette.count;
    uint32_t rows = 1;
    while (rows < entries && rows < CEL_RAMP_ROW_LIMIT)
        rows *= 2;
    surface.celRampRowScale = 1.0f / static_cast<float>(rows);

    // Resets unpack state left by other uploads so the tightly packed 4-byte texels are read as
    // laid out.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glGenTextures(1, &surface.celRampTexture);
    bindTexture2D(surface.celRampTexture);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    // S, the ramp axis, clamps so its ends never wrap into each other; T, the palette axis,
    // repeats.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

    // If the default ramp cannot be reserved, the count stays 0 and every column uses 255 below.
    if (celRamp.count == 0 && celRamp.reserve(sizeof(DEFAULT_CEL_RAMP))) {
        std::copy(std::begin(DEFAULT_CEL_RAMP), std::end(DEFAULT_CEL_RAMP), celRamp.data);
        celRamp.count = sizeof(DEFAULT_CEL_RAMP);
    }
    const uint32_t n = celRamp.count;
    // At least 4 columns per ramp byte, within 64..512. A 20-byte ramp wants 80, giving 128
    // columns; column 127 reads byte 127 * 20 / 128 = 19.
    const uint64_t wanted = uint64_t{4} * n;
    uint32_t columns = CEL_MIN_COLUMNS;
    while (columns < wanted && columns < CEL_MAX_COLUMNS)
        columns *= 2;

    std::vector<uint8_t> texels(size_t{rows} * columns * 4);
    for (uint32_t i = 0; i < rows; ++i) {
        // Rows past the palette repeat entry 0; an empty palette gives one grey row.
        const uint32_t c =
            entries == 0 ? MESH_GROUP_TRIANGLES : surface.palette[i < entries ? i : 0];
        for (uint32_t j = 0; j < columns; ++j) {
            const uint32_t r =
                n == 0 ? 255 : celRamp[static_cast<uint32_t>(uint64_t{j} * n / columns)];
            uint8_t red = static_cast<uint8_t>(r), green = red, blue = red;
            // The palette colour is 0xBBGGRR, each channel scaled by the ramp byte: red 200 with
            // ramp 128 gives 200 * 128 / 255 = 100. Group markers give the grey level of the ramp
            // byte.
            if (!isGroupMarker(c)) {
                red = static_cast<uint8_t>((c & 0xFF) * r / 255);
                green = static_cast<uint8_t>(((c >> 8) & 0xFF) * r / 255);
                blue = static_cast<uint8_t>(((c >> 16) & 0xFF) * r / 255);
            }
            uint8_t* t = &texels[(size_t{i} * columns + j) * 4];
            // For GL_BGRA uploads the red and blue bytes change places.
            t[0] = bgra ? blue : red;
            t[1] = green;
            t[2] = bgra ? red : blue;
            t[3] = 255;
        }
    }
    glTexImage2D(GL_TEXTURE_2D, 0, bgra ? GL_RGBA8 : GL_RGBA, static_cast<GLsizei>(columns),
                 static_cast<GLsizei>(rows), 0, bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
}

MeshDrawResult drawMesh(Lumora3D& e, MeshObjectX& surface, int32_t frameA, int32_t frameB,
                        float blend, bool animate, const uint32_t* names, int32_t nameCount) {
    MeshDrawResult result;
    // No frames, an empty first frame or no graphics object returns the default result untouched.
    if (surface.frames.count == 0 || surface.frames[0].nodes.count == 0 || e.graphics == nullptr)
        return result;
    OpenGLLumora& g = *e.graphics;
    const FrameChoice choice = chooseFrames(surface.frames.count, frameA, frameB, blend, animate);
    const bool shadow = e.effectOn != 0 && e.effectKind == 3;
    // The shadow effect draws volumes into the stencil buffer only while the pass is open
    // (it stays closed without stencil bits): drawn otherwise they would show in colour.
    if (shadow && e.shadowPass == 0) return result;
    // Frustum culling applies only to colour draws; shadow volumes are drawn even when the
    // object's sphere lies outside the frustum.
    if (outsideFrustum(e, surface.frames[choice.drawn]) && !shadow) {
        result.path = MeshDrawPath::CULLED;
        return result;
    }

    setColour2D(1, 1, 1, g.drawAlpha);
    enableCapability(CAP_COLOUR_MATERIAL);
    // Each effect first gets its own normals; cel shading also needs the ramp texture and shadows
    // need the edge links.
    if (e.effectOn != 0) {
        switch (e.effectKind) {
        case 1:
            computeMeshNormals(surface, true, e.smoothing == 2, true);
            break;
        case 2:
            computeMeshNormals(surface, true, false, false);
            createCelRampTexture(surface, g.bgraSupported != 0);
            break;
        case 3:
            computeMeshNormals(surface, true, false, false);
            buildEdgeLinks(surface);
            break;
        default:
            break;
        }
    }
    // The triangle records are built on the first draw of a surface.
    if (surface.drawVertices.count == 0) surface.buildTriangles();

    const MeshFrame& drawn = surface.frames[choice.drawn];
    const MeshFrame& partner = surface.frames[choice.partner];
    // A plain draw has no effect, no blend and no texture offset: the drawn frame's records are
    // used directly and the draw buffer is left untouched.
    const bool plain = e.effectOn == 0 && choice.weight == 0.0f && e.textureOffset[0] == 0.0f &&
                       e.textureOffset[1] == 0.0f;
    // Frames may hold fewer corners than the draw buffer: read only what all of them hold.
    uint32_t n = std::min(surface.drawVertices.count, drawn.triangleVertices.count);
    // A blend reads the partner frame too, so n is also limited by its count.
    if (!plain && choice.weight != 0.0f) n = std::min(n, partner.triangleVertices.count);

    float inverse[16];
    // With an effect on, the light is moved into object space by the inverse of the current
    // transform, so it compares with untransformed positions; inverse is filled only then.
    float light[3] = {e.effectLight[0], e.effectLight[1], e.effectLight[2]};
    const MeshVertex* source = drawn.triangleVertices.data;
    if (!plain) {
        if (e.effectOn != 0) {
            updateCurrentTransform(e);
            invertForEffects(e.levels[e.currentLevel].result, inverse);
            const Vec3 l = transformPoint(inverse, pointOf(e.effectLight));
            light[0] = l.x, light[1] = l.y, light[2] = l.z;
        }
        fillDrawBuffer(e, surface, drawn, partner, choice.weight, n, light);
        source = surface.drawVertices.data;
    }

    // Shadow path: faces facing the light are marked, textures are unbound and the volumes go to
    // the stencil buffer. The result counts 3 vertices per marked face.
    if (shadow) {
        glPushMatrix();
        multiplyCurrentTransform(e);
        const uint32_t faces = markLitFaces(surface, drawn.triangleVertices.data,
                                            std::min(n, drawn.triangleVertices.count), light);
        bindSpriteTexture(g, -1, -1, 0);
        const ShadowVolumeCounts counts =
            drawShadowVolumes(surface, surface.drawVertices.data, n, light, true);
        glPopMatrix();
        result.path = MeshDrawPath::SHADOW;
        result.vertices = faces * 3;
        result.shadowQuads = counts.quads;
        return result;
    }

    const char* base = reinterpret_cast<const char*>(source);
    if (haveBuffers() && n > 0) {
        // Only plain draws of frame 0 use the static buffer, whose records never change, so one
        // upload serves later draws; every other draw refills the stream buffer.
        const bool useStatic = plain && choice.drawn == 0;
        n = bindVertexBuffer(useStatic ? surface.staticVbo : surface.streamVbo, useStatic, source,
                             n);
        base = nullptr;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, RECORD, base + offsetof(MeshVertex, position));

    // Without the client-unit entry point, even an effect draw uses the no-effect texture setup.
    const bool effectUnits = e.effectOn != 0 && glExtensions.glClientActiveTextureARB != nullptr;
    if (effectUnits && e.effectKind == 1)
        setupBumpTextures(base);
    else if (effectUnits && e.effectKind == 2)
        setupCelTextures(g, surface, base, names, nameCount);
    else
        setupNoEffectTextures(g, surface, base, names, nameCount);

    glPushMatrix();
    multiplyCurrentTransform(e);
    // Normals are passed only when lighting or sphere mapping needs them.
    if (e.lightMask != 0 || e.sphereMapping != 0) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, RECORD, base + offsetof(MeshVertex, normal));
    }
    if (e.sphereMapping != 0) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        enableCapability(CAP_TEXTURE_GEN_S);
        enableCapability(CAP_TEXTURE_GEN_T);
    }
    // n can be 0 after the buffer caps it, and then nothing is drawn.
    if (n > 0) glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(n));
    if (e.sphereMapping != 0) {
        disableCapability(CAP_TEXTURE_GEN_S);
        disableCapability(CAP_TEXTURE_GEN_T);
    }
    // All arrays are off before the outline, which sets its own vertex array.
    endClientArrays();
    unbindArrayBuffer();
    result.path = plain ? MeshDrawPath::PLAIN : MeshDrawPath::GENERAL;
    result.vertices = n;

    // Outlines are drawn only for cel shading with culling on. inverse is filled here, since
    // effectOn made drawMesh compute it above.
    if (e.effectOn != 0 && e.effectKind == 2 && e.cullMode != 0)
        result.outline = drawOutline(e, surface, drawn, n, inverse) ? 1 : 0;

    // Both units back to modulating, unit 0 selected; a unit the cache knows to modulate
    // already is not selected (a unit switch makes the driver revalidate its texture state).
    if (glExtensions.glActiveTextureARB) {
        setTextureEnvModeOnUnit(1, GL_MODULATE);
        setTextureEnvModeOnUnit(0, GL_MODULATE);
        selectTextureUnit(0);
    }
    // Popped after the outline so the outline is drawn with the model's transform.
    glPopMatrix();
    disableCapability(CAP_COLOUR_MATERIAL);
    setColour2D(1, 1, 1, g.drawAlpha);
    return result;
}

// Slots outside the table, or a missing graphics object, draw nothing.
void drawObject(Lumora3D& e, int32_t slot, int32_t frameA, int32_t frameB, float blend,
                bool animate) {
    ObjectSlot* found = objectSlotAt(e, slot);
    if (found == nullptr || e.graphics == nullptr) return;
    ObjectSlot& s = *found;
    if (s.perSurfaceTextures == 0) {
        // Without per-surface textures only surface 0 is drawn, with whatever sprites are bound.
        if (s.surfaces.count > 0) drawMesh(e, s.surfaces[0], frameA, frameB, blend, animate);
        return;
    }
    const int32_t nameCount = static_cast<int32_t>(s.textureNames.count);
    for (uint32_t i = 0; i < s.surfaces.count; ++i) {
        MeshObjectX& surface = s.surfaces[i];
        // Each surface binds its two layers from the slot's own names table, or unbinds both when
        // the table is empty.
        if (nameCount > 0)
            bindSpriteTexture(*e.graphics, surface.textureLayer0, surface.textureLayer1, 0,
                              s.textureNames.data, nameCount);
        else
            bindSpriteTexture(*e.graphics, -1, -1, 0);
        drawMesh(e, surface, frameA, frameB, blend, animate, s.textureNames.data, nameCount);
    }
}

} // namespace tdl
