// Placing things in the 3D scene: the 16-level transform stack, the camera's view matrix,
// the perspective and orthographic projections, the 3D frame start and the frustum planes.
// Matrices are 16 floats in GL column order (row r, column c at index 4c + r).
#pragma once

#include <cstdint>

namespace tdl {

class Lumora3D;

inline constexpr int TRANSFORM_LEVEL_COUNT = 16;
inline constexpr int TRANSFORM_ROTATION_LIMIT = 16;
inline constexpr int TRANSFORM_MATRIX_LIMIT = 16;
// Degrees to radians, as an f32 constant (runtime/math_commands.h holds the f64 one).
inline constexpr float DEGREES_TO_RADIANS_FLOAT = 0.017453292f;
// 89 degrees in radians: the widest angle the field-of-view factor takes.
inline constexpr float FOV_FACTOR_LIMIT_RADIANS = 1.5533430576324463f;

struct TransformRotation {
    float angle = 0;           // degrees
    float x = 0, y = 0, z = 0; // axis, normalised when applied
};

// One level of the stack. Its transform is
//   base * M0 * ... * M(matrixCount-1) * T * R(rotationCount-1) * ... * R0 * S
// with base the previous level's result (identity for level 0); `result` caches it.
struct TransformLevel {
    int32_t matrixCount = 0;   // appended matrices, 0..16
    int32_t rotationCount = 0; // rotations, 0..16
    TransformRotation rotations[TRANSFORM_ROTATION_LIMIT];
    float scale[3] = {1, 1, 1};
    float translation[3] = {0, 0, 0};
    float matrices[TRANSFORM_MATRIX_LIMIT][16] = {}; // appended matrices, column-major
    float result[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t valid = 1; // non-zero while result is up to date
};

// Product out := a * b of two column-major matrices, in f32 (out may alias neither).
void multiplyMatrices(float out[16], const float a[16], const float b[16]);
// The matrix glRotatef builds for an angle in radians about a unit axis, sine and cosine
// taken in double precision.
void axisRotationMatrix(float out[16], float radians, float x, float y, float z);

// Brings the current level's result up to date (nothing when it is valid).
void updateCurrentTransform(Lumora3D& e);
// updateCurrentTransform, then glMultMatrixf with the current result.
void multiplyCurrentTransform(Lumora3D& e);

// Level operations on the current level.
// Translation or scale: result := base, rotations and matrices dropped; the other of the
// two stays as it was.
void setTranslationCommand(Lumora3D& e, float x, float y, float z);
void setScaleCommand(Lumora3D& e, float x, float y, float z);
// Appends a rotation (degrees, axis); the 17th and later are ignored.
void addRotationCommand(Lumora3D& e, float angle, float x, float y, float z);
// Appends a column-major matrix; the 17th and later are ignored.
void multiplyTransformCommand(Lumora3D& e, const float matrix[16]);
// Opens the next level on top of the current result; nothing at level 15.
void pushTransformCommand(Lumora3D& e);
// Back to the previous level; at level 0 the level is reset to the identity.
void popTransformCommand(Lumora3D& e);

void setTextureOffset(Lumora3D& e, float u, float v);
// Takes effect at the next setCamera or start3D.
void setCameraUp(Lumora3D& e, float x, float y, float z);
// Eye and target: the view matrix (also loaded into the current GL matrix), the stack reset
// and the frustum planes.
void setCamera(Lumora3D& e, float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
               float targetZ);
// The 3D frame start: projection from the field of view (degrees; 0 or below gives an
// orthographic projection) and clipping distances, viewport, GL state, default camera.
void start3D(Lumora3D& e, float nearPlane, float farPlane, float fov);

// Recomputes the six normalised planes (right, left, bottom, top, far, near) of
// projection * camera.
void extractFrustumPlanes(Lumora3D& e);
// False when the sphere lies wholly outside one of the planes.
bool sphereInFrustum(const Lumora3D& e, float x, float y, float z, float radius);

// The view matrix of eye, target and up into out, then loaded with glLoadMatrixf.
void lookAt(const float eye[3], const float target[3], const float up[3], float out[16]);
// The glFrustum and glOrtho matrices into out, then multiplied onto the current GL matrix.
void multFrustumMatrix(float left, float right, float bottom, float top, float nearPlane,
                       float farPlane, float out[16]);
void multOrthoMatrix(float left, float right, float bottom, float top, float nearPlane,
                     float farPlane, float out[16]);

// tan(h) by the projection's f32 polynomial (used for the half angle of the field of view).
float projectionTangent(float h);

} // namespace tdl
