// Loading a 3D object of real size: a 50 MB VXMA text file of 440,896 four-corner faces (a
// 664 x 664 grid of squares with normals and texture coordinates) through loadObject, beside
// parseVxmaFile of the same file in the same run (the text reading alone): the load builds the
// mesh, its palette, triangle lists, draw buffer and bounds on top, and load_over_parse is the
// ratio of the two times, taken in turn in the same iterations. Also loadVxmObject of the
// same grid with 65,536 face colours beside the one-colour file (colours_over_one). Times are
// of the call alone (manual timing): what it leaves is released untimed. The files are
// written at start-up into a temporary folder and removed at the end.
#include "engine3d/lumora3d.h"
#include "engine3d/object_files.h"
#include "graphics/graphics_object.h"
#include "mesh/mesh_model.h"
#include "mesh/vxm_file.h"
#include "mesh/vxma_file.h"

#include "bench_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int SIDE = 664; // squares per side: 440,896 faces

// Writes the grid; with manyColours every face takes one of 65,536 colours in turn.
std::string writeGrid(const std::filesystem::path& folder, const char* name, bool manyColours) {
    const int n = SIDE + 1; // vertices per side
    const std::string path = (folder / name).string();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return "";
    std::fprintf(out, "VXMA 1.1\n# %d x %d grid\n%d\n", SIDE, SIDE, n * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            std::fprintf(out, "%.5f %.5f\n", i / double(SIDE), j / double(SIDE));
    std::fprintf(out, "%d\n", SIDE * SIDE);
    for (int j = 0; j < SIDE; ++j)
        for (int i = 0; i < SIDE; ++i) {
            const int face = j * SIDE + i;
            const int c = manyColours ? face % 65536 : 0;
            const int a = j * n + i, b = a + 1, d = a + n, e = d + 1;
            std::fprintf(out, "%d %d %d 4 %d %d %d %d %d %d %d %d\n", 200 + (c & 15), c >> 4 & 255,
                         c >> 12 | 64, a, a, d, d, e, e, b, b);
        }
    std::fprintf(out, "1\n%d\n", n * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            std::fprintf(out, "%.4f %.4f %.4f 0 0 1\n", i * 0.25, j * 0.25,
                         ((i * 7 + j) % 13) * 0.01);
    const bool written = std::ferror(out) == 0;
    return std::fclose(out) == 0 && written ? path : "";
}

struct Files {
    std::filesystem::path folder;
    std::string oneColour, manyColours;
    uintmax_t bytes = 0;

    Files() {
        folder = bench::makeScratchFolder("tdl_mesh_load_bench_");
        if (folder.empty()) return;
        oneColour = writeGrid(folder, "grid.vxa", false);
        manyColours = writeGrid(folder, "grid_colours.vxa", true);
        if (!oneColour.empty()) bytes = std::filesystem::file_size(oneColour);
    }
    ~Files() { bench::removeScratchFolder(folder); }
};

Files& files() {
    static Files f;
    return f;
}

struct Engine {
    std::unique_ptr<tdl::OpenGLLumora> g = std::make_unique<tdl::OpenGLLumora>();
    std::unique_ptr<tdl::Lumora3D> e = std::make_unique<tdl::Lumora3D>();
    bool ready = tdl::constructLumora3D(*e, *g);
};

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Seconds of parseVxmaFile on path; the document is released after the timing.
double parseSeconds(const std::string& path) {
    tdl::VxmaDocument document;
    const auto start = std::chrono::steady_clock::now();
    const bool parsed = tdl::parseVxmaFile(document, path.c_str());
    const double s = seconds(std::chrono::steady_clock::now() - start);
    return parsed ? s : -1;
}

// Seconds of loadVxmObject on path; the surface is released after the timing.
double loadVxmSeconds(const std::string& path) {
    tdl::MeshObjectX surface;
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = tdl::loadVxmObject(surface, path.c_str());
    const double s = seconds(std::chrono::steady_clock::now() - start);
    return loaded ? s : -1;
}

void parseGrid(benchmark::State& state) {
    const Files& f = files();
    for (auto _ : state) {
        const double s = parseSeconds(f.oneColour);
        if (s < 0) state.SkipWithError("not parsed");
        state.SetIterationTime(s);
    }
    state.counters["file_MB"] = static_cast<double>(f.bytes) / 1e6;
}

// loadObject into one slot (emptied again untimed); each iteration also parses the file, so
// that the ratio compares the two under the same conditions.
void loadGridObject(benchmark::State& state) {
    const Files& f = files();
    static Engine engine;
    if (!engine.ready) {
        state.SkipWithError("no 3D object");
        return;
    }
    double load = 0, parse = 0;
    uint32_t faces = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = tdl::loadObject(*engine.e, f.oneColour.c_str(), 1);
        const double s = seconds(std::chrono::steady_clock::now() - start);
        if (!loaded) state.SkipWithError("not loaded");
        state.SetIterationTime(s);
        load += s;
        const tdl::ObjectSlot& slot = engine.e->slots[1];
        faces = slot.surfaces.count ? slot.surfaces[0].frames[0].triangleVertices.count / 3 : 0;
        tdl::loadObject(*engine.e, "", 1);
        parse += parseSeconds(f.oneColour);
    }
    state.counters["triangles"] = faces;
    state.counters["parse_ms"] = parse * 1000 / static_cast<double>(state.iterations());
    state.counters["load_over_parse"] = parse > 0 ? load / parse : -1;
}

// loadVxmObject of the grid with one or with 65,536 face colours; the 65,536-colour row also
// loads the one-colour file each iteration for the ratio.
void loadVxmGrid(benchmark::State& state) {
    const Files& f = files();
    const bool many = state.range(0) > 1;
    const std::string& path = many ? f.manyColours : f.oneColour;
    double timed = 0, oneColour = 0;
    for (auto _ : state) {
        const double s = loadVxmSeconds(path);
        if (s < 0) state.SkipWithError("not loaded");
        state.SetIterationTime(s);
        timed += s;
        if (many) oneColour += loadVxmSeconds(f.oneColour);
    }
    if (many) state.counters["colours_over_one"] = oneColour > 0 ? timed / oneColour : -1;
}

} // namespace

BENCHMARK(parseGrid)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(loadGridObject)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(loadVxmGrid)
    ->Arg(1)
    ->Arg(65536)
    ->ArgName("colours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (files().bytes == 0) {
        std::fprintf(stderr, "could not write the grid files\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
