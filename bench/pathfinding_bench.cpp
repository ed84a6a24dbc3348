// Path finding beside a plain A*: the whole command and the search alone on 128 x 128 and
// 256 x 256 grids, and short paths on large grids where the set-up dominates. Each case runs
// the engine and the reference written here in turn, round after round, and the summary at
// the end gives the median CPU time of each and their ratio, with a check that both found the
// same path (and, for the search alone, the same closed and open counts).
//   --rounds=N  interleaved rounds (default 5); other flags go to Google Benchmark.
#include <benchmark/benchmark.h>

#include "pathfinding/path_command.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace tdl;

namespace {

// ---- Reference search ------------------------------------------------------------------------

// A* as it is usually written: per-cell arrays, and a binary heap that leaves superseded
// entries behind and skips them when they come up. The rules are the engine's: the same cost
// table, neighbour order and single-precision arithmetic, and among equal f the entry pushed
// first leaves first, so both must find the same path.
class PlainAStar {
  public:
    uint32_t closedCount = 0; // cells closed when the search ended
    uint32_t openCount = 0;   // cells still open when the search ended

    // Cost table as the planner's set-up builds it; false when no cell is positive.
    bool setUp(const double* grid, int32_t width, int32_t height) {
        width_ = width;
        height_ = height;
        const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
        cost_.assign(cells, 0.0f);
        float largest = -1.0f;
        for (size_t i = 0; i < cells; ++i) {
            const float c = static_cast<float>(grid[i]);
            cost_[i] = c <= 0.0f ? WALL_COST : c;
            if (c > 0.0f && c > largest) largest = c;
        }
        if (!(largest > 0.0f)) return false;
        for (float& c : cost_) {
            if (c > 0.0f) c = c / largest + 1.0f;
        }
        g_.assign(cells, 0.0f);
        parent_.assign(cells, -1);
        liveOrder_.assign(cells, 0);
        state_.assign(cells, UNSEEN);
        heap_.reserve(cells);
        return true;
    }

    // The goal's cell index once reached, -1 when the open cells run out first.
    int32_t search(int32_t sx, int32_t sy, int32_t gx, int32_t gy, float weight, bool diagonal) {
        std::fill(state_.begin(), state_.end(), UNSEEN);
        heap_.clear();
        closedCount = 0;
        openCount = 0;
        uint32_t order = 0;
        const int32_t goal = gy * width_ + gx;
        const int32_t start = sy * width_ + sx;
        g_[start] = 0.0f;
        parent_[start] = -1;
        open(start, 0.0f, order++);
        while (!heap_.empty()) {
            std::pop_heap(heap_.begin(), heap_.end(), leavesLater);
            const Entry top = heap_.back();
            heap_.pop_back();
            if (state_[top.cell] != OPEN || liveOrder_[top.cell] != top.order) continue;
            const int32_t cur = top.cell;
            state_[cur] = CLOSED;
            --openCount;
            ++closedCount;
            if (cur == goal) return cur;
            const int32_t cx = cur % width_;
            const int32_t cy = cur / width_;
            for (const Step& step : STEPS) {
                if (step.diagonal && !diagonal) continue;
                const int32_t nx = cx + step.dx;
                const int32_t ny = cy + step.dy;
                if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_) continue;
                const int32_t next = ny * width_ + nx;
                const float c = cost_[next];
                if (c == WALL_COST) continue;
                const double stepCost = step.diagonal ? DIAGONAL_STEP : 1.0;
                const float g = static_cast<float>(g_[cur] + c * stepCost);
                const double h = std::abs(gx - nx) + std::abs(gy - ny);
                const float f = static_cast<float>(g + weight * (h - g));
                if (state_[next] != UNSEEN && !(g < g_[next])) continue;
                if (state_[next] == CLOSED) --closedCount;
                g_[next] = g;
                parent_[next] = cur;
                open(next, f, order++);
            }
        }
        return -1;
    }

