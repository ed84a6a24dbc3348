// Speed of path finding: the whole command (set-up, which creates one node per cell, and
// the search) across open and walled grids, and the search alone on a planner set up once.
#include <benchmark/benchmark.h>

#include "pathfinding/path_command.h"

using namespace tdl;

namespace {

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

void runCommand(benchmark::State& state, bool walls, double weight) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    DoubleArray grid;
    makeGrid(grid, size, walls);
    IntArray result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(findPath(grid, result, weight, 0, 0, size - 1, size - 1));
    }
    state.counters["cells"] = static_cast<double>(size) * size;
    state.counters["path"] = result.dim0;
}

} // namespace

static void BM_FindPathOpen(benchmark::State& state) {
    runCommand(state, false, 0.5);
}
BENCHMARK(BM_FindPathOpen)->Arg(32)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

static void BM_FindPathWalls(benchmark::State& state) {
    runCommand(state, true, 0.5);
}
BENCHMARK(BM_FindPathWalls)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

static void BM_FindPathUniformCost(benchmark::State& state) {
    runCommand(state, false, 0.0);
}
BENCHMARK(BM_FindPathUniformCost)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

static void BM_FindPathGreedy(benchmark::State& state) {
    runCommand(state, true, 1.0);
}
BENCHMARK(BM_FindPathGreedy)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

// The search alone: set up once, then reset, search and clear per iteration.
static void BM_SearchOnly(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    DoubleArray grid;
    makeGrid(grid, size, true);
    PlannerSettings settings{};
    settings.goalX = size - 1;
    settings.goalY = size - 1;
    settings.diagonalCostSqrt2 = 1;
    settings.allowDiagonal = 1;
    settings.hashBits = COMMAND_HASH_BITS;
    settings.weight = 0.5f;
    settings.width = size;
    settings.height = size;
    settings.grid = grid.data;
    AStarPlanner planner;
    if (!setupPlanner(planner, settings)) {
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
BENCHMARK(BM_SearchOnly)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
