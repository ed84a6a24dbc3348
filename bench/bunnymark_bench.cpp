// The bunnymark workload (bunnymark_workload.h) through the engine beside the bare per-quad
// GL program bench_bunnymark_bare, in one run: frames per second at 1,000 and 10,000 sprites
// and 10,000 rectangles, peak resident memory, and the time from process start to the first
// frame shown. Each figure is the median of interleaved runs of separate processes, given
// with the ratio engine / bare.
//
// The engine side is this program started again as a child: the engine's real entry runs the
// start-up sequence, this file's project settings and game body, and the frame step. The
// game draws with the draw-sprite and fill-rectangle commands and shows each frame with the
// show-screen command; its frame rate is set high enough (a 0.01 ms period) that pacing
// never holds a frame back, since the figure is the draw path's.
//
// The video driver is the environment's: the display in DISPLAY (run under xvfb-run), or
// SDL's offscreen driver when there is none.
#include "frame/entry.h"
#include "frame/frame_step.h"
#include "frame/game_hooks.h"
#include "frame/frame_globals.h"
#include "graphics/draw_commands.h"
#include "graphics/font_commands.h"
#include "graphics/screen_commands.h"
#include "graphics/sprite_commands.h"
#include "runtime/array_value.h"
#include "system/platform_info.h"
#include "runtime/string_value.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>

#include "bench_children.h"
#include "bunnymark_workload.h"

namespace {

constexpr const char* ENGINE_CHILD_FLAG = "--engine-child";
constexpr int FPS_RUNS = 3;
constexpr int STARTUP_RUNS = 7;
constexpr int32_t SPRITE_ID = 1;
constexpr double UNPACED_FRAME_RATE = 100000.0;

bunnymark::Workload workload;

} // namespace

