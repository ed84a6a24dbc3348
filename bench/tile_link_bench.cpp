// tile_link through the engine beside a bare SDL2 + GL program drawing the same rectangles
// (bench_bare_gl_peer), in one run: CPU time per frame at 60 frames per second and peak
// resident memory, and the time from process start to the first frame drawn. Every figure
// is taken from separate processes, started interleaved, and given as engine / bare.
//
// The engine side is this program started again as a child: it runs the real entry
// (start-up, tile_link's settings and main body, the frame step), with the game's command
// table wrapped so the child sees each rectangle and each frame. It reports the rectangles
// of its first frame, which the bare peer then draws. Both sides finish every frame with
// glFinish (on SDL's offscreen driver the swap alone leaves the frame undrawn), and "first
// frame" is the moment the first frame's drawing has finished, before its swap, on both.
// A third run takes the engine's frames with the rectangles left undrawn, which shows the
// cost of everything but the drawing.
//
// The video driver is the environment's: the display in DISPLAY (run under Xvfb), or SDL's
// offscreen driver when there is none.
#include "bench/bench_children.h"
#include "frame/entry.h"
#include "frame/frame_step.h"
#include "game/tile_link.h"
#include "graphics/draw_commands.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int WARM_UP_FRAMES = 60;
constexpr int MEASURED_FRAMES = 300;
constexpr int CPU_RUNS = 3;
constexpr int STARTUP_RUNS = 11;
constexpr const char* ENGINE_CHILD_FLAG = "--engine-child";

long long cpuNs(const rusage& usage) {
    const auto ns = [](const timeval& t) {
        return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_usec * 1000LL;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// ---- The engine child ---------------------------------------------------------------------

struct EngineChild {
    bool startupOnly = false;
    bool draw = true; // false: the rectangles are recorded but not drawn
    int warmUp = 0;
    int frames = 0;
    int shown = 0;          // frames shown so far
    long long cpuStart = 0; // process CPU time at the end of the warm-up
    std::string firstFrame; // "x y w h colour" lines of the first frame's rectangles
};
EngineChild child;

void recordingFillRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t colour) {
    if (child.shown == 0) {
        char line[96];
        std::snprintf(line, sizeof line, "RECT %d %d %d %d %u\n", x, y, width, height,
                      static_cast<unsigned>(colour));
        child.firstFrame += line;
    }
    if (child.draw) tdl::fillRectCommand(x, y, width, height, colour);
}

[[noreturn]] void leaveChild() {
    std::fflush(stdout);
    _exit(0);
}

void countingShowScreen() {
    if (child.shown == 0) {
        glFinish();
        std::printf("FIRST %lld\n%s", bench::monotonicNs(), child.firstFrame.c_str());
        if (child.startupOnly) leaveChild();
    }
    tdl::showScreen();
    glFinish();
    ++child.shown;
    rusage usage;
    if (child.shown == child.warmUp) {
        getrusage(RUSAGE_SELF, &usage);
        child.cpuStart = cpuNs(usage);
    } else if (child.shown == child.warmUp + child.frames) {
        getrusage(RUSAGE_SELF, &usage);
        std::printf("CPU %lld\n", (cpuNs(usage) - child.cpuStart) / child.frames);
        leaveChild();
    }
}

int runEngineChild(int argc, char** argv) {
    child.startupOnly = argc > 2 && std::strcmp(argv[2], "startup") == 0;
    child.draw = !(argc > 2 && std::strcmp(argv[2], "cpu-without-drawing") == 0);
    if (!child.startupOnly) {
        if (argc < 5) return 2;
        child.warmUp = std::atoi(argv[3]);
        child.frames = std::atoi(argv[4]);
    }
    tdl::tileLinkCommands.fillRect = recordingFillRect;
    tdl::tileLinkCommands.showScreen = countingShowScreen;
    return tdl::runApplication(nullptr, nullptr, nullptr, 1);
}

// ---- Running the two programs -------------------------------------------------------------

struct ChildResult {
    bool ok = false;
    long long startedNs = 0; // just before the process was started
    long long firstNs = 0;   // its FIRST line
    long long cpuPerFrameNs = 0;
    long maxRssKb = 0;
    std::string rects; // its RECT lines, as "x y w h colour" lines
    int rectCount = 0;
};

// Starts args with `input` on its standard input and reads its FIRST, CPU and RECT lines.
ChildResult runProgram(const std::vector<std::string>& args, const std::string& input) {
    const bench::ChildRun run = bench::runChild(args, input);
    ChildResult result;
    result.startedNs = run.startedNs;
    result.maxRssKb = run.maxRssKb;
    result.firstNs = static_cast<long long>(run.value("FIRST"));
    result.cpuPerFrameNs = static_cast<long long>(run.value("CPU"));
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("RECT ", 0) != 0) continue;
        result.rects += line.substr(5) + "\n";
        ++result.rectCount;
    }
    result.ok = run.exitedWithZero && result.firstNs != 0;
    return result;
}

