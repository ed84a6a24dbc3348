// World files whose counts state far more than their lines hold, through loadWorldFile,
// beside a world file naming one real 1024 x 1024 PNG texture loaded in the same run: the
// 28-byte file stating 65,536 textures; that with 4,096 objects too; and 20,000 lines each
// naming the same 16 x 16 texture. Each row loads its file and the peer in turn, many
// times, and reports the median processor time of each (this thread's, so a busy machine's
// other work does not count) and their ratio. Runs on SDL's offscreen driver unless
// SDL_VIDEODRIVER says otherwise; the files are written into a temporary folder.
#include "graphics/image_buffer.h"
#include "graphics/png_codec.h"
#include "mesh/mesh_model.h"
#include "mesh/world_file.h"
#include "platform/gl.h"
#include "platform/window.h"

#include "bench_children.h"
#include "bench_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int ROUNDS = 11;

struct Files {
    std::filesystem::path folder;
    std::string statedTextures, statedBoth, manyLines, oneTexture;
    bool ready = false;

    std::string write(const char* name, const std::string& text) const {
        const std::string path = (folder / name).string();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return "";
        const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        return std::fclose(f) == 0 && written ? path : "";
    }

    Files() {
        folder = bench::makeScratchFolder("tdl_world_bench_");
        if (folder.empty()) return;
        // A smooth picture with some noise, as a real texture holds.
        std::vector<uint8_t> pixels(1024 * 1024 * 4);
        uint32_t seed = 7;
        for (size_t i = 0; i < pixels.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i / 4 % 1024 / 4 + (seed >> 29));
        }
        std::vector<uint8_t> small(16 * 16 * 4, 200);
        if (!tdl::writePngFile((folder / "texture.png").c_str(), pixels.data(), 1024, 1024) ||
            !tdl::writePngFile((folder / "small.png").c_str(), small.data(), 16, 16))
            return;
        statedTextures = write("stated_textures.vxw", ";VXW\n[textures]\ncount=65536\n");
        statedBoth = write("stated_both.vxw", ";VXW\n[textures]\ncount=65536\n[objects]\n"
                                              "count=4096\n");
        std::string lines = ";VXW\n[textures]\ncount=20000\n";
        for (int i = 1; i <= 20000; ++i)
            lines += std::to_string(i) + "=small.png\n";
        manyLines = write("many_lines.vxw", lines);
        oneTexture = write("one_texture.vxw", ";VXW\n[textures]\ncount=1\n1=texture.png\n");
        ready = !statedTextures.empty() && !statedBoth.empty() && !manyLines.empty() &&
                !oneTexture.empty();
    }
    ~Files() { bench::removeScratchFolder(folder); }
};

Files& files() {
    static Files f;
    return f;
}

bool glReady() {
    static const bool ready = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        tdl::WindowHandle window =
            tdl::createWindow("world bench", 64, 64, tdl::PixelFormatRequest{});
        tdl::GlContextHandle context = window ? tdl::createGlContext(window) : nullptr;
        return context != nullptr && tdl::makeGlContextCurrent(window, context);
    }();
    return ready;
}

// Microseconds of one load of path; the slot is emptied (its textures deleted) untimed.
double loadMicroseconds(const std::string& path, uint32_t& textures) {
    tdl::ObjectSlot slot;
    const double t0 = bench::threadMicroseconds();
    tdl::loadWorldFile(path.c_str(), slot, 0x8000FF);
    const double t1 = bench::threadMicroseconds();
    textures = slot.textureNames.count;
    return t1 - t0;
}

void compareWithOneTexture(benchmark::State& state, const std::string& path) {
    const Files& f = files();
    if (!f.ready || !glReady()) {
        state.SkipWithError("no files or no GL context");
        return;
    }
    std::vector<double> engineUs, peerUs;
    uint32_t textures = 0, peerTextures = 0;
    loadMicroseconds(f.oneTexture, peerTextures); // the GL driver's first upload, untimed
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            engineUs.push_back(loadMicroseconds(path, textures));
            peerUs.push_back(loadMicroseconds(f.oneTexture, peerTextures));
        }
    }
    state.counters["texture_entries"] = textures;
    state.counters["engine_us"] = bench::median(engineUs);
    state.counters["peer_us"] = bench::median(peerUs);
    state.counters["ratio"] = bench::median(engineUs) / bench::median(peerUs);
}

void statedTextureCount(benchmark::State& state) {
    compareWithOneTexture(state, files().statedTextures);
}

void statedTextureAndObjectCounts(benchmark::State& state) {
    compareWithOneTexture(state, files().statedBoth);
}

void manyLinesNamingOneTexture(benchmark::State& state) {
    compareWithOneTexture(state, files().manyLines);
}

} // namespace

BENCHMARK(statedTextureCount)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(statedTextureAndObjectCounts)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(manyLinesNamingOneTexture)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
