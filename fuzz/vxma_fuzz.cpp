// Fuzz target for the VXMA text reader: a parse either fails with the document empty or
// converts into a mesh of at most VXMA_NODES_PER_BYTE nodes per byte of its text, whose
// palette indexes lie inside the palette; the mesh then goes through triangle building.
#include "mesh/triangle_lists.h"
#include "mesh/vxma_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tdl::VxmaDocument document;
    if (!tdl::parseVxmaText(document, data, static_cast<int64_t>(size))) {
        if (document.faces.count || document.frames.count || document.texCoords.count) std::abort();
        return 0;
    }
    tdl::MeshObjectX surface;
    if (!tdl::convertVxmaToMesh(document, surface)) return 0;
    int64_t nodes = 0;
    for (uint32_t f = 0; f < surface.frames.count; ++f) {
        const tdl::MeshFrame& frame = surface.frames[f];
        nodes += frame.nodes.count;
        for (uint32_t i = 0; i < frame.nodes.count; ++i)
            if (frame.nodes[i].paletteIndex >= surface.palette.count) std::abort();
    }
    if (nodes > tdl::VXMA_NODES_PER_BYTE * static_cast<int64_t>(size)) std::abort();
    tdl::buildTriangles(surface);
    return 0;
}
