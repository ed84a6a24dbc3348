// The mesh data model of 3D objects: the 92-byte vertex record GL reads in place, animation
// frames, surfaces (MeshObject / MeshObjectX) and object slots, with their construction,
// clearing, copying and destruction and the growable arrays that hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "mesh/vector3.h"
#include "runtime/grow_array.h"

namespace tdl {

// Colour words that start a vertex group instead of being a vertex. Every word above
// MESH_COLOUR_LIMIT (-1 to -4 as signed words) is a marker, never a colour.
inline constexpr uint32_t MESH_GROUP_TRIANGLES = 0xFFFFFFFFu; // every three nodes a triangle
inline constexpr uint32_t MESH_GROUP_STRIP = 0xFFFFFFFEu;     // triangle strip
inline constexpr uint32_t MESH_GROUP_FAN = 0xFFFFFFFDu;       // triangle fan
inline constexpr uint32_t MESH_COLOUR_LIMIT = 0xFFFFFFFBu;    // largest real colour word

inline bool isGroupMarker(uint32_t colour) {
    return colour > MESH_COLOUR_LIMIT;
}

// One authored node or triangle corner; also the interleaved vertex format handed to GL with
// sizeof(MeshVertex) as the stride, so the layout below is fixed.
struct MeshVertex {
    Vec3 position; // object-space position
    Vec3 normal;   // vertex normal, unit length once computed
    float u = 0;   // texture coordinates
    float v = 0;
    float bumpLight[3] = {0, 0, 0}; // draw-buffer scratch of the bump effect (0..1 per axis)
    Vec3 tangent;                   // direction of increasing u on the surface
    Vec3 bitangent;                 // direction of increasing v; the cel effect's ramp coordinates
    uint32_t colour = 0;            // 0x00BBGGRR (red in the low byte) or a group marker
    uint8_t paletteIndex = 0;       // index of `colour` in the surface's palette
    uint8_t padding[3] = {0, 0, 0};
    float rgba[4] = {0, 0, 0, 0}; // colour as floats for the GL colour array
};
static_assert(sizeof(MeshVertex) == 92, "GL strides over 92-byte vertex records");
static_assert(std::is_trivially_copyable_v<MeshVertex>, "vertex records are block-copied");
static_assert(std::is_standard_layout_v<MeshVertex>, "GL reads vertex fields by offset");
static_assert(offsetof(MeshVertex, position) == 0);
static_assert(offsetof(MeshVertex, normal) == 12);
static_assert(offsetof(MeshVertex, u) == 24);
static_assert(offsetof(MeshVertex, v) == 28);
static_assert(offsetof(MeshVertex, bumpLight) == 32);
static_assert(offsetof(MeshVertex, tangent) == 44);
static_assert(offsetof(MeshVertex, bitangent) == 56);
static_assert(offsetof(MeshVertex, colour) == 68);
static_assert(offsetof(MeshVertex, paletteIndex) == 72);
static_assert(offsetof(MeshVertex, rgba) == 76);

// Sets a vertex's colour word and its rgba: red, green and blue bytes / 255 and alpha 1, or
// (1, 1, 1, 1) for a group marker.
void setVertexColour(MeshVertex& vertex, uint32_t colour);

// One edge of a frame-0 triangle, linked to the face across it for shadow volumes.
struct EdgeLink {
    int32_t neighbourFace = -1; // face across this edge, -1 for an open edge
    uint8_t silhouette = 0;     // set while shadows are drawn
};

// One animation frame of a surface.
struct MeshFrame {
    GrowArray<MeshVertex> nodes{128, 512};            // authored nodes, markers included
    GrowArray<MeshVertex> triangleVertices{128, 512}; // three corners per triangle
    float radius = 0;                                 // bounding-sphere radius
    float centre[3] = {0, 0, 0};                      // bounding-sphere centre

    MeshFrame() = default;
    MeshFrame(const MeshFrame&) = delete;
    MeshFrame& operator=(const MeshFrame&) = delete;
};

// The mesh part of a surface. Polymorphic through buildTriangles only; the destructor is
// deliberately not virtual: surfaces are always destroyed through their own type, which is
// final so that nothing can derive from it and be destroyed as a surface.
class MeshObject {
  public:
    GrowArray<MeshFrame> frames{128, 512};
    GrowArray<MeshVertex> drawVertices{128, 512}; // draw buffer: frame 0's triangle corners
    GrowArray<uint32_t> palette{128, 512};        // colour words, markers included
    int32_t normalsValid = 0;                     // 1 when the node normals are current
    int32_t tangentsValid = 0;                    // 1 when tangents and bitangents are current

    MeshObject() = default;
    MeshObject(const MeshObject&) = delete;
    MeshObject& operator=(const MeshObject&) = delete;
    ~MeshObject();

