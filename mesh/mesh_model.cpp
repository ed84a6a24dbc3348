// The mesh data model: blocks of class records (frames, surfaces, slots) are constructed for
// their whole capacity at once, grown by copying the live records and destroying the old
// block last first, and copied whole by the array copy rule.
#include "mesh/mesh_model.h"

#include <GL/gl.h>

#include <cstring>
#include <new>

#include "graphics/gl_extensions.h"
#include "graphics/render_state.h"
#include "platform/memory.h"

namespace tdl {

namespace {

// Largest request the reserve rule can serve: the new capacity must exceed n in 32 bits.
constexpr int64_t MAX_RESERVE = static_cast<int64_t>(UINT32_MAX) - 1;

// A block of `capacity` records, every one constructed from record `filled` on; null when
// the size does not fit or memory runs out. Only plain data may leave records before
// `filled` to the caller, who copies them in as whole blocks next.
template <typename T> T* newConstructedBlock(uint64_t capacity, uint64_t filled = 0) {
    if (!std::is_trivially_copyable_v<T>) filled = 0;
    if (capacity == 0 || capacity > UINT32_MAX || filled > capacity) return nullptr;
    if (capacity > (SIZE_MAX / 2) / sizeof(T)) return nullptr;
    T* block = static_cast<T*>(::operator new(sizeof(T) * capacity, std::nothrow));
    if (!block) return nullptr;
    prepareLargeBlock(block, sizeof(T) * capacity); // written whole just below
    for (uint64_t i = filled; i < capacity; ++i)
        new (&block[i]) T();
    return block;
}

// Destroys every constructed record of a block, last first, and frees it.
template <typename T> void destroyBlock(T* block, uint32_t capacity) {
    if (!block) return;
    for (uint32_t i = capacity; i > 0; --i)
        block[i - 1].~T();
    ::operator delete(block);
}

// Releases an array's block last first; count and capacity 0, growth parameters kept.
template <typename T> void releaseLastFirst(GrowArray<T>& array) {
    destroyBlock(array.data, array.capacity);
    array.data = nullptr;
    array.count = 0;
    array.capacity = 0;
}

// Copies the live records of `from` into a fresh block, records one by one through
// copyRecord, plain data as one block copy.
template <typename T, typename CopyRecord>
bool copyLiveRecords(T* to, const T* from, uint32_t count, CopyRecord copyRecord) {
    if constexpr (std::is_trivially_copyable_v<T>) {
        if (count) std::memcpy(static_cast<void*>(to), from, sizeof(T) * count);
        return true;
    } else {
        for (uint32_t i = 0; i < count; ++i)
            if (!copyRecord(to[i], from[i])) return false;
        return true;
    }
}

// Grows an array of class records to hold n by the reserve rule: the live records are copied
// into the new block, `forget` is applied to each original (so that the destruction of the old
// block deletes nothing the copies still name), and the old block is destroyed.
template <typename T, typename CopyRecord, typename Forget>
bool growRecords(GrowArray<T>& array, int64_t n, CopyRecord copyRecord, Forget forget) {
    if (n < 0 || static_cast<int64_t>(array.capacity) > n) return true;
    if (n > MAX_RESERVE) return false;
    const uint32_t capacity =
        growArrayCapacityFor(static_cast<uint32_t>(n), array.growthStep, array.minimumCapacity);
    if (capacity == 0 || capacity < n) return false;
    T* block = newConstructedBlock<T>(capacity);
    if (!block) return false;
    if (!copyLiveRecords(block, array.data, array.count, copyRecord)) {
        for (uint32_t i = 0; i < array.count; ++i)
            forget(block[i]);
        destroyBlock(block, capacity);
        return false;
    }
    for (uint32_t i = 0; i < array.count; ++i)
        forget(array.data[i]);
    destroyBlock(array.data, array.capacity);
    array.data = block;
    array.capacity = capacity;
    return true;
}

// The array copy rule: destination becomes a copy of source in a new block whose capacity is
// 512 for a source capacity up to 512, else (capacity / 128 + 1) * 128; it takes the source's
// count, growth step and minimum capacity; its old block is released afterwards. A source
// whose capacity is negative as a signed word yields an empty array without a block.
template <typename T, typename CopyRecord, typename Forget>
bool assignArrayCopy(GrowArray<T>& destination, const GrowArray<T>& source, CopyRecord copyRecord,
                     Forget forget) {
    if (&destination == &source) return true;
    if (source.capacity > static_cast<uint32_t>(INT32_MAX)) {
        releaseLastFirst(destination);
        return true;
    }
    const uint64_t capacity =
        source.capacity <= 512 ? 512 : (static_cast<uint64_t>(source.capacity) / 128 + 1) * 128;
    // Plain records before the count are copied in whole below, not constructed first.
    T* block = newConstructedBlock<T>(capacity, source.count);
    if (!block) return false;
    if (!copyLiveRecords(block, source.data, source.count, copyRecord)) {
        for (uint32_t i = 0; i < source.count; ++i)
            forget(block[i]);
        destroyBlock(block, static_cast<uint32_t>(capacity));
        return false;
    }
    destroyBlock(destination.data, destination.capacity);
    destination.data = block;
    destination.capacity = static_cast<uint32_t>(capacity);
    destination.count = source.count;
    destination.growthStep = source.growthStep;
    destination.minimumCapacity = source.minimumCapacity;
    return true;
}

template <typename T> bool assignPlainCopy(GrowArray<T>& destination, const GrowArray<T>& source) {
    static_assert(std::is_trivially_copyable_v<T>);
    return assignArrayCopy(
        destination, source, [](T&, const T&) { return true; }, [](T&) {});
}

template <typename T> bool reservePlain(GrowArray<T>& array, int64_t n) {
    if (n < 0) return true;
    if (n > MAX_RESERVE) return false;
    return array.reserve(static_cast<uint32_t>(n));
}

// A surface moved into a new record: the copy now owns the GL names.
void forgetSurfaceGlNames(MeshObjectX& surface) {
    surface.staticVbo = 0;
    surface.streamVbo = 0;
    surface.celRampTexture = 0;
}

// The surface copy the arrays use: copyMeshObjectX plus the two texture layers.
bool copySurfaceWithLayers(MeshObjectX& destination, const MeshObjectX& source) {
    if (!copyMeshObjectX(destination, source)) return false;
    destination.textureLayer0 = source.textureLayer0;
    destination.textureLayer1 = source.textureLayer1;
    return true;
}

bool copySlot(ObjectSlot& destination, const ObjectSlot& source) {
    destination.used = source.used;
    destination.perSurfaceTextures = source.perSurfaceTextures;
    return assignArrayCopy(destination.surfaces, source.surfaces, copySurfaceWithLayers,
                           forgetSurfaceGlNames) &&
           assignPlainCopy(destination.textureNames, source.textureNames);
}

// A slot moved into a new record: its surfaces' GL names and its textures stay with the copy.
void forgetSlotGlNames(ObjectSlot& slot) {
    for (uint32_t i = 0; i < slot.surfaces.count; ++i)
        forgetSurfaceGlNames(slot.surfaces[i]);
    slot.textureNames.count = 0;
}

void forgetNothing(MeshFrame&) {}

} // namespace

void setVertexColour(MeshVertex& vertex, uint32_t colour) {
    vertex.colour = colour;
    if (isGroupMarker(colour)) {
        vertex.rgba[0] = vertex.rgba[1] = vertex.rgba[2] = 1.0f;
    } else {
        vertex.rgba[0] = static_cast<float>(colour & 0xFF) / 255.0f;
        vertex.rgba[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
        vertex.rgba[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    }
    vertex.rgba[3] = 1.0f;
}

void constructMeshFrame(MeshFrame& frame) {
    destroyMeshFrame(frame);
    frame.nodes.growthStep = frame.triangleVertices.growthStep = 128;
    frame.nodes.minimumCapacity = frame.triangleVertices.minimumCapacity = 512;
}

void destroyMeshFrame(MeshFrame& frame) {
    frame.nodes.release();
    frame.triangleVertices.release();
}

bool copyMeshFrame(MeshFrame& destination, const MeshFrame& source) {
    if (&destination == &source) return true;
    destination.nodes.count = 0;
    destination.triangleVertices.count = 0;
    destination.nodes.growthStep = destination.nodes.minimumCapacity = 1;
    destination.triangleVertices.growthStep = destination.triangleVertices.minimumCapacity = 1;
    if (!destination.nodes.reserve(source.nodes.count) ||
        !destination.triangleVertices.reserve(source.triangleVertices.count))
        return false;
    destination.nodes.count = source.nodes.count;
    destination.triangleVertices.count = source.triangleVertices.count;
    if (source.nodes.count)
        std::memcpy(destination.nodes.data, source.nodes.data,
                    sizeof(MeshVertex) * source.nodes.count);
    if (source.triangleVertices.count)
        std::memcpy(destination.triangleVertices.data, source.triangleVertices.data,
                    sizeof(MeshVertex) * source.triangleVertices.count);
    destination.radius = source.radius;
    for (int i = 0; i < 3; ++i)
        destination.centre[i] = source.centre[i];
    return true;
}

MeshObject::~MeshObject() {
    destroyMeshObject(*this);
}

void constructMeshObject(MeshObject& mesh) {
    destroyMeshObject(mesh);
    mesh.frames.growthStep = mesh.drawVertices.growthStep = mesh.palette.growthStep = 128;
    mesh.frames.minimumCapacity = mesh.drawVertices.minimumCapacity = 512;
    mesh.palette.minimumCapacity = 512;
}

void clearMeshObject(MeshObject& mesh, bool freeMemory) {
    if (freeMemory) mesh.palette.release();
    mesh.palette.count = 0;
    if (freeMemory) mesh.drawVertices.release();
    mesh.drawVertices.count = 0;
    for (uint32_t i = 0; i < mesh.frames.count; ++i) {
        MeshFrame& frame = mesh.frames[i];
        if (freeMemory) {
            destroyMeshFrame(frame);
        } else {
            frame.nodes.count = 0;
            frame.triangleVertices.count = 0;
        }
    }
    if (freeMemory) releaseLastFirst(mesh.frames);
    mesh.frames.count = 0;
    mesh.normalsValid = 0;
    mesh.tangentsValid = 0;
}

void destroyMeshObject(MeshObject& mesh) {
    clearMeshObject(mesh, true);
    releaseLastFirst(mesh.frames);
    mesh.drawVertices.release();
    mesh.palette.release();
}

bool copyMeshObject(MeshObject& destination, const MeshObject& source) {
    if (&destination == &source) return true;
    if (!assignArrayCopy(destination.frames, source.frames, copyMeshFrame, forgetNothing) ||
        !copyVertexArray(destination.drawVertices, source.drawVertices) ||
        !assignPlainCopy(destination.palette, source.palette))
        return false;
    destination.normalsValid = source.normalsValid;
    destination.tangentsValid = source.tangentsValid;
    return true;
}

bool copyMeshObjectX(MeshObjectX& destination, const MeshObjectX& source) {
    if (&destination == &source) return true;
    if (!copyMeshObject(destination, source)) return false;
    destination.hasVertexColours = source.hasVertexColours;
    destination.staticVbo = source.staticVbo;
    destination.streamVbo = source.streamVbo;
    destination.celRampTexture = source.celRampTexture;
    destination.celRampRowScale = source.celRampRowScale;
    return assignPlainCopy(destination.edges, source.edges) &&
           assignPlainCopy(destination.litFaces, source.litFaces);
}

MeshObjectX::~MeshObjectX() {
    clearMeshObjectX(*this, true);
    edges.release();
    litFaces.release();
}

void clearMeshObjectX(MeshObjectX& surface, bool freeMemory) {
    clearMeshObject(surface, freeMemory);
    if (freeMemory) {
        surface.edges.release();
        surface.litFaces.release();
    }
    surface.edges.count = 0;
    surface.litFaces.count = 0;
    surface.edges.growthStep = surface.edges.minimumCapacity = 64;
    surface.litFaces.growthStep = surface.litFaces.minimumCapacity = 64;
    // Buffer objects exist only where the buffer-object entry points do.
    if (glExtensions.glBindBufferARB && glExtensions.glDeleteBuffersARB) {
        if (surface.staticVbo) glExtensions.glDeleteBuffersARB(1, &surface.staticVbo);
        if (surface.streamVbo) glExtensions.glDeleteBuffersARB(1, &surface.streamVbo);
    }
    if (surface.celRampTexture) deleteTextures(1, &surface.celRampTexture);
    forgetSurfaceGlNames(surface);
}

ObjectSlot::ObjectSlot() {
    resetObjectSlot(*this, true);
}

ObjectSlot::~ObjectSlot() {
    resetObjectSlot(*this, true);
}

void resetObjectSlot(ObjectSlot& slot, bool freeMemory) {
    for (uint32_t i = 0; i < slot.surfaces.count; ++i)
        clearMeshObjectX(slot.surfaces[i], freeMemory);
    if (freeMemory) releaseLastFirst(slot.surfaces);
    slot.used = 0;
    slot.surfaces.count = 0;
    slot.perSurfaceTextures = 0;
    if (slot.textureNames.count > 0)
        deleteTextures(static_cast<GLsizei>(slot.textureNames.count), slot.textureNames.data);
    if (freeMemory) slot.textureNames.release();
    slot.textureNames.count = 0;
    slot.surfaces.growthStep = slot.surfaces.minimumCapacity = 1;
    slot.textureNames.growthStep = slot.textureNames.minimumCapacity = 1;
}

bool copyVertexArray(GrowArray<MeshVertex>& destination, const GrowArray<MeshVertex>& source) {
    return assignPlainCopy(destination, source);
}

bool reserveVertexArray(GrowArray<MeshVertex>& array, int64_t n) {
    return reservePlain(array, n);
}
bool reserveIntArray(GrowArray<uint32_t>& array, int64_t n) {
    return reservePlain(array, n);
}
bool reserveIntArray(GrowArray<int32_t>& array, int64_t n) {
    return reservePlain(array, n);
}
bool reserveIntArray(GrowArray<float>& array, int64_t n) {
    return reservePlain(array, n);
}

bool reserveMeshFrameArray(GrowArray<MeshFrame>& array, int64_t n) {
    return growRecords(array, n, copyMeshFrame, forgetNothing);
}

bool reserveMeshArray(GrowArray<MeshObjectX>& array, int64_t n) {
    return growRecords(array, n, copySurfaceWithLayers, forgetSurfaceGlNames);
}

bool resizeMeshArray(GrowArray<MeshObjectX>& array, int64_t n) {
    if (n < 0 || !reserveMeshArray(array, n)) return false;
    array.count = static_cast<uint32_t>(n);
    return true;
}

bool reserveObjectSlots(GrowArray<ObjectSlot>& slots, int64_t n) {
    return growRecords(slots, n, copySlot, forgetSlotGlNames);
}

} // namespace tdl