namespace tdl {

// ---- The game hooks of the engine child ----

void applyProjectSettings() {
    screenWidthSetting = bunnymark::WIDTH;
    screenHeightSetting = bunnymark::HEIGHT;
    fullscreenSetting = 0;
    debugModeSetting = 0;
    hideMouseSetting = 0;
    multisampleSetting = 0;
    frameRateSetting = 0;
    StringValue name("bunnymark");
    std::swap(getProgramNameRef(), name);
}
void gameExitHook() {}
StringValue getCompiledStamp() {
    return StringValue("bench");
}
StringValue getHostIdText() {
    return StringValue("00000000");
}
StringValue getVersionText() {
    return StringValue("000.001");
}

void gameEntry() {
    setFrameRateCommand(UNPACED_FRAME_RATE, 0);
    setClearColourCommand(0x331A1A); // (26, 26, 51), as the bare peer clears
    const std::vector<uint8_t> pixels = bunnymark::discPixels();
    IntArray sprite;
    const int32_t side = bunnymark::SPRITE_SIDE;
    dimIntArray(sprite, side * side, 0, 0, 0);
    for (int32_t i = 0; i < side * side; ++i) {
        const uint8_t* p = &pixels[static_cast<size_t>(i) * 4];
        arrayElement(sprite, i) = static_cast<int32_t>(
            static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    }
    if (intArrayToSpriteCommand(sprite, SPRITE_ID, side, side) != 1) return;
    setSmoothingCommand(0);
    for (bool done = false; !done;) {
        workload.update();
        if (workload.rects) {
            for (const bunnymark::Object& o : workload.objects)
                fillRectCommand(static_cast<int32_t>(o.x), static_cast<int32_t>(o.y),
                                bunnymark::RECT_WIDTH, bunnymark::RECT_HEIGHT,
                                o.r | o.g << 8 | o.b << 16);
        } else {
            for (const bunnymark::Object& o : workload.objects)
                drawSpriteCommand(SPRITE_ID, static_cast<int32_t>(o.x), static_cast<int32_t>(o.y));
        }
        // Finished before the show, as the bare peer finishes before its swap: the show
        // clears for the next frame, and a finish after it would make that clear a frame
        // of the rasteriser's own, which the peer (clearing as its frame begins) never has.
        glFinish();
        showScreen();
        done = workload.frameShown();
    }
    // Returning ends the run through the engine's own end of run.
}

} // namespace tdl

namespace {

std::vector<std::string> engineArgs(std::vector<std::string> mode) {
    mode.insert(mode.begin(), {bench::selfPath(), ENGINE_CHILD_FLAG});
    return mode;
}

std::vector<std::string> bareArgs(std::vector<std::string> mode) {
    mode.insert(mode.begin(), TINDREL_BUNNYMARK_BARE);
    return mode;
}

// Frames per second of one case: args {"sprites" | "rects", n, frames}.
void BM_Bunnymark(benchmark::State& state, const char* kind, int n, int frames) {
    const std::vector<std::string> mode{kind, std::to_string(n), std::to_string(frames)};
    for (auto _ : state) {
        std::vector<double> engineFps, bareFps, engineRss, bareRss;
        for (int run = 0; run < FPS_RUNS; ++run) {
            const bench::ChildRun engine = bench::runChild(engineArgs(mode));
            const bench::ChildRun bare = bench::runChild(bareArgs(mode));
            if (engine.value("FPS") <= 0 || bare.value("FPS") <= 0) {
                state.SkipWithError(engine.value("FPS") <= 0 ? "the engine child failed"
                                                             : "the bare peer failed");
                return;
            }
            engineFps.push_back(engine.value("FPS"));
            bareFps.push_back(bare.value("FPS"));
            engineRss.push_back(engine.maxRssKb / 1024.0);
            bareRss.push_back(bare.maxRssKb / 1024.0);
        }
        state.counters["engine_fps"] = bench::median(engineFps);
        state.counters["bare_fps"] = bench::median(bareFps);
        state.counters["fps_ratio"] = bench::median(engineFps) / bench::median(bareFps);
        state.counters["engine_rss_mb"] = bench::median(engineRss);
        state.counters["bare_rss_mb"] = bench::median(bareRss);
    }
}
BENCHMARK_CAPTURE(BM_Bunnymark, sprites_1000, "sprites", 1000, 300)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Bunnymark, sprites_10000, "sprites", 10000, 60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Bunnymark, rects_10000, "rects", 10000, 100)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// From the start of the process to its first frame shown and finished, 1,000 sprites.
void BM_BunnymarkStartup(benchmark::State& state) {
    const std::vector<std::string> mode{"sprites", "1000", "1", "startup"};
    for (auto _ : state) {
        std::vector<double> engineMs, bareMs;
        for (int run = 0; run < STARTUP_RUNS; ++run) {
            const bench::ChildRun engine = bench::runChild(engineArgs(mode));
            const bench::ChildRun bare = bench::runChild(bareArgs(mode));
            const double engineFirst = engine.value("FIRST"), bareFirst = bare.value("FIRST");
            if (engineFirst <= 0 || bareFirst <= 0) {
                state.SkipWithError(engineFirst <= 0 ? "the engine child failed"
                                                     : "the bare peer failed");
                return;
            }
            engineMs.push_back((engineFirst - engine.startedNs) / 1e6);
            bareMs.push_back((bareFirst - bare.startedNs) / 1e6);
        }
        state.counters["engine_ms"] = bench::median(engineMs);
        state.counters["bare_ms"] = bench::median(bareMs);
        state.counters["startup_ratio"] = bench::median(engineMs) / bench::median(bareMs);
    }
}
BENCHMARK(BM_BunnymarkStartup)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], ENGINE_CHILD_FLAG) == 0) {
        // The workload reads its arguments as a program of its own would.
        if (!workload.parse(argc - 1, argv + 1)) return 2;
        return tdl::runApplication(nullptr, nullptr, nullptr, 1);
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // No message box about the software renderer in the children, and their diagnostic logs
    // in a scratch folder of their own.
    setenv("TINDREL_NONINTERACTIVE", "1", 0);
    char scratch[] = "/tmp/tdl_bunnymark_XXXXXX";
    const bool haveScratch = mkdtemp(scratch) != nullptr;
    if (haveScratch) setenv("TMPDIR", scratch, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (haveScratch) {
        const std::string log = std::string(scratch) + "/ErrorLog.txt";
        std::remove(log.c_str());
        rmdir(scratch);
    }
    return 0;
}
