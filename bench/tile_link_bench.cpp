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
#include "frame/entry.h"
#include "frame/frame_step.h"
#include "game/tile_link.h"
#include "graphics/draw_commands.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int WARM_UP_FRAMES = 60;
constexpr int MEASURED_FRAMES = 300;
constexpr int CPU_RUNS = 3;
constexpr int STARTUP_RUNS = 11;
constexpr const char* ENGINE_CHILD_FLAG = "--engine-child";

long long nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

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
        std::printf("FIRST %lld\n%s", nowNs(), child.firstFrame.c_str());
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

// Starts argv with `input` on its standard input and collects its output lines.
ChildResult runChild(const std::vector<std::string>& args, const std::string& input) {
    ChildResult result;
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0) return result;
    if (pipe(fromChild) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    // The drivers' and the engine's own diagnostics would only interleave with the table.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    result.startedNs = nowNs();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    if (spawned == 0 && !input.empty()) {
        ssize_t written = write(toChild[1], input.data(), input.size());
        (void)written; // a child that stopped reading shows as a missing result
    }
    close(toChild[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(fromChild[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, n);
    close(fromChild[0]);
    if (spawned != 0) return result;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return result;
    result.maxRssKb = usage.ru_maxrss;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("FIRST ", 0) == 0) result.firstNs = std::atoll(line.c_str() + 6);
        if (line.rfind("CPU ", 0) == 0) result.cpuPerFrameNs = std::atoll(line.c_str() + 4);
        if (line.rfind("RECT ", 0) == 0) {
            result.rects += line.substr(5) + "\n";
            ++result.rectCount;
        }
    }
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && result.firstNs != 0;
    return result;
}

std::string selfPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, n) : std::string();
}

std::vector<std::string> engineArgs(const std::vector<std::string>& mode) {
    std::vector<std::string> args{selfPath(), ENGINE_CHILD_FLAG};
    args.insert(args.end(), mode.begin(), mode.end());
    return args;
}

std::vector<std::string> bareArgs(const std::vector<std::string>& mode) {
    std::vector<std::string> args{TINDREL_BARE_GL_PEER};
    args.insert(args.end(), mode.begin(), mode.end());
    return args;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
            const ChildResult engine = runChild(engineArgs(mode), "");
            if (!engine.ok || engine.cpuPerFrameNs == 0) {
                state.SkipWithError("the engine child failed");
                return;
            }
            const ChildResult bare = runChild(bareArgs(mode), engine.rects);
            if (!bare.ok || bare.cpuPerFrameNs == 0) {
                state.SkipWithError("the bare peer failed");
                return;
            }
            // The engine's frame without its rectangles: the frame step, clears, swap and
            // pacing alone, i.e. what remains when drawing costs nothing.
            const ChildResult frameOnly = runChild(engineArgs(withoutDrawing), "");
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
        state.counters["engine_cpu_ms"] = median(engineMs);
        state.counters["bare_cpu_ms"] = median(bareMs);
        state.counters["cpu_ratio"] = median(engineMs) / median(bareMs);
        state.counters["engine_undrawn_cpu_ms"] = median(frameOnlyMs);
        state.counters["engine_rss_mb"] = median(engineRss);
        state.counters["bare_rss_mb"] = median(bareRss);
    }
}
BENCHMARK(BM_TileLinkCpuPerFrame60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_StartupToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> engineMs, bareMs;
        for (int run = 0; run < STARTUP_RUNS; ++run) {
            const ChildResult engine = runChild(engineArgs({"startup"}), "");
            const ChildResult bare = runChild(bareArgs({"startup"}), engine.rects);
            if (!engine.ok || !bare.ok) {
                state.SkipWithError(engine.ok ? "the bare peer failed" : "the engine child failed");
                return;
            }
            engineMs.push_back((engine.firstNs - engine.startedNs) / 1e6);
            bareMs.push_back((bare.firstNs - bare.startedNs) / 1e6);
        }
        state.counters["engine_ms"] = median(engineMs);
        state.counters["bare_ms"] = median(bareMs);
        state.counters["ratio"] = median(engineMs) / median(bareMs);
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