std::vector<std::string> engineArgs(const std::vector<std::string>& mode) {
    std::vector<std::string> args{bench::selfPath(), ENGINE_CHILD_FLAG};
    args.insert(args.end(), mode.begin(), mode.end());
    return args;
}

std::vector<std::string> bareArgs(const std::vector<std::string>& mode) {
    std::vector<std::string> args{TINDREL_BARE_GL_PEER};
    args.insert(args.end(), mode.begin(), mode.end());
    return args;
}

void BM_TileLinkCpuPerFrame60(benchmark::State& state) {
    const std::vector<std::string> mode{"cpu", std::to_string(WARM_UP_FRAMES),
                                        std::to_string(MEASURED_FRAMES)};
    const std::vector<std::string> withoutDrawing{
        "cpu-without-drawing", std::to_string(WARM_UP_FRAMES), std::to_string(MEASURED_FRAMES)};
    for (auto _ : state) {
        std::vector<double> engineMs, bareMs, engineRss, bareRss, frameOnlyMs;
        int rects = 0;
        for (int run = 0; run < CPU_RUNS; ++run) {
            const ChildResult engine = runProgram(engineArgs(mode), "");
            if (!engine.ok || engine.cpuPerFrameNs == 0) {
                state.SkipWithError("the engine child failed");
                return;
            }
            const ChildResult bare = runProgram(bareArgs(mode), engine.rects);
            if (!bare.ok || bare.cpuPerFrameNs == 0) {
                state.SkipWithError("the bare peer failed");
                return;
            }
            // The engine's frame without its rectangles: the frame step, clears, swap and
            // pacing alone, i.e. what remains when drawing costs nothing.
            const ChildResult frameOnly = runProgram(engineArgs(withoutDrawing), "");
            if (!frameOnly.ok || frameOnly.cpuPerFrameNs == 0) {
                state.SkipWithError("the engine child without drawing failed");
                return;
            }
            frameOnlyMs.push_back(frameOnly.cpuPerFrameNs / 1e6);
            rects = engine.rectCount;
            engineMs.push_back(engine.cpuPerFrameNs / 1e6);
            bareMs.push_back(bare.cpuPerFrameNs / 1e6);
            engineRss.push_back(engine.maxRssKb / 1024.0);
            bareRss.push_back(bare.maxRssKb / 1024.0);
        }
        state.counters["rects_per_frame"] = rects;
        state.counters["engine_cpu_ms"] = bench::median(engineMs);
        state.counters["bare_cpu_ms"] = bench::median(bareMs);
        state.counters["cpu_ratio"] = bench::median(engineMs) / bench::median(bareMs);
        state.counters["engine_undrawn_cpu_ms"] = bench::median(frameOnlyMs);
        state.counters["engine_rss_mb"] = bench::median(engineRss);
        state.counters["bare_rss_mb"] = bench::median(bareRss);
    }
}
BENCHMARK(BM_TileLinkCpuPerFrame60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_StartupToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> engineMs, bareMs;
        for (int run = 0; run < STARTUP_RUNS; ++run) {
            const ChildResult engine = runProgram(engineArgs({"startup"}), "");
            const ChildResult bare = runProgram(bareArgs({"startup"}), engine.rects);
            if (!engine.ok || !bare.ok) {
                state.SkipWithError(engine.ok ? "the bare peer failed" : "the engine child failed");
                return;
            }
            engineMs.push_back((engine.firstNs - engine.startedNs) / 1e6);
            bareMs.push_back((bare.firstNs - bare.startedNs) / 1e6);
        }
        state.counters["engine_ms"] = bench::median(engineMs);
        state.counters["bare_ms"] = bench::median(bareMs);
        state.counters["ratio"] = bench::median(engineMs) / bench::median(bareMs);
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], ENGINE_CHILD_FLAG) == 0) return runEngineChild(argc, argv);
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // No message box about the software renderer in the children, and their diagnostic
    // logs in a scratch folder of their own.
    setenv("TINDREL_NONINTERACTIVE", "1", 0);
    char scratch[] = "/tmp/tdl_tile_link_bench_XXXXXX";
    if (mkdtemp(scratch) != nullptr) setenv("TMPDIR", scratch, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string log = std::string(scratch) + "/ErrorLog.txt";
    std::remove(log.c_str());
    rmdir(scratch);
    return 0;
}