    // Cells from the start to `end` (a search's result).
    std::vector<std::pair<int32_t, int32_t>> path(int32_t end) const {
        std::vector<std::pair<int32_t, int32_t>> cells;
        for (int32_t c = end; c >= 0; c = parent_[c])
            cells.push_back({c % width_, c / width_});
        std::reverse(cells.begin(), cells.end());
        return cells;
    }

  private:
    enum : uint8_t { UNSEEN, OPEN, CLOSED };
    struct Entry {
        float f;
        uint32_t order; // pushes so far when this one was made
        int32_t cell;
    };
    struct Step {
        int32_t dx, dy;
        bool diagonal;
    };
    static constexpr Step STEPS[8] = {{-1, -1, true}, {0, -1, false}, {1, -1, true}, {1, 0, false},
                                      {-1, 0, false}, {-1, 1, true},  {0, 1, false}, {1, 1, true}};

    // Heap order: the entry that leaves later is the "smaller" one.
    static bool leavesLater(const Entry& a, const Entry& b) {
        return a.f > b.f || (a.f == b.f && a.order > b.order);
    }
    void open(int32_t cell, float f, uint32_t order) {
        if (state_[cell] != OPEN) ++openCount;
        state_[cell] = OPEN;
        liveOrder_[cell] = order;
        heap_.push_back({f, order, cell});
        std::push_heap(heap_.begin(), heap_.end(), leavesLater);
    }

    int32_t width_ = 0, height_ = 0;
    std::vector<float> cost_, g_;
    std::vector<int32_t> parent_;
    std::vector<uint32_t> liveOrder_; // order of the cell's current entry
    std::vector<uint8_t> state_;
    std::vector<Entry> heap_;
};

// The command's work done by the reference: set-up, search, the path into a (n, 2) array.
int32_t referenceFindPath(const DoubleArray& grid, IntArray& result, double weight, int32_t startX,
                          int32_t startY, int32_t goalX, int32_t goalY) {
    PlainAStar search;
    if (!search.setUp(grid.data, grid.dim0, grid.dim1)) return 0;
    const float w = static_cast<float>(std::max(0.0, std::min(weight, 1.0)));
    const int32_t end = search.search(startX, startY, goalX, goalY, w, false);
    if (end < 0) {
        dimIntArray(result, 0, 0, 0, 0);
        return 0;
    }
    const auto cells = search.path(end);
    const int32_t n = static_cast<int32_t>(cells.size());
    dimIntArray(result, n, 2, 0, 0);
    for (int32_t i = 0; i < n; ++i) {
        arrayElement(result, i, 0) = cells[i].first;
        arrayElement(result, i, 1) = cells[i].second;
    }
    return n;
}

// ---- Workload --------------------------------------------------------------------------------

// An open grid of varied costs, or one crossed by walls with a gap at alternate ends.
void makeGrid(DoubleArray& grid, int32_t size, bool walls) {
    dimDoubleArray(grid, size, size, 0, 0);
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            double cost = 1 + (x * 7 + y * 13) % 5;
            if (walls && y % 8 == 4) {
                const bool gap = (y / 8) % 2 == 0 ? x == size - 1 : x == 0;
                if (!gap) cost = 0;
            }
            grid.data[x + y * size] = cost;
        }
    }
}

std::vector<std::pair<int32_t, int32_t>> rowsOf(const IntArray& result) {
    std::vector<std::pair<int32_t, int32_t>> rows;
    for (int32_t i = 0; i < result.dim0; ++i)
        rows.push_back({arrayElement(result, i, 0), arrayElement(result, i, 1)});
    return rows;
}

// The planner the command builds, for the search-alone cases.
PlannerSettings commandSettings(const DoubleArray& grid, int32_t goal, bool diagonal) {
    PlannerSettings s{};
    s.goalX = goal;
    s.goalY = goal;
    s.diagonalCostSqrt2 = 1;
    s.allowDiagonal = diagonal ? 1 : 0;
    s.hashBits = commandHashBits(grid.dim0, grid.dim1);
    s.weight = 0.5f;
    s.width = grid.dim0;
    s.height = grid.dim1;
    s.grid = grid.data;
    return s;
}

