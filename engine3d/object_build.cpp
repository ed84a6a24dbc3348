// The object-building protocol on the 3D object's build slot, build frame and template
// vertex. The surface under construction is surface 0 of the slot; it counts as free
// (used 0) until endObjectBuild succeeds.
#include "engine3d/object_build.h"

#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "mesh/mesh_normals.h"
#include "mesh/surface_ops.h"
#include "runtime/error_log.h"
#include "runtime/runtime_errors.h"

namespace tdl {

// Slot number of the object under construction, or -1 when none is open. beginObjectBuild sets it
// only after surface 0 and frame 0 are ready, and every return path of endObjectBuild puts it back
// to -1.
int32_t buildSlot = -1;

namespace {

// Only types 0 and 2 have their own markers; any other value, such as 1, 5 or a negative number,
// becomes a strip.
uint32_t groupMarker(int32_t groupType) {
    if (groupType == 0) return MESH_GROUP_TRIANGLES;
    if (groupType == 2) return MESH_GROUP_FAN;
    return MESH_GROUP_STRIP;
}

// The frame being built, or null when no object is under construction.
MeshFrame* buildTarget(Lumora3D& e) {
    // Each check returns null rather than reach into a slot without surface 0 or a build frame
    // outside its frames. All the build calls use this as their test for an open build.
    ObjectSlot* found = objectSlotAt(e, buildSlot);
    if (found == nullptr) return nullptr;
    ObjectSlot& slot = *found;
    if (slot.surfaces.count == 0) return nullptr;
    MeshObjectX& surface = slot.surfaces[0];
    if (e.buildFrame < 0 || static_cast<uint32_t>(e.buildFrame) >= surface.frames.count)
        return nullptr;
    return &surface.frames[static_cast<uint32_t>(e.buildFrame)];
}

} // namespace

void beginObjectBuild(Lumora3D& e, int32_t slotNumber, int32_t groupType) {
    ObjectSlot* found = objectSlotAt(e, slotNumber);
    if (found == nullptr) return;
    e.buildFrame = 0;
    ObjectSlot& slot = *found;
    // Resetting clears buildSlot's meaning for this slot, so buildSlot is also set to -1 next; an
    // allocation failure below then leaves no build open.
    resetObjectSlot(slot, false);
    buildSlot = -1;
    if (!resizeMeshArray(slot.surfaces, 1)) return;
    MeshObjectX& surface = slot.surfaces[0];
    if (!reserveMeshFrameArray(surface.frames, 1)) {
        // Dropping the surface count makes buildTarget and endObjectBuild see no surface, so the
        // half-made slot is closed quietly.
        slot.surfaces.count = 0;
        return;
    }
    surface.frames.count = 1;
    // The counts are cleared explicitly so frame 0 starts empty, whatever the reserved storage
    // held.
    surface.frames[0].nodes.count = 0;
    surface.frames[0].triangleVertices.count = 0;
    buildSlot = slotNumber;
    e.buildTemplate.normal = Vec3{0, 0, 1};
    // This must come after buildSlot is set, because beginVertexGroup needs an open build. Frame
    // 0's first node is therefore a group marker, so the first vertex added prints "0 2".
    beginVertexGroup(e, groupType);
}

void selectBuildFrame(Lumora3D& e, int32_t n) {
    if (n < 0 || n >= MAX_BUILD_FRAMES || !buildTarget(e)) return;
    MeshObjectX& surface = e.slots[static_cast<uint32_t>(buildSlot)].surfaces[0];
    // For example, n = 3 on a one-frame surface makes wanted 4 and creates frames 1 to 3 empty.
    const uint32_t wanted = static_cast<uint32_t>(n) + 1;
    if (wanted > surface.frames.count) {
        if (!reserveMeshFrameArray(surface.frames, wanted)) return;
        for (uint32_t f = surface.frames.count; f < wanted; ++f) {
            surface.frames[f].nodes.count = 0;
            surface.frames[f].triangleVertices.count = 0;
        }
        surface.frames.count = wanted;
    }
    MeshFrame& frame = surface.frames[static_cast<uint32_t>(n)];
    // Only frame n gets a copy of frame 0's first node, the opening group marker. Frames skipped
    // on the way, such as 1 and 2 for n = 3, stay empty.
    if (frame.nodes.count == 0 && surface.frames[0].nodes.count > 0) {
        const MeshVertex first = surface.frames[0].nodes[0];
        // If the push fails, the build frame stays as it was.
        if (!frame.nodes.push(first)) return;
    }
    e.buildFrame = n;
}

void setBuildNormal(Lumora3D& e, float x, float y, float z) {
    if (buildSlot < 0) return;
    e.buildTemplate.normal = Vec3{x, y, z};
}

void addBuildVertex(Lumora3D& e, float x, float y, float z, float u, float v, uint32_t colour) {
    MeshFrame* frame = buildTarget(e);
    if (!frame) return;
    MeshVertex& t = e.buildTemplate;
    t.position = Vec3{x, y, z};
    t.u = u;
    // For example, v = 0.25 is stored as -0.25. The template's normal is not touched here, so the
    // last normal set carries over to each later vertex.
    t.v = -v;
    setVertexColour(t, colour);
    if (!frame->nodes.push(t)) return;
    // The count includes the group markers.
    std::printf("%d %d\n", e.buildFrame, static_cast<int>(frame->nodes.count));
}

void beginVertexGroup(Lumora3D& e, int32_t groupType) {
    MeshFrame* frame = buildTarget(e);
    if (!frame) return;
    // The marker has every field zeroed except its colour, and it counts as a node of the frame.
    MeshVertex marker{};
    setVertexColour(marker, groupMarker(groupType));
    frame->nodes.push(marker);
}

void endObjectBuild(Lumora3D& e) {
    ObjectSlot* found = objectSlotAt(e, buildSlot);
    if (found == nullptr) {
        buildSlot = -1;
        return;
    }
    ObjectSlot& slot = *found;
    slot.perSurfaceTextures = 0;
    if (slot.surfaces.count == 0) {
        buildSlot = -1;
        return;
    }
    MeshObjectX& surface = slot.surfaces[0];
    // Node counts include the markers: one marker and one vertex make 2, so the object is dropped.
    if (surface.frames.count == 0 || surface.frames[0].nodes.count <= 2) {
        clearMeshObjectX(surface, true);
        slot.used = 0;
        buildSlot = -1;
        return;
    }
    // The slot is marked in use here and set back to 0 if a frame's node count differs.
    slot.used = 1;
    // Every frame must match frame 0's node count, markers included. Only the first frame that
    // differs is reported, and the surface then keeps its frames without a palette or triangles.
    const uint32_t expected = surface.frames[0].nodes.count;
    for (uint32_t f = 1; f < surface.frames.count; ++f) {
        const uint32_t have = surface.frames[f].nodes.count;
        if (have == expected) continue;
        const std::string text = "Frame " + std::to_string(f) + " has " + std::to_string(have) +
                                 " nodes, but must have (like frame 0) " +
                                 std::to_string(expected) + " nodes\n";
        // The debugger output is silent without a debugger; the log keeps the reason.
        debugOutput(StringValue(text.c_str()));
        appendErrorLog(text.c_str());
        slot.used = 0;
        buildSlot = -1;
        return;
    }
    rebuildMeshPalette(surface);
    // Smoothing values other than 1 and 2 leave the normals as they were built.
    if (e.smoothing == 1)
        computeMeshNormals(surface, true, false, false);
    else if (e.smoothing == 2)
        computeMeshNormals(surface, true, true, false);
    // Triangles are built only when the draw buffer is still empty. The bounds are computed after
    // them, from the frames' triangle vertices.
    if (surface.drawVertices.count == 0) surface.buildTriangles();
    computeFrameBounds(surface);
    buildSlot = -1;
}

} // namespace tdl
