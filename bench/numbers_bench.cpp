// Costs of the number texts, the random draw and the clock reading, which run many times
// per frame: a text or a clock reading should stay near 100 ns and allocate nothing beyond
// the result text; a draw is one whole generation step (256 words), about a microsecond.
#include "runtime/isaac_random.h"
#include "runtime/number_text.h"
#include "runtime/timer.h"

#include <benchmark/benchmark.h>

using namespace tdl;

static void BM_DoubleToText(benchmark::State& state) {
    char out[DOUBLE_TEXT_SIZE];
    double v = 1.0 / 3.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(doubleToText(v, out));
        v += 1.25;
    }
}
BENCHMARK(BM_DoubleToText);

static void BM_StringFromDouble(benchmark::State& state) {
    for (auto _ : state) {
        StringValue s;
        stringFromDouble(s, 12345.678);
        benchmark::DoNotOptimize(s.buf);
    }
}
BENCHMARK(BM_StringFromDouble);

static void BM_TextToDouble(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(cStringToDouble("  -12345.6789e-3"));
}
BENCHMARK(BM_TextToDouble);

static void BM_IsaacDraw(benchmark::State& state) {
    isaacSeed(1);
    for (auto _ : state) benchmark::DoNotOptimize(randomInt(1000));
}
BENCHMARK(BM_IsaacDraw);

static void BM_TimerReading(benchmark::State& state) {
    initTimerFrequency();
    for (auto _ : state) benchmark::DoNotOptimize(getTimerMs());
}
BENCHMARK(BM_TimerReading);

BENCHMARK_MAIN();