struct Case {
    std::string name;
    int32_t size = 0;
    bool walls = false;
    double weight = 0.5;
    int32_t goal = 0;        // goal cell (goal, goal) from (0, 0)
    bool searchOnly = false; // false: the whole command
    bool diagonal = false;   // search alone: eight neighbours
    // Filled by the check before timing.
    int32_t pathCells = 0;
    bool identical = false;
    std::string counts;
};

std::vector<Case> cases;

void checkCase(Case& c) {
    DoubleArray grid;
    makeGrid(grid, c.size, c.walls);
    if (!c.searchOnly) {
        IntArray engine, reference;
        const int32_t n = findPath(grid, engine, c.weight, 0, 0, c.goal, c.goal);
        const int32_t m = referenceFindPath(grid, reference, c.weight, 0, 0, c.goal, c.goal);
        c.pathCells = n;
        c.identical = n == m && rowsOf(engine) == rowsOf(reference);
        return;
    }
    AStarPlanner planner;
    setupPlanner(planner, commandSettings(grid, c.goal, c.diagonal));
    planner.resetSearch();
    planner.search();
    std::vector<std::pair<int32_t, int32_t>> enginePath;
    for (const Node* n = planner.pathEnd; n != nullptr; n = n->parent)
        enginePath.insert(enginePath.begin(), {n->x, n->y});
    PlainAStar reference;
    reference.setUp(grid.data, c.size, c.size);
    const int32_t end = reference.search(0, 0, c.goal, c.goal, 0.5f, c.diagonal);
    c.pathCells = static_cast<int32_t>(enginePath.size());
    c.identical = end >= 0 && enginePath == reference.path(end) &&
                  getClosedCount(planner) == reference.closedCount &&
                  getOpenCount(planner) == reference.openCount;
    c.counts = "closed " + std::to_string(getClosedCount(planner)) + "/" +
               std::to_string(reference.closedCount) + " open " +
               std::to_string(getOpenCount(planner)) + "/" + std::to_string(reference.openCount);
}

void runEngine(benchmark::State& state, const Case& c) {
    DoubleArray grid;
    makeGrid(grid, c.size, c.walls);
    if (!c.searchOnly) {
        IntArray result;
        for (auto _ : state)
            benchmark::DoNotOptimize(findPath(grid, result, c.weight, 0, 0, c.goal, c.goal));
        return;
    }
    AStarPlanner planner;
    if (!setupPlanner(planner, commandSettings(grid, c.goal, c.diagonal))) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        planner.resetSearch();
        planner.search();
        benchmark::DoNotOptimize(planner.pathEnd);
        planner.clearSearch();
    }
}

void runReference(benchmark::State& state, const Case& c) {
    DoubleArray grid;
    makeGrid(grid, c.size, c.walls);
    if (!c.searchOnly) {
        IntArray result;
        for (auto _ : state)
            benchmark::DoNotOptimize(
                referenceFindPath(grid, result, c.weight, 0, 0, c.goal, c.goal));
        return;
    }
    PlainAStar reference;
    reference.setUp(grid.data, c.size, c.size);
    for (auto _ : state)
        benchmark::DoNotOptimize(reference.search(0, 0, c.goal, c.goal, 0.5f, c.diagonal));
}

// Peak resident memory, in KiB, of a fresh copy of this program making one call of the command
// (or of the reference) on a case's grid; "none" makes no call, for the baseline.
long peakKiBOfOneCall(const char* side, int32_t size) {
    const std::string arg = std::string("--peak-child=") + side + ":" + std::to_string(size);
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/proc/self/exe", "bench_pathfinding", arg.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss;
}

