// Fuzz target for the VXM reader over a file held in memory: a load either fails with the
// mesh left empty or gives nodes whose palette indexes lie inside the palette; a loaded
// mesh then goes through triangle building and edge linking.
#include "mesh/triangle_lists.h"
#include "mesh/vxm_file.h"
#include "runtime/memory_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A temporary folder named like a memory file keeps the diagnostic log unwritten.
    static const bool quietLog = setenv("TMPDIR", "mem://", 1) == 0;
    (void)quietLog;
    char name[tdl::MEMORY_FILE_NAME_CAPACITY];
    if (!tdl::makeMemoryFileName(name, sizeof name, data, size)) return 0;
    tdl::registerMemoryBlock(data, size);
    tdl::MeshObjectX surface;
    if (tdl::loadVxmObject(surface, name)) {
        for (uint32_t f = 0; f < surface.frames.count; ++f) {
            const tdl::MeshFrame& frame = surface.frames[f];
            for (uint32_t i = 0; i < frame.nodes.count; ++i)
                if (frame.nodes[i].paletteIndex >= surface.palette.count) std::abort();
        }
        tdl::buildTriangles(surface);
        tdl::buildEdgeLinks(surface);
        const uint32_t faces = surface.drawVertices.count / 3;
        for (uint32_t e = 0; e < surface.edges.count; ++e) {
            const int32_t n = surface.edges[e].neighbourFace;
            if (n < -1 || n >= static_cast<int32_t>(faces)) std::abort();
        }
    } else if (surface.frames.count != 0 || surface.palette.count != 0) {
        std::abort();
    }
    tdl::releaseMemoryBlock(data);
    return 0;
}
