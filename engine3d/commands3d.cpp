// The 3D commands: argument conversion, the command state (remembered cull mode, texture pair
// and mode), the array conversions and the debug marks of the collision tests.
#include "engine3d/commands3d.h"

#include "engine3d/collision.h"
#include "engine3d/debug_drawing.h"
#include "engine3d/lumora3d.h"
#include "engine3d/mesh_renderer.h"
#include "engine3d/object_build.h"
#include "engine3d/object_files.h"
#include "engine3d/scene_state.h"
#include "engine3d/shaders.h"
#include "engine3d/stencil_shadows.h"
#include "engine3d/transform_stack.h"
#include "graphics/graphics_object.h"
#include "graphics/orientation.h"
#include "graphics/render_state.h"
#include "graphics/text_drawing.h"
#include "mesh/intersection.h"
#include "mesh/projection.h"
#include "mesh/surface_ops.h"
#include "runtime/numeric_helpers.h"
#include "runtime/string_arrays.h"
#include "storage/packed_archive.h"

namespace tdl {

// The cull mode last asked for through setCullModeCommand or the frame start, kept here so
// drawBillboardCommand can put it back after forcing -1 for its quad.
int32_t rememberedCullMode = 0;
// Sprite numbers of the texture pair, -1 meaning none; set3DTextures sets them, start3DCommand
// clears them, and every object draw binds them again.
int32_t current3DTexture1 = -1;
int32_t current3DTexture2 = -1;
// Only whether it is zero matters: bindCurrentTextures passes 1 for any non-zero value and 0
// otherwise.
int32_t texture3DMode = 0;

namespace {

// Upper bound of clampMarkSize; the lower bound is 1.
constexpr int32_t MARK_SIZE_MAX = 512;
constexpr int32_t HIT_COLOUR = 255;       // red
constexpr int32_t MISS_COLOUR = 65280;    // green
constexpr int32_t BEHIND_COLOUR = 65535;  // yellow
constexpr int16_t HIT_WIDTH = 5;          // pixels
constexpr int16_t MISS_WIDTH = 1;         // pixels
constexpr float NO_HIT_RAY_LENGTH = 1000; // world units drawn for a ray that hits nothing
// A 4 x 4 matrix flattened into one dimension.
constexpr int32_t MATRIX_ELEMENTS = 16;

// Command arguments arrive as doubles while the engine takes floats; every narrowing in this file
// goes through here.
float f32(double value) {
    return static_cast<float>(value);
}

// The current sprite pair, in the current texture mode.
void bindCurrentTextures(OpenGLLumora& g) {
    bindSpriteTexture(g, current3DTexture1, current3DTexture2, texture3DMode != 0 ? 1 : 0);
}

// The pair bound, then the graphics object's filter applied to it (frame start and the
// texture command; object draws only bind).
void bindCurrentTexturesFiltered(OpenGLLumora& g) {
    // Binding comes first so that the filter is applied to the pair just bound.
    bindCurrentTextures(g);
    applyTextureFilter(g);
}

// The shader's two samplers on texture units 0 and 1.
void setSamplerUniforms(Lumora3D& e) {
    // A negative shader index means no shader is current, so there are no sampler uniforms to set.
    if (e.currentShader < 0) return;
    setShaderUniformInt(e, "TextureID1", 0, nullptr);
    setShaderUniformInt(e, "TextureID2", 1, nullptr);
}

// The array as one dimension of 16 elements, keeping its block when it already is one.
void sizeAsMatrix(DoubleArray& array) {
    // A 16-element one-dimensional array is kept and overwritten in place. Any other shape is
    // redimensioned: a 4 x 4 array (dim0 4, dim1 4) becomes one dimension of 16.
    if (array.dim0 != MATRIX_ELEMENTS || array.dim1 != 0)
        dimDoubleArray(array, MATRIX_ELEMENTS, 0, 0, 0);
}

void copyMatrixOut(DoubleArray& array, const float m[16]) {
    // Sizing first guarantees that indices 0..15 exist before the copy.
    sizeAsMatrix(array);
    for (int32_t i = 0; i < MATRIX_ELEMENTS; ++i)
        arrayElement(array, i) = m[i];
}

// The viewport of the graphics object as {x, y, width, height}.
void viewportOf(const OpenGLLumora& g, int32_t out[4]) {
    const RectI* r = getViewportRect(g);
    out[0] = r->x;
    out[1] = r->y;
    out[2] = r->width;
    out[3] = r->height;
}

} // namespace

// Must match the initial values of the four globals above, so a new program load starts from the
// same state.
void init3DCommandGlobals() {
    rememberedCullMode = 0;
    current3DTexture1 = -1;
    current3DTexture2 = -1;
    texture3DMode = 0;
}

// A non-null result also means engine3D is set, which is why the object commands dereference
// engine3D right after this check.
ObjectSlot* commandObjectSlot(int32_t slot) {
    return engine3D != nullptr ? objectSlotAt(*engine3D, slot) : nullptr;
}

// Example: 2.9 truncates to 2; 0.5 truncates to 0 and rises to 1; 1000 falls to 512.
float clampMarkSize(double size) {
    const int32_t n = truncToInt32(size);
    return static_cast<float>(n < 1 ? 1 : (n > MARK_SIZE_MAX ? MARK_SIZE_MAX : n));
}

// Examples: 0.5 gives 127.5, truncated to 127; 2.0 gives 510, whose low 8 bits are 254; -0.1 gives
// -25, which wraps to 231.
uint8_t celRampByte(double value) {
    return static_cast<uint8_t>(static_cast<uint32_t>(truncToInt32(value * 255.0)) & 0xFFu);
}

// ---- Frame and depth

void start3DCommand(double nearPlane, double farPlane, double fov) {
    if (engine3D == nullptr) return;
    Lumora3D& e = *engine3D;
    // The shadow pass is closed and depth cleared before start3D sets the new projection and view.
    endShadowPassClearDepth(e);
    start3D(e, f32(nearPlane), f32(farPlane), f32(fov));
    // The remembered mode and the engine's mode are reset together, so billboards drawn this frame
    // restore 0.
    rememberedCullMode = 0;
    setCullMode(e, 0);
    e.lightMask = 0;
    e.effectOn = 0;
    current3DTexture1 = -1;
    current3DTexture2 = -1;
    // The pair was just cleared, so this binds "none" (-1, -1) with the filter; without a graphics
    // object, binding is skipped but the sampler uniforms are still set.
    if (graphicsEngine != nullptr) bindCurrentTexturesFiltered(*graphicsEngine);
    setSamplerUniforms(e);
}

void end3DCommand() {
    // The shadow pass is closed before the 2D render state is restored.
    if (engine3D != nullptr) setShadowPass(*engine3D, 0);
    if (graphicsEngine != nullptr) resetRenderState(*graphicsEngine);
}

void clearDepthCommand() {
    if (engine3D != nullptr) endShadowPassClearDepth(*engine3D);
}

void setDepthTestCommand(int32_t flag) {
    // Any non-zero flag becomes 1.
    if (engine3D != nullptr) setDepthTest(*engine3D, flag != 0 ? 1 : 0);
}

// ---- Textures and surface options

void set3DTextureMode(int32_t mode) {
    // Only stored. It takes effect at the next bind: set3DTextures, the frame start, or an object
    // draw.
    texture3DMode = mode;
}

void set3DTextures(int32_t sprite1, int32_t sprite2) {
    current3DTexture1 = sprite1;
    current3DTexture2 = sprite2;
    // This bind and the frame start are the only ones that apply the texture filter; object draws
    // rebind without it.
    if (graphicsEngine != nullptr) bindCurrentTexturesFiltered(*graphicsEngine);
    if (engine3D != nullptr) setSamplerUniforms(*engine3D);
}

void setTextureOffsetCommand(double u, double v) {
    if (engine3D != nullptr) setTextureOffset(*engine3D, f32(u), f32(v));
}

void setSphereMapping(int32_t flag) {
    if (engine3D != nullptr) engine3D->sphereMapping = flag != 0 ? 1 : 0;
}

// Results lie in -2..2: 5 gives 2, 3 gives 0.
void setNormalSmoothing(int32_t mode) {
    // C++'s remainder takes the sign of the dividend, as the setting wants (-4 gives -1).
    if (engine3D != nullptr) engine3D->smoothing = mode % 3;
}

// ---- Camera and transforms

void setCameraCommand(double eyeX, double eyeY, double eyeZ, double targetX, double targetY,
                      double targetZ) {
    if (engine3D != nullptr)
        setCamera(*engine3D, f32(eyeX), f32(eyeY), f32(eyeZ), f32(targetX), f32(targetY),
                  f32(targetZ));
}

void setCameraUpCommand(double x, double y, double z) {
    if (engine3D != nullptr) setCameraUp(*engine3D, f32(x), f32(y), f32(z));
}

void setTranslationCommand(double x, double y, double z) {
    // Calls the engine overload of the same name, chosen by its Lumora3D first argument, not this
    // wrapper.
    if (engine3D != nullptr) setTranslationCommand(*engine3D, f32(x), f32(y), f32(z));
}

void setScaleCommand(double x, double y, double z) {
    if (engine3D != nullptr) setScaleCommand(*engine3D, f32(x), f32(y), f32(z));
}

void addRotationCommand(double angle, double x, double y, double z) {
    if (engine3D != nullptr) addRotationCommand(*engine3D, f32(angle), f32(x), f32(y), f32(z));
}

void multiplyTransformCommand(const DoubleArray& matrix) {
    // Only a one-dimensional array of exactly 16 elements is used; a 4 x 4 array has dim1 4 and is
    // ignored.
    if (engine3D == nullptr || matrix.dim0 != MATRIX_ELEMENTS || matrix.dim1 != 0) return;
    float m[MATRIX_ELEMENTS];
    for (int32_t i = 0; i < MATRIX_ELEMENTS; ++i)
        m[i] = f32(arrayElement(matrix, i));
    multiplyTransformCommand(*engine3D, m);
}

void pushTransformCommand() {
    if (engine3D != nullptr) pushTransformCommand(*engine3D);
}

void popTransformCommand() {
    if (engine3D != nullptr) popTransformCommand(*engine3D);
}

void getCameraMatrix(DoubleArray& out) {
    // The view matrix is copied; out is resized only when it is not already one dimension of 16.
    if (engine3D != nullptr) copyMatrixOut(out, engine3D->camera);
}

void getTransformMatrix(DoubleArray& out) {
    if (engine3D == nullptr) return;
    // The current transform is refreshed before the current level's result is read.
    updateCurrentTransform(*engine3D);
    copyMatrixOut(out, engine3D->levels[engine3D->currentLevel].result);
}

void worldToScreenCommand(double x, double y, double z, double& sx, double& sy, double& sz) {
    // Without either object, sx, sy and sz keep their values.
    if (engine3D == nullptr || graphicsEngine == nullptr) return;
    int32_t viewport[4];
    viewportOf(*graphicsEngine, viewport);
    float px = 0, py = 0, pz = 0;
    // A failed projection returns before any output is written, so a partly computed point never
    // escapes.
    if (!projectToScreen(f32(x), f32(y), f32(z), px, py, pz, viewport, engine3D->projection,
                         engine3D->camera))
        return;
    // The float results widen back to double.
    sx = px;
    sy = py;
    sz = pz;
}

void screenToWorldCommand(double sx, double sy, double sz, double& x, double& y, double& z) {
    if (engine3D == nullptr || graphicsEngine == nullptr) return;
    int32_t viewport[4];
    viewportOf(*graphicsEngine, viewport);
    // Window rows count down, GL's up: the row is flipped by the window height, in f32.
    const float flippedY = static_cast<float>(graphicsEngine->windowHeight - 1) - f32(sy);
    float wx = 0, wy = 0, wz = 0;
    // Y is flipped before unprojecting. Example: windowHeight 600 and sy 0 give row 599.
    if (!unprojectFromScreen(f32(sx), flippedY, f32(sz), wx, wy, wz, viewport, engine3D->projection,
                             engine3D->camera))
        return;
    x = wx;
    y = wy;
    z = wz;
}

// ---- Lights, fog and culling

void setLightCommand(int32_t n, int32_t colour, double px, double py, double pz, double dx,
                     double dy, double dz, double cutoff) {
    // The debug mode flag is passed so setLight can draw its marks.
    if (engine3D != nullptr)
        setLight(*engine3D, n, colour, f32(px), f32(py), f32(pz), f32(dx), f32(dy), f32(dz),
                 f32(cutoff), engine3DDebugMode());
}

void setCameraLightCommand(int32_t n, int32_t colour) {
    if (engine3D != nullptr) setCameraLight(*engine3D, n, colour);
}

void setFogCommand(double colour, double exponential, double a, double b) {
    // Example: colour 255.9 becomes 255, and exponential 0.7 becomes 0.
    if (engine3D != nullptr)
        setFog(*engine3D, truncToInt32(colour), truncToInt32(exponential), f32(a), f32(b));
}

void setCullModeCommand(int32_t value) {
    // Only the sign is kept. Example: 7 gives 1, -3 gives -1.
    const int32_t mode = value > 0 ? 1 : (value < 0 ? -1 : 0);
    // The mode is remembered even without a 3D object, so a later frame or billboard can use it.
    rememberedCullMode = mode;
    if (engine3D != nullptr) setCullMode(*engine3D, mode);
}

// ---- Objects

void beginObjectCommand(int32_t slot) {
    // Only a valid slot opens a build; the later build commands act on whichever build is open.
    if (commandObjectSlot(slot) != nullptr) beginObjectBuild(*engine3D, slot, 1);
}

void selectBuildFrameCommand(int32_t frame) {
    if (engine3D != nullptr) selectBuildFrame(*engine3D, frame);
}

void setBuildNormalCommand(double x, double y, double z) {
    if (engine3D != nullptr) setBuildNormal(*engine3D, f32(x), f32(y), f32(z));
}

void addBuildVertexCommand(double x, double y, double z, double u, double v, int32_t colour) {
    if (engine3D != nullptr)
        addBuildVertex(*engine3D, f32(x), f32(y), f32(z), f32(u), f32(v),
                       static_cast<uint32_t>(colour));
}

void newStripCommand() {
    if (engine3D != nullptr) beginVertexGroup(*engine3D, 1);
}

void endObjectCommand() {
    if (engine3D != nullptr) endObjectBuild(*engine3D);
}

void reduceObjectCommand(int32_t slot) {
    if (ObjectSlot* s = commandObjectSlot(slot)) reduceObjectToTriangle(*s);
}

void scaleObjectCommand(int32_t slot, double x, double y, double z) {
    ObjectSlot* s = commandObjectSlot(slot);
    if (s == nullptr) return;
    // Every surface of the slot is scaled by the same factors; a slot with no surfaces is left
    // unchanged.
    for (uint32_t i = 0; i < s->surfaces.count; ++i)
        scaleMesh(s->surfaces[i], f32(x), f32(y), f32(z));
}

int32_t saveObjectCommand(const StringValue& fileName, int32_t slot) {
    // Returns 1 whether or not the slot exists, and without looking at the save's result.
    if (commandObjectSlot(slot) != nullptr) saveObject(*engine3D, fileName.buf, slot);
    return 1;
}

void loadObjectCommand(const StringValue& fileName, int32_t slot) {
    if (commandObjectSlot(slot) == nullptr) return;
    loadObject(*engine3D, "", slot); // empties the slot, so a failed load leaves it empty
    // The name is copied so resolvePackedPath can rewrite it without touching the caller's string;
    // the second load runs only when the resolve returns 1.
    StringValue resolved(fileName);
    if (resolvePackedPath(resolved) == 1) loadObject(*engine3D, resolved.buf, slot);
}

int32_t findFreeObjectSlot() {
    if (engine3D == nullptr) return -1;
    // The search is limited to the smaller of the slot array's count and OBJECT_SLOT_COUNT.
    const uint32_t count = engine3D->slots.count < static_cast<uint32_t>(OBJECT_SLOT_COUNT)
                               ? engine3D->slots.count
                               : static_cast<uint32_t>(OBJECT_SLOT_COUNT);
    // Counts down from count - 1; the n-- > 0 test lets the unsigned index reach 0 without
    // wrapping. With 4096 slots, 4095 is checked first.
    for (uint32_t n = count; n-- > 0;)
        if (engine3D->slots[n].used == 0) return static_cast<int32_t>(n);
    return -1;
}

void drawObjectFrameCommand(int32_t slot, int32_t frame) {
    if (commandObjectSlot(slot) == nullptr) return;
    // The pair is bound without the filter; drawing goes ahead even without a graphics object.
    if (graphicsEngine != nullptr) bindCurrentTextures(*graphicsEngine);
    // The same frame is passed twice with blend 0, so no interpolation takes effect.
    drawObject(*engine3D, slot, frame, frame, 0.0f, false);
}

void drawObjectBlendCommand(int32_t slot, int32_t frameA, int32_t frameB, double blend,
                            int32_t animate) {
    if (commandObjectSlot(slot) == nullptr) return;
    if (graphicsEngine != nullptr) bindCurrentTextures(*graphicsEngine);
    drawObject(*engine3D, slot, frameA, frameB, f32(blend), animate != 0);
}

int32_t countObjectTriangles(int32_t slot) {
    const ObjectSlot* s = commandObjectSlot(slot);
    if (s == nullptr) return 0;
    // Summed in 64 bits and clamped after dividing by 3. Example: surfaces with 36 and 6 frame-0
    // vertices give 42 / 3 = 14; a surface without frames adds nothing.
    int64_t vertices = 0;
    for (uint32_t i = 0; i < s->surfaces.count; ++i) {
        const MeshObjectX& surface = s->surfaces[i];
        if (surface.frames.count > 0) vertices += surface.frames[0].triangleVertices.count;
    }
    const int64_t triangles = vertices / 3;
    return triangles > INT32_MAX ? INT32_MAX : static_cast<int32_t>(triangles);
}

void getObjectFace(int32_t slot, int32_t frame, int32_t face, DoubleArray& out) {
    // The array is dimensioned first, so a bad slot, frame or face still leaves a 3 x 9 array.
    dimDoubleArray(out, 3, 9, 0, 0);
    const ObjectSlot* s = commandObjectSlot(slot);
    if (s == nullptr || face < 0 || frame < 0) return;
    // Faces are numbered across the surfaces; a surface without the frame adds none.
    uint32_t remaining = static_cast<uint32_t>(face);
    for (uint32_t i = 0; i < s->surfaces.count; ++i) {
        const MeshObjectX& surface = s->surfaces[i];
        if (static_cast<uint32_t>(frame) >= surface.frames.count) continue;
        const GrowArray<MeshVertex>& corners =
            surface.frames[static_cast<uint32_t>(frame)].triangleVertices;
        // Integer division, so leftover vertices beyond a multiple of 3 form no face.
        const uint32_t faces = corners.count / 3;
        if (remaining >= faces) {
            remaining -= faces;
            continue;
        }
        for (int32_t corner = 0; corner < 3; ++corner) {
            const MeshVertex& v = corners[remaining * 3 + static_cast<uint32_t>(corner)];
            // Column order per corner: position, u, v, colour word widened to double, then normal.
            const double values[9] = {v.position.x, v.position.y, v.position.z,
                                      v.u,          v.v,          static_cast<double>(v.colour),
                                      v.normal.x,   v.normal.y,   v.normal.z};
            for (int32_t k = 0; k < 9; ++k)
                arrayElement(out, corner, k) = values[k];
        }
        // Stops at the first surface holding the face; a face number past the total leaves the
        // array as dimensioned.
        return;
    }
}

void setCelRampCommand(const DoubleArray& ramp) {
    // Only the first dimension is read; every entry goes through celRampByte.
    const int32_t n = ramp.dim0;
    ByteArray bytes;
    dimByteArray(bytes, n, 0, 0, 0);
    for (int32_t i = 0; i < n; ++i)
        arrayElement(bytes, i) = celRampByte(arrayElement(ramp, i));
    // Through the bounds check: an empty ramp ends the run here.
    const uint8_t* first = &arrayElement(bytes, 0);
    // The engine check comes after the byte array is built, so the bounds check on an empty ramp
    // happens even without a 3D object.
    if (engine3D != nullptr) setCelRamp(*engine3D, first, n);
}

// ---- Collision tests

int32_t collideSphereCommand(int32_t slot, int32_t frame, double radius, double x, double y,
                             double z) {
    // Returns 0 both for a bad slot and when there is no 3D object.
    if (commandObjectSlot(slot) == nullptr) return 0;
    Lumora3D& e = *engine3D;
    // The test runs once; the debug drawing below only shows its result and never changes it.
    const bool hit = collideObjectSphere(e, slot, frame, f32(radius), f32(x), f32(y), f32(z));
    if (engine3DDebugMode() != 0) {
        const float centre[3] = {f32(x), f32(y), f32(z)};
        drawWireSphere(e, centre, f32(radius), hit ? HIT_COLOUR : MISS_COLOUR,
                       hit ? HIT_WIDTH : MISS_WIDTH);
    }
    return hit ? 1 : 0;
}

int32_t collideBoxCommand(int32_t slot, int32_t frame, double x, double y, double z, double width,
                          double height, double depth) {
    if (commandObjectSlot(slot) == nullptr) return 0;
    Lumora3D& e = *engine3D;
    // Half extents along x, z and y, in that argument order. Example: width 4, height 2 and depth
    // 6 give a0 (2,0,0), a1 (0,0,3) and a2 (0,1,0).
    const Vec3 centre{f32(x), f32(y), f32(z)};
    const Vec3 a0{f32(width) / 2, 0, 0};
    const Vec3 a1{0, 0, f32(depth) / 2};
    const Vec3 a2{0, f32(height) / 2, 0};
    const bool hit = collideObjectBox(e, slot, frame, centre, a0, a1, a2);
    if (engine3DDebugMode() != 0) {
        // The vectors are copied into float arrays, the form drawWireBox takes.
        const float c[3] = {centre.x, centre.y, centre.z};
        const float a[3] = {a0.x, a0.y, a0.z};
        const float b[3] = {a1.x, a1.y, a1.z};
        const float d[3] = {a2.x, a2.y, a2.z};
        drawWireBox(e, c, a, b, d, hit ? HIT_COLOUR : MISS_COLOUR, hit ? HIT_WIDTH : MISS_WIDTH);
    }
    return hit ? 1 : 0;
}

int32_t sphereInBoxCommand(double x, double y, double z, double radius, double width, double height,
                           double depth) {
    if (engine3D == nullptr) return 0;
    // Full sizes are halved before the test; the sphere is tested against the box under the
    // current transform.
    return sphereInTransformedBox(*engine3D, f32(x), f32(y), f32(z), f32(radius), f32(width) / 2,
                                  f32(height) / 2, f32(depth) / 2)
               ? 1
               : 0;
}

double collideRayCommand(int32_t slot, int32_t frame, double startX, double startY, double startZ,
                         double dirX, double dirY, double dirZ) {
    if (commandObjectSlot(slot) == nullptr) return 0;
    Lumora3D& e = *engine3D;
    const float start[3] = {f32(startX), f32(startY), f32(startZ)};
    const float distance = collideObjectRay(e, slot, frame, start[0], start[1], start[2], f32(dirX),
                                            f32(dirY), f32(dirZ));
    if (engine3DDebugMode() != 0) {
        Vec3 direction{f32(dirX), f32(dirY), f32(dirZ)};
        // Only the drawn line uses the normalised direction; the collision test got the raw one.
        normalizeVector(direction);
        // With no hit, a fixed length is drawn so the ray stays visible.
        const float length = distance != 0 ? distance : NO_HIT_RAY_LENGTH;
        const float end[3] = {start[0] + direction.x * length, start[1] + direction.y * length,
                              start[2] + direction.z * length};
        // A zero distance draws a thin line; any non-zero distance draws a wide one, coloured by
        // its sign.
        if (distance == 0)
            draw3DLine(e, start, end, HIT_COLOUR, MISS_WIDTH);
        else
            draw3DLine(e, start, end, distance > 0 ? MISS_COLOUR : BEHIND_COLOUR, HIT_WIDTH);
    }
    // The float distance widens to the double return value.
    return distance;
}

int32_t getCollisionFaceCommand() {
    // Reports the face of the most recent collision test, so it is meaningful only after one has
    // run.
    return getLastCollisionFace();
}

// ---- Debug marks, billboards and 3D text

void drawAxesCommand(double x, double y, double z) {
    if (engine3D != nullptr) drawAxes(*engine3D, f32(x), f32(y), f32(z));
}

void drawLine3DCommand(double x1, double y1, double z1, double x2, double y2, double z2,
                       double colour, double width) {
    if (engine3D == nullptr) return;
    const float a[3] = {f32(x1), f32(y1), f32(z1)};
    const float b[3] = {f32(x2), f32(y2), f32(z2)};
    // The colour is truncated toward zero and the width clamped to 1..512.
    draw3DLine(*engine3D, a, b, truncToInt32(colour), clampMarkSize(width));
}

void drawPoint3DCommand(double x, double y, double z, double size, int32_t colour) {
    if (engine3D == nullptr) return;
    const float p[3] = {f32(x), f32(y), f32(z)};
    draw3DPoint(*engine3D, p, colour, clampMarkSize(size));
}

void drawBillboardCommand(int32_t sprite, double x, double y, double z, double scale) {
    // A negative sprite, or a missing object, returns before the cull mode is touched.
    if (sprite < 0 || engine3D == nullptr || graphicsEngine == nullptr) return;
    // The quad is wound counter-clockwise towards the viewer, so it is drawn with
    // counter-clockwise fronts whatever the game culls.
    setCullMode(*engine3D, -1);
    drawSpriteBillboard(*graphicsEngine, sprite, f32(x), f32(y), f32(z), f32(scale));
    // Restores the remembered mode, not whatever the engine held before the billboard.
    setCullMode(*engine3D, rememberedCullMode);
}

void drawText3DCommand(const StringValue& text, double x, double y, double z, double size,
                       int32_t flag) {
    // Uses the currentFont global; there is no font argument.
    if (graphicsEngine != nullptr)
        drawText3D(*graphicsEngine, currentFont, text.buf, f32(x), f32(y), f32(z), f32(size),
                   flag != 0);
}

// ---- Shaders

void useShaderCommand(int32_t slot) {
    if (engine3D != nullptr) useShader(*engine3D, static_cast<uint32_t>(slot));
}

int32_t loadShaderCommand(int32_t slot, const StringValue& vertexName,
                          const StringValue& fragmentName) {
    if (engine3D == nullptr) return 0;
    // Load errors go to reportShaderError; the boolean result becomes 1 or 0.
    return loadShader(*engine3D, static_cast<uint32_t>(slot), vertexName.buf, fragmentName.buf,
                      reportShaderError)
               ? 1
               : 0;
}

void setShaderFloatCommand(const StringValue& name, double value) {
    // The uniform name is passed as given; errors go to reportShaderError.
    if (engine3D != nullptr)
        setShaderUniformFloat(*engine3D, name.buf, f32(value), reportShaderError);
}

} // namespace tdl
