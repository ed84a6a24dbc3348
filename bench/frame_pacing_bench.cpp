// Frame pacing at 60 frames per second: the interval between presented frames (mean and
// 99th percentile over 600 frames) and the process CPU time spent per frame, so that pacing
// which spins instead of sleeping shows. Runs on the display in DISPLAY, or headless with
// SDL_VIDEODRIVER=offscreen.
#include "frame/frame_step.h"
#include "graphics/display_window.h"
#include "graphics/graphics_object.h"
#include "graphics/present.h"
#include "runtime/timer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

constexpr int FRAMES = 600;

void BM_FramePacing60(benchmark::State& state) {
    tdl::initTimerFrequency();
    auto* g = new tdl::OpenGLLumora();
    tdl::graphicsEngine = g;
    if (!tdl::createDisplay(*g, nullptr, 640, 480, 0, 60, 0)) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        std::vector<double> intervals;
        intervals.reserve(FRAMES);
        tdl::presentFrame(*g, nullptr); // start the schedule
        double last = tdl::getTimerMs();
        std::clock_t cpuStart = std::clock();
        for (int i = 0; i < FRAMES; ++i) {
            tdl::presentFrame(*g, nullptr);
            double now = tdl::getTimerMs();
            intervals.push_back(now - last);
            last = now;
        }
        double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        double sum = 0;
        for (double v : intervals)
            sum += v;
        std::sort(intervals.begin(), intervals.end());
        state.counters["interval_mean_ms"] = sum / FRAMES;
        state.counters["interval_p50_ms"] = intervals[FRAMES / 2];
        state.counters["interval_p99_ms"] = intervals[(FRAMES * 99) / 100 - 1];
        state.counters["cpu_ms_per_frame"] = cpuMs / FRAMES;
    }
    tdl::graphicsEngine = nullptr;
    tdl::deleteOpenGLLumora(g);
}
BENCHMARK(BM_FramePacing60)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
