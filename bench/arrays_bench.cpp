// Speed of the value types' hot paths: the checked element access, the Horspool byte
// search, appending to a string array (beside std::vector of std::string) and sorting texts.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/peer_ratio.h"

#include "runtime/array_value.h"
#include "runtime/string_arrays.h"
#include "runtime/string_functions.h"

using namespace tdl;

static void BM_CheckedAccess(benchmark::State& state) {
    IntArray a;
    dimIntArray(a, 20, 20, 5, 0);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t k = 0; k < 5; ++k) {
            for (int32_t y = 0; y < 20; ++y) {
                for (int32_t x = 0; x < 20; ++x)
                    sum += arrayElement(a, x, y, k);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_CheckedAccess);

static void BM_FindBytes(benchmark::State& state) {
    std::mt19937 rng(1);
    std::string hay(static_cast<size_t>(state.range(0)), 0);
    for (char& c : hay)
        c = static_cast<char>('a' + rng() % 26);
    const std::string needle = "qzqzqzqz";
    for (auto _ : state) {
        benchmark::DoNotOptimize(findBytes(hay.data(), hay.size(), needle.data(), needle.size()));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindBytes)->Arg(1 << 10)->Arg(1 << 20);

// Pushing n texts one by one onto an empty string array, beside a std::vector of
// std::string doing the same. The short text fits std::string's inline buffer (15 bytes), so
// the peer allocates nothing per element while every engine text has a buffer of its own;
// the long text (26 bytes) makes both allocate.
const char* pushedText(int64_t arg) {
    return arg == 0 ? "a field of text" : "a longer field of the text";
}

static void BM_StringArrayPush_engine(benchmark::State& state) {
    const StringValue text(pushedText(state.range(1)));
    for (auto _ : state) {
        StringArray s;
        for (int64_t n = 0; n < state.range(0); ++n)
            stringArrayPush(s, text);
        benchmark::DoNotOptimize(s.data);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
static void BM_StringArrayPush_std(benchmark::State& state) {
    const std::string text(pushedText(state.range(1)));
    for (auto _ : state) {
        std::vector<std::string> s;
        for (int64_t n = 0; n < state.range(0); ++n)
            s.push_back(text);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringArrayPush_engine)
    ->Name("StringArrayPush/engine")
    ->ArgsProduct({{1000, 10000, 300000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringArrayPush_std)
    ->Name("StringArrayPush/std")
    ->ArgsProduct({{1000, 10000, 300000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

static void BM_SortRandomTexts(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    std::mt19937 rng(2);
    for (auto _ : state) {
        state.PauseTiming();
        StringArray s;
        dimStringArray(s, size, 0, 0, 0);
        for (int32_t i = 0; i < size; ++i)
            arrayElement(s, i) = std::to_string(rng()).c_str();
        state.ResumeTiming();
        sortStringRange(&s.data[0], &s.data[size - 1], nullptr);
    }
    state.SetItemsProcessed(state.iterations() * size);
}
BENCHMARK(BM_SortRandomTexts)->Arg(1000)->Arg(100000);

int main(int argc, char** argv) {
    return bench::runWithPeerRatios(argc, argv);
}