    // Rebuilds the triangle lists and the draw buffer from the nodes; nothing here.
    virtual void buildTriangles() {}
};

// A surface: a mesh with its GL objects, shadow data and texture layers.
class MeshObjectX final : public MeshObject {
  public:
    int32_t hasVertexColours = 0;          // some palette colour is neither a marker nor white
    uint32_t staticVbo = 0;                // GL buffer holding frame 0 (0 = none), owned
    uint32_t streamVbo = 0;                // GL buffer refilled per draw (0 = none), owned
    uint32_t celRampTexture = 0;           // GL texture of the cel-shading ramp (0 = none), owned
    float celRampRowScale = 0;             // 1 / rows of the ramp texture
    GrowArray<EdgeLink> edges{128, 512};   // three per face of frame 0
    GrowArray<uint8_t> litFaces{128, 512}; // lit flag per face of frame 0
    int32_t textureLayer0 = 0;             // index into the slot's textureNames for texture unit 0
    int32_t textureLayer1 = 0;             // and for texture unit 1

    MeshObjectX() = default;
    ~MeshObjectX();

    // Triangle lists, draw buffer and hasVertexColours from the nodes (mesh/triangle_lists).
    void buildTriangles() override;
};

// One object slot of the 3D object.
struct ObjectSlot {
    uint8_t used = 0;               // 1 when the slot holds a drawable object
    uint8_t perSurfaceTextures = 0; // surfaces choose textures through their layers
    GrowArray<MeshObjectX> surfaces{128, 512};
    GrowArray<uint32_t> textureNames{128, 512}; // GL textures owned by the slot

    ObjectSlot();  // empty arrays, then resetObjectSlot with freeMemory
    ~ObjectSlot(); // resetObjectSlot with freeMemory
    ObjectSlot(const ObjectSlot&) = delete;
    ObjectSlot& operator=(const ObjectSlot&) = delete;
};

// Records. The constructors above give the constructed state; these functions put an
// existing record back into it or copy between records. The copies return false, leaving
// the array that could not be copied as it was, only when memory runs out.

// Releases both node blocks and sets growth step 128, minimum capacity 512 (bounds kept).
void constructMeshFrame(MeshFrame& frame);
// Releases both blocks; counts and capacities 0.
void destroyMeshFrame(MeshFrame& frame);
// Deep copy of nodes, triangle vertices and bounds; the destination's arrays get growth step
// and minimum capacity 1. Nothing happens when both are the same record.
bool copyMeshFrame(MeshFrame& destination, const MeshFrame& source);

// Empties a mesh completely and resets its arrays to step 128, minimum 512, flags 0.
void constructMeshObject(MeshObject& mesh);
// Empties the mesh part: counts 0 and flags 0; with freeMemory every block is released,
// without it the frame block and each frame's blocks stay for reuse.
void clearMeshObject(MeshObject& mesh, bool freeMemory);
void destroyMeshObject(MeshObject& mesh);
// Copy-assignment of the MeshObject part (frames, draw buffer, palette, flags).
bool copyMeshObject(MeshObject& destination, const MeshObject& source);
// Copy-assignment of a surface without its texture layers; GL names are shared, not
// duplicated.
bool copyMeshObjectX(MeshObjectX& destination, const MeshObjectX& source);

// Empties a surface: clearMeshObject, edge links and lit faces emptied (released with
// freeMemory, growth step and minimum 64), its GL buffers and cel ramp texture deleted.
void clearMeshObjectX(MeshObjectX& surface, bool freeMemory);

// Empties a slot: surfaces cleared (destroyed and released with freeMemory), its GL textures
// deleted, flags 0, growth step and minimum capacity of both arrays 1.
void resetObjectSlot(ObjectSlot& slot, bool freeMemory);

// Replaces destination by a copy of source by the array copy rule: capacity 512 for a source
// capacity up to 512, else (capacity / 128 + 1) * 128; count, growth step and minimum taken
// from the source. Also the rule of the draw buffer rebuilt from frame 0.
bool copyVertexArray(GrowArray<MeshVertex>& destination, const GrowArray<MeshVertex>& source);

// Arrays: make room for n elements by the reserve rule, keeping the count. n comes from
// callers and files: a negative n needs no room; false when n or the block does not fit or
// memory runs out (the array is then unchanged).
bool reserveVertexArray(GrowArray<MeshVertex>& array, int64_t n);
bool reserveIntArray(GrowArray<uint32_t>& array, int64_t n);
bool reserveIntArray(GrowArray<int32_t>& array, int64_t n);
bool reserveIntArray(GrowArray<float>& array, int64_t n);
bool reserveMeshFrameArray(GrowArray<MeshFrame>& array, int64_t n);
bool reserveMeshArray(GrowArray<MeshObjectX>& array, int64_t n);
// reserveMeshArray, then count := n (surfaces beyond n stay constructed and untouched).
// False for a negative n.
bool resizeMeshArray(GrowArray<MeshObjectX>& array, int64_t n);
bool reserveObjectSlots(GrowArray<ObjectSlot>& slots, int64_t n);

} // namespace tdl
