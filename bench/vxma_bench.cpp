// Speed of reading a 10 MB VXMA text object (tokens, counts, faces, one frame with normals)
// from a memory-file name, beside the binary VXM reader on the same mesh saved as VXM:
// both load the whole object into a surface, so their times compare as a ratio.
#include <benchmark/benchmark.h>

#include "mesh/mesh_model.h"
#include "mesh/vxm_file.h"
#include "runtime/memory_files.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using namespace tdl;

namespace {

constexpr size_t TEXT_BYTES = 10u << 20;

// A grid of vertices with normals and one triangle per vertex (indices wrap), of about
// TEXT_BYTES bytes: about 73 bytes of text per vertex and face together.
std::string generatedText() {
    const int64_t n = static_cast<int64_t>(TEXT_BYTES / 73);
    std::string faces, vertices;
    char line[128];
    for (int64_t i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "%d %d %d 3 %lld 0 %lld 0 %lld 0\n",
                      static_cast<int>(i % 256), static_cast<int>(i * 7 % 256), 40,
                      static_cast<long long>(i), static_cast<long long>((i + 1) % n),
                      static_cast<long long>((i + 2) % n));
        faces += line;
        std::snprintf(line, sizeof line, "%.3f %.3f %.4f 0.0 0.0 1.0\n", (i % 1000) * 0.125,
                      (i / 1000) * 0.25, (i % 17) * 0.0625);
        vertices += line;
    }
    std::string text = "VXMA 1.1\n# generated grid\n1 0.5 0.5\n";
    text += std::to_string(n) + "\n" + faces + "1\n" + std::to_string(n) + "\n" + vertices;
    return text;
}

struct Block {
    explicit Block(std::string bytes) : data(std::move(bytes)) {
        registerMemoryBlock(data.data(), data.size());
        makeMemoryFileName(name, sizeof name, data.data(), data.size());
    }
    ~Block() { releaseMemoryBlock(data.data()); }
    std::string data;
    char name[MEMORY_FILE_NAME_CAPACITY];
};

const Block& textBlock() {
    static const Block block(generatedText());
    return block;
}

// The same mesh as a VXM file's bytes.
const Block& binaryBlock() {
    static const Block block([] {
        MeshObject mesh;
        loadVxmObject(mesh, textBlock().name);
        const std::string path = "/tmp/tdl_vxma_bench.vxm";
        saveVxmObject(mesh, path.c_str());
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(path.c_str());
        return bytes;
    }());
    return block;
}

void load(benchmark::State& state, const Block& block) {
    uint64_t nodes = 0;
    for (auto _ : state) {
        MeshObject mesh;
        if (!loadVxmObject(mesh, block.name)) state.SkipWithError("not read");
        nodes = mesh.frames.count ? mesh.frames[0].nodes.count : 0;
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["file_MB"] = static_cast<double>(block.data.size()) / 1e6;
}

} // namespace

// MB/s of text.
static void BM_VxmaText10MB(benchmark::State& state) {
    const Block& block = textBlock();
    load(state, block);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.data.size()));
}
BENCHMARK(BM_VxmaText10MB)->Unit(benchmark::kMillisecond);

// The same mesh from VXM bytes: the ratio of the two times is the text format's cost.
static void BM_VxmBinarySameMesh(benchmark::State& state) {
    const Block& block = binaryBlock();
    load(state, block);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.data.size()));
}
BENCHMARK(BM_VxmBinarySameMesh)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
