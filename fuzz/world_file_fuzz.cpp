// Fuzz target for the world-file loader over the world text held in memory, with small
// fixed fixtures (a BMP, a PNG and a VXMA object) in a scratch folder that is the working
// folder: the loader always answers 1 with the slot in use, keeps its counts inside the
// limits, and every surface it read has frame 0's triangles in its draw buffer. Needs a GL context
// (SDL's offscreen driver) for the texture uploads.
#include "graphics/bmp_codec.h"
#include "graphics/image_buffer.h"
#include "graphics/png_codec.h"
#include "mesh/world_file.h"
#include "platform/gl.h"
#include "platform/window.h"
#include "runtime/memory_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

char fixtureFolder[] = "/tmp/tdl_world_fuzz_XXXXXX";

// The fixtures go with the process.
void removeFixtures() {
    for (const char* name : {"a.bmp", "b.vxa", "c.png"})
        std::remove(name);
    rmdir(fixtureFolder);
}

bool prepare() {
    // A temporary folder named like a memory file keeps the diagnostic log unwritten.
    setenv("TMPDIR", "mem://", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (mkdtemp(fixtureFolder) == nullptr || chdir(fixtureFolder) != 0) return false;
    std::atexit(removeFixtures);
    tdl::ImageBuffer image;
    if (!tdl::resizeImageBuffer(image, 4, 4)) return false;
    std::memset(image.pixels, 200, 4 * 4 * 4);
    if (!tdl::writeBmpFile("a.bmp", image) || !tdl::writePngFile("c.png", image.pixels, 4, 4))
        return false;
    std::FILE* object = std::fopen("b.vxa", "wb");
    if (!object) return false;
    std::fputs("VXMA 1.1 1 0 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1",
               object);
    std::fclose(object);
    static tdl::WindowHandle window = tdl::createWindow("fuzz", 64, 64, tdl::PixelFormatRequest{});
    static tdl::GlContextHandle context = window ? tdl::createGlContext(window) : nullptr;
    return context && tdl::makeGlContextCurrent(window, context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = prepare();
    if (!ready) std::abort();
    char name[tdl::MEMORY_FILE_NAME_CAPACITY];
    if (!tdl::makeMemoryFileName(name, sizeof name, data, size)) return 0;
    tdl::registerMemoryBlock(data, size);
    {
        tdl::ObjectSlot slot;
        if (tdl::loadWorldFile(name, slot, 0xFF00FF) != 1 || slot.used != 1 ||
            slot.perSurfaceTextures != 1)
            std::abort();
        if (slot.textureNames.count > tdl::WORLD_MAX_TEXTURES ||
            slot.surfaces.count > tdl::WORLD_MAX_OBJECTS)
            std::abort();
        for (uint32_t s = 0; s < slot.surfaces.count; ++s) {
            const tdl::MeshObjectX& surface = slot.surfaces[s];
            if (surface.frames.count > 0 &&
                surface.drawVertices.count != surface.frames[0].triangleVertices.count)
                std::abort();
            (void)tdl::slotLayerTexture(slot, surface.textureLayer0);
        }
    }
    tdl::releaseMemoryBlock(data);
    return 0;
}
