// The transform stack, camera, projections and the 3D frame start. All arithmetic is f32 in
// the order written, so results match GL's own matrices bit for bit where they are exact.
#include "engine3d/transform_stack.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "engine3d/lumora3d.h"
#include "engine3d/scene_state.h"
#include "graphics/orientation.h"
#include "graphics/render_state.h"

namespace tdl {

namespace {

constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Rotation axes this short or shorter are no axis: the rotation is skipped.
constexpr float MIN_AXIS_LENGTH = 0.0001f;
constexpr float PI_F32 = 3.1415927f;

void copyMatrix(float out[16], const float in[16]) {
    std::memcpy(out, in, sizeof(float) * 16);
}

// m := m * b.
void multiplyOnto(float m[16], const float b[16]) {
    float product[16];
    multiplyMatrices(product, m, b);
    copyMatrix(m, product);
}

const float* baseOf(const Lumora3D& e, int32_t level) {
    return level == 0 ? IDENTITY : e.levels[level - 1].result;
}

void resetLevel(TransformLevel& level, const float base[16]) {
    level.matrixCount = 0;
    level.scale[0] = level.scale[1] = level.scale[2] = 1.0f;
    level.translation[0] = level.translation[1] = level.translation[2] = 0.0f;
    level.rotationCount = 0;
    level.valid = 1;
    copyMatrix(level.result, base);
}

// The stack reset of the camera and the frame start: level 0 current and the identity.
void resetStack(Lumora3D& e) {
    e.currentLevel = 0;
    resetLevel(e.levels[0], IDENTITY);
}

// Translation or scale changed: the level restarts from its base.
void restartLevel(Lumora3D& e) {
    TransformLevel& level = e.levels[e.currentLevel];
    copyMatrix(level.result, baseOf(e, e.currentLevel));
    level.valid = 0;
    level.rotationCount = 0;
    level.matrixCount = 0;
}

float length3(float x, float y, float z) {
    return std::sqrt(x * x + y * y + z * z);
}

// The length a rotation axis is judged by, and (when it is an axis) its unit direction. The sum
// of squares is formed in f32 as written; only when it overflows (a finite component above
// about 1.8e19) are the components first divided by the largest magnitude: the direction
// stays, the squares fit, and every other axis keeps the unscaled arithmetic, bit for bit.
float rotationAxis(const TransformRotation& r, float unit[3]) {
    float x = r.x, y = r.y, z = r.z;
    float len = length3(x, y, z);
    if (std::isinf(len) && std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
        const float largest = std::fmax(std::fabs(x), std::fmax(std::fabs(y), std::fabs(z)));
        x /= largest;
        y /= largest;
        z /= largest;
        len = length3(x, y, z);
    }
    if (!(len > MIN_AXIS_LENGTH)) return len; // no axis: the rotation is skipped
    unit[0] = x / len;
    unit[1] = y / len;
    unit[2] = z / len;
    return len;
}

// Normalises v in place unless its length is 0.
void normalizeIfNonZero(float v[3]) {
    const float len = length3(v[0], v[1], v[2]);
    if (len != 0.0f) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

void cross(float out[3], const float a[3], const float b[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The quarter turn of the screen orientation that starts GL's projection matrix.
void quarterTurnMatrix(float m[16], int32_t orientation) {
    copyMatrix(m, IDENTITY);
    switch (orientation) {
    case 1:
        m[0] = 0;
        m[1] = -1;
        m[4] = 1;
        m[5] = 0;
        break;
    case 2:
        m[0] = -1;
        m[5] = -1;
        break;
    case 3:
        m[0] = 0;
        m[1] = 1;
        m[4] = -1;
        m[5] = 0;
        break;
    default:
        break;
    }
}

// At the frame start: viewport and the start of GL's projection; the aspect ratio.
float startViewportAndProjection(const OpenGLLumora& g) {
    const int32_t x = g.viewportX, y = g.viewportY, w = g.viewportWidth, h = g.viewportHeight;
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    glMatrixMode(GL_PROJECTION);
    if (g.currentScreen >= 0 && g.currentScreen < OFFSCREEN_SCREEN_COUNT) {
        const int32_t screenHeight = getSpriteSize(g, g.screens[g.currentScreen].spriteId).h;
        glViewport(x, screenHeight - h - y, w, h);
        glLoadIdentity();
        return aspect;
    }
    // The 3D picture turns with the 2D one: the projection is built in the screen's own frame
    // (its aspect is the screen rectangle's), the quarter turn carries it onto the device, and
    // the viewport is the device rectangle the 2D viewport covers. The device extents of a
    // turned rectangle are signed and exchanged; taken as they stand they would give a
    // negative aspect, which mirrors the picture, and a viewport GL refuses.
    float turn[16];
    quarterTurnMatrix(turn, g.orientation);
    glLoadMatrixf(turn);
    const RectI d =
        screenRectToGlViewport(g.orientation, g.windowWidth, g.windowHeight, x, y, w, h);
    glViewport(d.x, d.y, d.width, d.height);
    return aspect;
}

void glStateFor3D() {
    enableCapability(CAP_CULL_FACE);
    glFrontFace(GL_CCW);
    disableCapability(CAP_FOG);
    disableCapability(CAP_LINE_SMOOTH);
    disableCapability(CAP_POINT_SMOOTH);
    disableCapability(CAP_POLYGON_SMOOTH);
    disableCapability(CAP_POLYGON_OFFSET_POINT);
    disableCapability(CAP_AUTO_NORMAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    disableCapability(CAP_STENCIL_TEST);
    disableCapability(CAP_NORMALIZE);
    disableCapability(CAP_LIGHTING);
    glShadeModel(GL_SMOOTH);
    enableCapability(CAP_DITHER);
    glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.0f);
    enableCapability(CAP_DEPTH_TEST);
    setDepthFunction(GL_LESS);
}

} // namespace

void multiplyMatrices(float out[16], const float a[16], const float b[16]) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

void axisRotationMatrix(float out[16], float radians, float x, float y, float z) {
    const float s = static_cast<float>(std::sin(static_cast<double>(radians)));
    const float c = static_cast<float>(std::cos(static_cast<double>(radians)));
    copyMatrix(out, IDENTITY);
    // A coordinate axis gets the exact plane rotation, in the direction of its sign.
    if (y == 0.0f && z == 0.0f) {
        const float sx = x < 0 ? -s : s;
        out[5] = c;
        out[9] = -sx;
        out[6] = sx;
        out[10] = c;
        return;
    }
    if (x == 0.0f && z == 0.0f) {
        const float sy = y < 0 ? -s : s;
        out[0] = c;
        out[8] = sy;
        out[2] = -sy;
        out[10] = c;
        return;
    }
    if (x == 0.0f && y == 0.0f) {
        const float sz = z < 0 ? -s : s;
        out[0] = c;
        out[4] = -sz;
        out[1] = sz;
        out[5] = c;
        return;
    }
    const float k = 1.0f - c;
    out[0] = x * x * k + c;
    out[4] = x * y * k - z * s;
    out[8] = x * z * k + y * s;
    out[1] = y * x * k + z * s;
    out[5] = y * y * k + c;
    out[9] = y * z * k - x * s;
    out[2] = x * z * k - y * s;
    out[6] = y * z * k + x * s;
    out[10] = z * z * k + c;
}

void updateCurrentTransform(Lumora3D& e) {
    TransformLevel& level = e.levels[e.currentLevel];
    if (level.valid) return;
    copyMatrix(level.result, baseOf(e, e.currentLevel));
    for (int32_t i = 0; i < level.matrixCount; ++i)
        multiplyOnto(level.result, level.matrices[i]);
    const float* t = level.translation;
    if (t[0] != 0.0f || t[1] != 0.0f || t[2] != 0.0f) {
        float m[16];
        copyMatrix(m, IDENTITY);
        m[12] = t[0];
        m[13] = t[1];
        m[14] = t[2];
        multiplyOnto(level.result, m);
    }
    // The first rotation added stands rightmost, so it acts on the object first.
    for (int32_t i = level.rotationCount - 1; i >= 0; --i) {
        const TransformRotation& r = level.rotations[i];
        float axis[3];
        if (!(rotationAxis(r, axis) > MIN_AXIS_LENGTH)) continue;
        float m[16];
        axisRotationMatrix(m, r.angle * DEGREES_TO_RADIANS_FLOAT, axis[0], axis[1], axis[2]);
        multiplyOnto(level.result, m);
    }
    const float* s = level.scale;
    if (s[0] != 1.0f || s[1] != 1.0f || s[2] != 1.0f) {
        float m[16];
        copyMatrix(m, IDENTITY);
        m[0] = s[0];
        m[5] = s[1];
        m[10] = s[2];
        multiplyOnto(level.result, m);
    }
    level.valid = 1;
}

void multiplyCurrentTransform(Lumora3D& e) {
    updateCurrentTransform(e);
    glMultMatrixf(e.levels[e.currentLevel].result);
}

void setTranslationCommand(Lumora3D& e, float x, float y, float z) {
    restartLevel(e);
    float* t = e.levels[e.currentLevel].translation;
    t[0] = x;
    t[1] = y;
    t[2] = z;
}

void setScaleCommand(Lumora3D& e, float x, float y, float z) {
    restartLevel(e);
    float* s = e.levels[e.currentLevel].scale;
    s[0] = x;
    s[1] = y;
    s[2] = z;
}

void addRotationCommand(Lumora3D& e, float angle, float x, float y, float z) {
    TransformLevel& level = e.levels[e.currentLevel];
    level.valid = 0;
    if (level.rotationCount < TRANSFORM_ROTATION_LIMIT)
        level.rotations[level.rotationCount++] = {angle, x, y, z};
}

void multiplyTransformCommand(Lumora3D& e, const float matrix[16]) {
    TransformLevel& level = e.levels[e.currentLevel];
    level.valid = 0;
    if (level.matrixCount < TRANSFORM_MATRIX_LIMIT)
        copyMatrix(level.matrices[level.matrixCount++], matrix);
}

void pushTransformCommand(Lumora3D& e) {
    if (e.currentLevel >= TRANSFORM_LEVEL_COUNT - 1) return;
    updateCurrentTransform(e);
    ++e.currentLevel;
    resetLevel(e.levels[e.currentLevel], e.levels[e.currentLevel - 1].result);
}

void popTransformCommand(Lumora3D& e) {
    if (e.currentLevel > 0) {
        --e.currentLevel;
        return;
    }
    resetLevel(e.levels[0], IDENTITY);
}

void setTextureOffset(Lumora3D& e, float u, float v) {
    e.textureOffset[0] = u;
    e.textureOffset[1] = v;
}

void setCameraUp(Lumora3D& e, float x, float y, float z) {
    e.cameraUp[0] = x;
    e.cameraUp[1] = y;
    e.cameraUp[2] = z;
}

void setCamera(Lumora3D& e, float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
               float targetZ) {
    e.cameraEye[0] = eyeX;
    e.cameraEye[1] = eyeY;
    e.cameraEye[2] = eyeZ;
    e.cameraTarget[0] = targetX;
    e.cameraTarget[1] = targetY;
    e.cameraTarget[2] = targetZ;
    lookAt(e.cameraEye, e.cameraTarget, e.cameraUp, e.camera);
    resetStack(e);
    extractFrustumPlanes(e);
}

float projectionTangent(float h) {
    const float h2 = h * h;
    return h * (1.0f +
                h2 * (0.3333314f +
                      h2 * (0.1333924f +
                            h2 * (0.05337406f +
                                  h2 * (0.02456509f + h2 * (0.002900525f + h2 * 0.009516809f))))));
}

void start3D(Lumora3D& e, float nearPlane, float farPlane, float fov) {
    OpenGLLumora& g = *e.graphics;
    g.clearDepthNextFrame = 1;
    closeShadowPass(e);
    const float widened = fov + 5.0f;
    const float fovRadians =
        widened > 89.0f ? FOV_FACTOR_LIMIT_RADIANS : widened * DEGREES_TO_RADIANS_FLOAT;
    e.fovFactor = static_cast<float>(std::tan(static_cast<double>(fovRadians)));
    e.nearPlane = nearPlane;
    e.farPlane = farPlane;
    setCameraUp(e, 0.0f, 1.0f, 0.0f);

    const float aspect = startViewportAndProjection(g);
    if (fov > 0.0f) {
        const float h = fov * PI_F32 / 360.0f;
        const float ymax = nearPlane * projectionTangent(h);
        multFrustumMatrix(-aspect * ymax, aspect * ymax, -ymax, ymax, nearPlane, farPlane,
                          e.projection);
    } else {
        const float h = -fov * PI_F32 / 360.0f;
        const float ymax = nearPlane * projectionTangent(h) * 100.0f;
        multOrthoMatrix(-aspect * ymax, aspect * ymax, -ymax, ymax, nearPlane, farPlane,
                        e.projection);
        e.fovFactor = static_cast<float>(std::tan(static_cast<double>(FOV_FACTOR_LIMIT_RADIANS)));
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glStateFor3D();
    e.sphereMapping = 0;
    e.effectOn = 0;
    resetStack(e);
    setCullMode(e, 0);
    setTextureOffset(e, 0.0f, 0.0f);
    bindSpriteTexture(g, -1, -1, 0);

    setCamera(e, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f);
}

void extractFrustumPlanes(Lumora3D& e) {
    float c[16];
    multiplyMatrices(c, e.projection, e.camera);
    const auto row = [&](int i, int col) { return c[col * 4 + i]; };
    // Plane p = row3 + sign * row(index), in the order right, left, bottom, top, far, near.
    constexpr struct {
        int row;
        float sign;
    } PLANES[FRUSTUM_PLANE_COUNT] = {{0, -1}, {0, 1}, {1, 1}, {1, -1}, {2, -1}, {2, 1}};
    for (int p = 0; p < FRUSTUM_PLANE_COUNT; ++p) {
        float v[4];
        for (int col = 0; col < 4; ++col) {
            const float other = row(PLANES[p].row, col);
            v[col] = PLANES[p].sign > 0 ? row(3, col) + other : row(3, col) - other;
        }
        const float len = length3(v[0], v[1], v[2]);
        e.frustumPlanes[p] = {v[0] / len, v[1] / len, v[2] / len, v[3] / len};
    }
}

bool sphereInFrustum(const Lumora3D& e, float x, float y, float z, float radius) {
    for (const FrustumPlane& p : e.frustumPlanes)
        if (p.a * x + p.b * y + p.c * z + p.d < -radius) return false;
    return true;
}

void lookAt(const float eye[3], const float target[3], const float up[3], float out[16]) {
    float f[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    normalizeIfNonZero(f);
    float s[3];
    cross(s, up, f);
    normalizeIfNonZero(s);
    float u[3];
    cross(u, f, s);
    normalizeIfNonZero(u);
    const float* rows[3] = {s, u, f};
    for (int r = 0; r < 3; ++r) {
        out[r] = rows[r][0];
        out[4 + r] = rows[r][1];
        out[8 + r] = rows[r][2];
        out[12 + r] = -dot(rows[r], eye);
    }
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = 1.0f;
    glLoadMatrixf(out);
}

void multFrustumMatrix(float left, float right, float bottom, float top, float nearPlane,
                       float farPlane, float out[16]) {
    std::memset(out, 0, sizeof(float) * 16);
    out[0] = 2.0f * nearPlane / (right - left);
    out[5] = 2.0f * nearPlane / (top - bottom);
    out[8] = (right + left) / (right - left);
    out[9] = (top + bottom) / (top - bottom);
    out[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    out[11] = -1.0f;
    out[14] = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
    glMultMatrixf(out);
}

void multOrthoMatrix(float left, float right, float bottom, float top, float nearPlane,
                     float farPlane, float out[16]) {
    std::memset(out, 0, sizeof(float) * 16);
    out[0] = 2.0f / (right - left);
    out[5] = 2.0f / (top - bottom);
    out[10] = -2.0f / (farPlane - nearPlane);
    out[12] = -(right + left) / (right - left);
    out[13] = -(top + bottom) / (top - bottom);
    out[14] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    out[15] = 1.0f;
    glMultMatrixf(out);
}

} // namespace tdl
