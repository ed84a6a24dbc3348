// Speed of loading INI documents from memory-file names: one section of many pairs, and
// many sections of one pair each. Loading time must grow in step with the document.
#include <benchmark/benchmark.h>

#include "runtime/memory_files.h"
#include "storage/ini_document.h"

#include <cstdint>
#include <string>

using namespace tdl;

namespace {

std::string oneSection(int64_t pairs) {
    std::string text = "[Settings]\n";
    for (int64_t i = 0; i < pairs; ++i)
        text += "key" + std::to_string(i) + "=value\n";
    return text;
}

std::string manySections(int64_t sections) {
    std::string text;
    for (int64_t i = 0; i < sections; ++i)
        text += "[s" + std::to_string(i) + "]\nk=v\n";
    return text;
}

void load(benchmark::State& state, const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    registerMemoryBlock(bytes, text.size());
    char name[MEMORY_FILE_NAME_CAPACITY];
    makeMemoryFileName(name, sizeof name, bytes, text.size());
    for (auto _ : state) {
        IniFile document;
        iniLoad(document, StringValue(name));
        benchmark::DoNotOptimize(document.sections.count);
    }
    releaseMemoryBlock(bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

} // namespace

static void BM_IniOneSectionOfManyPairs(benchmark::State& state) {
    load(state, oneSection(state.range(0)));
}
BENCHMARK(BM_IniOneSectionOfManyPairs)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

static void BM_IniManySectionsOfOnePair(benchmark::State& state) {
    load(state, manySections(state.range(0)));
}
BENCHMARK(BM_IniManySectionsOfOnePair)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
