// Building a text piece by piece beside std::string: n appends of one character, of a number's
// decimal text and of a short C string onto an empty text.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "bench/peer_ratio.h"
#include "runtime/number_text.h"
#include "runtime/string_value.h"

using namespace tdl;

static void BM_AppendChar_engine(benchmark::State& state) {
    for (auto _ : state) {
        StringValue text;
        for (int64_t n = 0; n < state.range(0); ++n)
            stringAppendChar(text, static_cast<char>('a' + n % 26));
        benchmark::DoNotOptimize(text.buf);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
static void BM_AppendChar_std(benchmark::State& state) {
    for (auto _ : state) {
        std::string text;
        for (int64_t n = 0; n < state.range(0); ++n)
            text += static_cast<char>('a' + n % 26);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

static void BM_AppendInt_engine(benchmark::State& state) {
    for (auto _ : state) {
        StringValue text;
        for (int64_t n = 0; n < state.range(0); ++n)
            stringAppendInt(text, static_cast<int32_t>(n));
        benchmark::DoNotOptimize(text.buf);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
static void BM_AppendInt_std(benchmark::State& state) {
    for (auto _ : state) {
        std::string text;
        for (int64_t n = 0; n < state.range(0); ++n)
            text += std::to_string(static_cast<int32_t>(n));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

static void BM_AppendCString_engine(benchmark::State& state) {
    for (auto _ : state) {
        StringValue text;
        for (int64_t n = 0; n < state.range(0); ++n)
            stringAppendCString(text, "field, ");
        benchmark::DoNotOptimize(text.buf);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
static void BM_AppendCString_std(benchmark::State& state) {
    for (auto _ : state) {
        std::string text;
        for (int64_t n = 0; n < state.range(0); ++n)
            text += "field, ";
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

#define TEXT_PAIR(NAME)                                                                            \
    BENCHMARK(BM_##NAME##_engine)                                                                  \
        ->Name(#NAME "/engine")                                                                    \
        ->Arg(1000)                                                                                \
        ->Arg(1000000)                                                                             \
        ->Unit(benchmark::kMicrosecond);                                                           \
    BENCHMARK(BM_##NAME##_std)                                                                     \
        ->Name(#NAME "/std")                                                                       \
        ->Arg(1000)                                                                                \
        ->Arg(1000000)                                                                             \
        ->Unit(benchmark::kMicrosecond)

TEXT_PAIR(AppendChar);
TEXT_PAIR(AppendInt);
TEXT_PAIR(AppendCString);

int main(int argc, char** argv) {
    // The allocator's adaptive threshold decides, from what earlier cases freed, whether a
    // multi-megabyte buffer comes from reused heap memory or from fresh pages; in one run that
    // favours whichever side's sizes it happened to learn (run alone, both sides take fresh
    // pages and the 1e6 rows are within 1.4x). A fixed threshold gives both the same heap.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return bench::runWithPeerRatios(argc, argv);
}
