// Collision and picking against the 3D object's slots: sphere, oriented box, ray and cone
// tests over the triangles of one frame of each surface, in object space (the query is moved
// there with the rigid inverse of the current transform), and the point-in-box test that
// follows the current transform. Main thread only.
#pragma once

#include "engine3d/engine3d_globals.h"

#include <cstdint>

#include "mesh/mesh_model.h"
#include "mesh/vector3.h"

namespace tdl {

// -1 after a miss, else the face (triangle) number of the last hit.
int32_t getLastCollisionFace();

// The rigid inverse of the current transform level (brought up to date first): the 3x3 part
// transposed, the translation -R^T t. A scale in the transform is not divided out.
void rigidInverseOfCurrentTransform(Lumora3D& e, float out[16]);

// Bit approximation of the square root of a non-negative x (negative below 1: only its
// square is used).
float fastSqrt(float x);

// Box of centre c and half-axis vectors a0, a1, a2 (their lengths are the half sizes).
bool collideMeshBox(Lumora3D& e, const MeshObjectX& surface, int32_t frame, const Vec3& c,
                    const Vec3& a0, const Vec3& a1, const Vec3& a2);
bool collideObjectBox(Lumora3D& e, int32_t slot, int32_t frame, const Vec3& c, const Vec3& a0,
                      const Vec3& a1, const Vec3& a2);

bool collideMeshSphere(Lumora3D& e, const MeshObjectX& surface, int32_t frame, float radius,
                       float x, float y, float z);
bool collideObjectSphere(Lumora3D& e, int32_t slot, int32_t frame, float radius, float x, float y,
                         float z);

// Signed distance along the normalised direction to the nearest triangle ahead, else to the
// nearest one behind (negative), else 0. A line that passes outside the frame's bounding
// sphere (with a margin for rounding) is rejected before any triangle is tested.
float collideMeshRay(Lumora3D& e, const MeshObjectX& surface, int32_t frame, float ox, float oy,
                     float oz, float dx, float dy, float dz);
// collideMeshRay without its early rejection of a line that passes outside the frame's
// bounding sphere: every triangle is tested. The results are the same; tests and benchmarks
// compare the two.
float collideMeshRayEveryTriangle(Lumora3D& e, const MeshObjectX& surface, int32_t frame, float ox,
                                  float oy, float oz, float dx, float dy, float dz);
float collideObjectRay(Lumora3D& e, int32_t slot, int32_t frame, float ox, float oy, float oz,
                       float dx, float dy, float dz);

// Cone of apex (x, y, z), axis (dx, dy, dz) and half-angle in degrees: 1 on a hit, else 0.
float collideMeshCone(Lumora3D& e, const MeshObjectX& surface, int32_t frame, float x, float y,
                      float z, float dx, float dy, float dz, float halfAngle);
float collideObjectCone(Lumora3D& e, int32_t slot, int32_t frame, float x, float y, float z,
                        float dx, float dy, float dz, float halfAngle);

// The sphere at (x, y, z) touches the box of half sizes hx, hy, hz centred on the current
// transform's origin and aligned with its axes.
bool sphereInTransformedBox(Lumora3D& e, float x, float y, float z, float radius, float hx,
                            float hy, float hz);

} // namespace tdl
