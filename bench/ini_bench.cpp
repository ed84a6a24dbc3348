// Speed of loading INI documents from memory-file names: one section of many pairs, and
// many sections of one pair each. Loading time must grow in step with the document. And
// putting n new keys into one section beside the same work done with the standard library:
// a std::unordered_map from the lower-cased key to the place of its first match in a
// std::vector of pairs (and the same for the sections).
#include <benchmark/benchmark.h>

#include "bench/peer_ratio.h"

#include "runtime/memory_files.h"
#include "storage/ini_document.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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

std::vector<StringValue> keyNames(int64_t n) {
    std::vector<StringValue> keys;
    keys.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        keys.emplace_back(("Key" + std::to_string(i)).c_str());
    return keys;
}

std::string lowered(const char* text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return folded;
}

// The peer's document: sections of pairs in order, each with its map of first matches.
struct StdSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::unordered_map<std::string, size_t> firstPair;
};
struct StdDocument {
    std::vector<StdSection> sections;
    std::unordered_map<std::string, size_t> firstSection;

    void put(const char* section, const char* key, const char* value) {
        const auto s = firstSection.try_emplace(lowered(section), sections.size());
        if (s.second) sections.push_back(StdSection{section, {}, {}});
        StdSection& found = sections[s.first->second];
        const auto p = found.firstPair.try_emplace(lowered(key), found.pairs.size());
        if (p.second)
            found.pairs.emplace_back(key, value);
        else
            found.pairs[p.first->second].second = value;
    }
};

} // namespace

static void BM_IniPutNewKeys_engine(benchmark::State& state) {
    const std::vector<StringValue> keys = keyNames(state.range(0));
    const StringValue value("value");
    for (auto _ : state) {
        IniFile document;
        for (const StringValue& key : keys)
            iniPutValue(document, "Settings", key, value);
        benchmark::DoNotOptimize(document.sections[0].pairs.count);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
static void BM_IniPutNewKeys_std(benchmark::State& state) {
    const std::vector<StringValue> keys = keyNames(state.range(0));
    for (auto _ : state) {
        StdDocument document;
        for (const StringValue& key : keys)
            document.put("Settings", key.buf, "value");
        benchmark::DoNotOptimize(document.sections[0].pairs.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IniPutNewKeys_engine)
    ->Name("IniPutNewKeys/engine")
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniPutNewKeys_std)
    ->Name("IniPutNewKeys/std")
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

static void BM_IniOneSectionOfManyPairs(benchmark::State& state) {
    load(state, oneSection(state.range(0)));
}
BENCHMARK(BM_IniOneSectionOfManyPairs)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

static void BM_IniManySectionsOfOnePair(benchmark::State& state) {
    load(state, manySections(state.range(0)));
}
BENCHMARK(BM_IniManySectionsOfOnePair)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Both sides keep the memory they free between iterations. By default glibc gives the top
// of its heap back to the system once it passes a threshold that it sets from the largest
// mapped block freed so far, so whether a side pays for fresh pages in every iteration
// would depend on the size of its largest single block (the peer's pair vector is twice
// the engine's pair array), not on the work timed. TINDREL_BENCH_SYSTEM_MALLOC=1 keeps
// glibc's own thresholds.
int main(int argc, char** argv) {
    const char* system = std::getenv("TINDREL_BENCH_SYSTEM_MALLOC");
    if (system == nullptr || std::strcmp(system, "1") != 0) {
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    return bench::runWithPeerRatios(argc, argv);
}