// The child's side of peakKiBOfOneCall: a short path on an open grid of the given size.
int oneCall(const char* request) {
    const char* colon = std::strchr(request, ':');
    if (colon == nullptr) return 2;
    const std::string side(request, colon);
    const int32_t size = std::atoi(colon + 1);
    if (side == "none") return 0;
    DoubleArray grid;
    makeGrid(grid, size, false);
    IntArray result;
    const int32_t n = side == "engine" ? findPath(grid, result, 0.5, 0, 0, 6, 6)
                                       : referenceFindPath(grid, result, 0.5, 0, 0, 6, 6);
    return n > 0 ? 0 : 1;
}

// Collects each run's CPU time per iteration by name, beside the usual console output.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, std::vector<double>> times; // microseconds

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
        }
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--peak-child=", 13) == 0) return oneCall(argv[i] + 13);
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
        } else {
            args.push_back(argv[i]);
        }
    }
    int benchArgc = static_cast<int>(args.size());
    benchmark::Initialize(&benchArgc, args.data());

    auto add = [](const char* name, int32_t size, bool walls, double weight, int32_t goal,
                  bool searchOnly, bool diagonal) {
        Case c;
        c.name = name;
        c.size = size;
        c.walls = walls;
        c.weight = weight;
        c.goal = goal;
        c.searchOnly = searchOnly;
        c.diagonal = diagonal;
        cases.push_back(c);
    };
    for (int32_t size : {128, 256}) {
        add("command open w=0.5", size, false, 0.5, size - 1, false, false);
        add("command walls w=0.5", size, true, 0.5, size - 1, false, false);
        add("command uniform cost w=0", size, false, 0.0, size - 1, false, false);
        add("command greedy walls w=1", size, true, 1.0, size - 1, false, false);
        add("search walls 4 neighbours", size, true, 0.5, size - 1, true, false);
        add("search walls 8 neighbours", size, true, 0.5, size - 1, true, true);
    }
    // A path of a few cells on a large grid: what the set-up costs.
    for (int32_t size : {1024, 2048})
        add("command short path", size, false, 0.5, 6, false, false);
    // Measured first, while this process is small: a child's peak counts the pages it shares
    // with its parent at the fork.
    std::vector<std::string> memory;
    const long base = peakKiBOfOneCall("none", 0);
    for (int32_t size : {1024, 2048}) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "peak memory of one short-path call, %d x %d: engine %ld KiB, reference %ld "
                      "KiB",
                      size, size, peakKiBOfOneCall("engine", size) - base,
                      peakKiBOfOneCall("reference", size) - base);
        memory.push_back(line);
    }
    for (Case& c : cases)
        checkCase(c);

    // Registered round by round, engine then reference, so both see the same machine load.
    for (int r = 0; r < rounds; ++r) {
        for (const Case& c : cases) {
            const std::string name = c.name + "/" + std::to_string(c.size);
            for (bool engine : {true, false}) {
                const std::string side = name + (engine ? "/engine" : "/reference");
                benchmark::RegisterBenchmark(side.c_str(),
                                             [&c, engine](benchmark::State& state) {
                                                 engine ? runEngine(state, c)
                                                        : runReference(state, c);
                                             })
                    ->Unit(benchmark::kMicrosecond)
                    ->MinTime(0.1);
            }
        }
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nmedian CPU time of %d interleaved rounds; ratio = engine / reference\n", rounds);
    std::printf("%-28s %5s %12s %12s %7s %6s  %s\n", "case", "size", "engine us", "ref us", "ratio",
                "path", "identical");
    for (const Case& c : cases) {
        const std::string name = c.name + "/" + std::to_string(c.size);
        const double e = median(reporter.times[name + "/engine"]);
        const double r = median(reporter.times[name + "/reference"]);
        if (e == 0.0 || r == 0.0) continue; // filtered out
        std::printf("%-28s %5d %12.1f %12.1f %7.2f %6d  %s %s\n", c.name.c_str(), c.size, e, r,
                    e / r, c.pathCells, c.identical ? "yes" : "NO", c.counts.c_str());
    }
    for (const std::string& line : memory)
        std::printf("%s\n", line.c_str());
    benchmark::Shutdown();
    return 0;
}
