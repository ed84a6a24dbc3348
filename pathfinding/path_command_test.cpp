#include "pathfinding/path_command.h"
#include "pathfinding/planner_testlib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "testing/child_process.h"

using namespace tdl;

namespace {

// A grid array of the given sizes (second size 0: one-dimensional), values row by row.
template <typename T>
void fillGrid(ArrayValue<T>& grid, int32_t width, int32_t height, const std::vector<double>& v) {
    if constexpr (std::is_same_v<T, double>) {
        dimDoubleArray(grid, width, height, 0, 0);
    } else {
        dimIntArray(grid, width, height, 0, 0);
    }
    for (size_t i = 0; i < v.size(); ++i)
        grid.data[i] = static_cast<T>(v[i]);
}

template <typename T> Cells rowsOf(const ArrayValue<T>& result) {
    Cells rows;
    for (int32_t i = 0; i < result.dim0; ++i) {
        rows.push_back({static_cast<int32_t>(arrayElement(result, i, 0)),
                        static_cast<int32_t>(arrayElement(result, i, 1))});
    }
    return rows;
}

// A result array with contents of its own, to show it is left alone.
void prefill(IntArray& result) {
    dimIntArray(result, 3, 0, 0, 0);
    result.data[0] = 7;
    result.data[1] = 8;
    result.data[2] = 9;
}

void expectPrefilled(const IntArray& result) {
    EXPECT_EQ(result.dim0, 3);
    EXPECT_EQ(result.ndims, 1);
    EXPECT_EQ(result.data[0], 7);
    EXPECT_EQ(result.data[2], 9);
}

// Around the dear middle of the row (uniform cost) or straight through it (greedy).
const std::vector<double> DEAR_MIDDLE = {1, 1, 1, 1, 1, 1, 9, 9, 9, 1, 1, 1, 1, 1, 1};
const Cells AROUND = {{0, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}};
const Cells STRAIGHT = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};

} // namespace

TEST(FindPath, WritesThePathFromStartToGoal) {
    struct Case {
        const char* name;
        int32_t width, height;
        std::vector<double> cells;
        double weight;
        Cell start, goal;
        Cells path;
    } cases[] = {
        {"two cells", 2, 1, {1, 1}, 0.5, {0, 0}, {1, 0}, {{0, 0}, {1, 0}}},
        {"backwards", 3, 1, {1, 1, 1}, 0.5, {2, 0}, {0, 0}, {{2, 0}, {1, 0}, {0, 0}}},
        {"wall on the start", 3, 1, {0, 1, 1}, 0.5, {0, 0}, {2, 0}, {{0, 0}, {1, 0}, {2, 0}}},
        {"round a wall",
         3,
         3,
         {1, 1, 1, 0, 0, 1, 1, 1, 1},
         0.5,
         {0, 0},
         {0, 2},
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}}},
        {"uniform cost goes round dear cells", 5, 3, DEAR_MIDDLE, 0.0, {0, 1}, {4, 1}, AROUND},
        {"greedy goes straight through", 5, 3, DEAR_MIDDLE, 1.0, {0, 1}, {4, 1}, STRAIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoubleArray grid;
        fillGrid(grid, c.width, c.height, c.cells);
        IntArray result;
        const int32_t n = findPath(grid, result, c.weight, c.start.first, c.start.second,
                                   c.goal.first, c.goal.second);
        EXPECT_EQ(n, static_cast<int32_t>(c.path.size()));
        EXPECT_EQ(result.dim0, n);
        EXPECT_EQ(result.dim1, 2);
        EXPECT_EQ(rowsOf(result), c.path);
    }
}

TEST(FindPath, WeightIsClampedAndNaNCountsAsOne) {
    DoubleArray grid;
    fillGrid(grid, 5, 3, DEAR_MIDDLE);
    struct Case {
        double weight;
        const Cells* path;
    } cases[] = {{-3.0, &AROUND},           {0.0, &AROUND},
                 {7.0, &STRAIGHT},          {1.0, &STRAIGHT},
                 {std::nan(""), &STRAIGHT}, {-std::numeric_limits<double>::infinity(), &AROUND}};
    for (const Case& c : cases) {
        IntArray result;
        findPath(grid, result, c.weight, 0, 1, 4, 1);
        EXPECT_EQ(rowsOf(result), *c.path) << c.weight;
    }
}

TEST(FindPath, RejectedRequestsLeaveTheResultAlone) {
    const std::vector<double> ones4 = {1, 1, 1, 1};
    struct Case {
        const char* name;
        int32_t width, height; // width 0: a grid never dimensioned
        std::vector<double> cells;
        Cell start, goal;
    } cases[] = {
        {"start equal to goal", 2, 2, ones4, {1, 1}, {1, 1}},
        {"start left of the grid", 2, 2, ones4, {-1, 0}, {1, 1}},
        {"start right of the grid", 2, 2, ones4, {2, 0}, {1, 1}},
        {"start above the grid", 2, 2, ones4, {0, -1}, {1, 1}},
        {"start below the grid", 2, 2, ones4, {0, 2}, {1, 1}},
        {"goal outside", 2, 2, ones4, {0, 0}, {0, 2}},
        {"goal far outside", 2, 2, ones4, {0, 0}, {INT32_MIN, INT32_MAX}},
        {"no positive cell", 2, 2, {0, -1, 0, -5}, {0, 0}, {1, 1}},
        {"one-dimensional grid", 4, 0, ones4, {0, 0}, {1, 0}},
        {"grid never dimensioned", 0, 0, {}, {0, 0}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoubleArray grid;
        IntArray intGrid;
        if (c.width > 0) {
            fillGrid(grid, c.width, c.height, c.cells);
            fillGrid(intGrid, c.width, c.height, c.cells);
        }
        IntArray result;
        prefill(result);
        const int32_t* data = result.data;
        EXPECT_EQ(
            findPath(grid, result, 0.5, c.start.first, c.start.second, c.goal.first, c.goal.second),
            0);
        expectPrefilled(result);
        EXPECT_EQ(result.data, data);
        EXPECT_EQ(findPathIntGrid(intGrid, result, 0.5, c.start.first, c.start.second, c.goal.first,
                                  c.goal.second),
                  0);
        expectPrefilled(result);

        DoubleArray floats;
        dimDoubleArray(floats, 5, 5, 0, 0);
        EXPECT_EQ(findPathFloatResult(grid, floats, 0.5, c.start.first, c.start.second,
                                      c.goal.first, c.goal.second),
                  0);
        EXPECT_EQ(floats.dim0, 0);
        EXPECT_EQ(floats.dim1, 2);
    }
}

TEST(FindPath, NoPathEmptiesTheResult) {
    struct Case {
        const char* name;
        std::vector<double> cells;
    } cases[] = {
        {"wall on the goal", {1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"goal walled in", {1, 1, 1, 1, 1, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoubleArray grid;
        fillGrid(grid, 3, 3, c.cells);
        IntArray result;
        prefill(result);
        EXPECT_EQ(findPath(grid, result, 0.5, 0, 0, 2, 2), 0);
        EXPECT_EQ(result.dim0, 0);
        EXPECT_EQ(result.dim1, 0);
        EXPECT_EQ(result.ndims, 0);
        EXPECT_EQ(result.count, 0);

        DoubleArray floats;
        EXPECT_EQ(findPathFloatResult(grid, floats, 0.5, 0, 0, 2, 2), 0);
        EXPECT_EQ(floats.dim0, 0);
        EXPECT_EQ(floats.dim1, 2);
    }
}

TEST(FindPath, ResultTakesTheShapeOfThePath) {
    DoubleArray grid;
    fillGrid(grid, 4, 1, {1, 1, 1, 1});
    IntArray result;
    dimIntArray(result, 4, 4, 4, 0);
    ASSERT_EQ(findPath(grid, result, 0.5, 3, 0, 1, 0), 3);
    EXPECT_EQ(result.ndims, 2);
    EXPECT_EQ(result.dim2, 0);
    EXPECT_EQ(result.count, 6);
    EXPECT_EQ(rowsOf(result), (Cells{{3, 0}, {2, 0}, {1, 0}}));
}

TEST(FindPath, ThreeDimensionalGridUsesItsFirstLayer) {
    DoubleArray grid;
    dimDoubleArray(grid, 3, 2, 2, 0);
    // Layer 0: the middle column is wall; layer 1 (never read) would open it.
    const double layer0[] = {1, 0, 1, 1, 0, 1};
    for (int i = 0; i < 6; ++i)
        grid.data[i] = layer0[i];
    for (int i = 6; i < 12; ++i)
        grid.data[i] = 1;
    IntArray result;
    EXPECT_EQ(findPath(grid, result, 0.5, 0, 0, 2, 0), 0);
    EXPECT_EQ(findPath(grid, result, 0.5, 0, 0, 0, 1), 2);
}

TEST(FindPath, VariantsAgreeWithThePlainCommand) {
    struct Case {
        int32_t width, height;
        std::vector<double> cells;
        Cell start, goal;
    } cases[] = {
        {5, 3, DEAR_MIDDLE, {0, 1}, {4, 1}},
        {3, 3, {1, 2, 3, 0, -4, 5, 6, 7, 8}, {0, 0}, {0, 2}},
        {4, 2, {3, 3, 1, 9, 7, 2, 2, 0}, {3, 0}, {0, 1}},
        {3, 3, {1, 1, 1, 1, 1, 0, 1, 0, 1}, {0, 0}, {2, 2}}, // no path
    };
    for (const Case& c : cases) {
        DoubleArray grid;
        fillGrid(grid, c.width, c.height, c.cells);
        IntArray intGrid;
        fillGrid(intGrid, c.width, c.height, c.cells);
        for (double weight : {0.0, 0.5, 1.0}) {
            IntArray plain, fromInts;
            DoubleArray floats;
            const int32_t n = findPath(grid, plain, weight, c.start.first, c.start.second,
                                       c.goal.first, c.goal.second);
            EXPECT_EQ(findPathIntGrid(intGrid, fromInts, weight, c.start.first, c.start.second,
                                      c.goal.first, c.goal.second),
                      n);
            EXPECT_EQ(findPathFloatResult(grid, floats, weight, c.start.first, c.start.second,
                                          c.goal.first, c.goal.second),
                      n);
            EXPECT_EQ(rowsOf(fromInts), rowsOf(plain));
            EXPECT_EQ(rowsOf(floats), rowsOf(plain));
            EXPECT_EQ(floats.dim0, n);
            EXPECT_EQ(floats.dim1, 2);
        }
    }
}

// ---- Closed-set size ---------------------------------------------------------------------------

TEST(CommandHashBits, SquareGridsGetABucketPerCellAndNoGridMoreThanFourPerCell) {
    struct Case {
        int32_t width, height, bits;
    } cases[] = {
        {1, 1, 0},          {2, 1, 2},          {2, 2, 2},      {3, 3, 4},      {16, 16, 8},
        {17, 17, 10},       {128, 128, 14},     {129, 129, 16}, {200, 200, 16}, {256, 256, 16},
        {4096, 4096, 24},   {5000, 5000, 24},   {1000, 10, 14}, {10, 1000, 14}, {1000, 1, 10},
        {65536, 65536, 24}, {INT32_MAX, 1, 24}, {0, 5, 0},      {5, 0, 0},      {-3, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commandHashBits(c.width, c.height), c.bits) << c.width << " x " << c.height;

    for (int32_t n : {1, 2, 3, 5, 16, 17, 100, 129, 181, 255, 256, 257}) {
        NodeHashTable table;
        ASSERT_GE(resizeNodeHashTable(table, static_cast<uint32_t>(commandHashBits(n, n))), 0);
        EXPECT_LE(uint64_t{1} << table.bits, 4 * static_cast<uint64_t>(n) * n) << n;
        std::vector<bool> taken(size_t{1} << table.bits);
        for (int32_t y = 0; y < n; ++y) {
            for (int32_t x = 0; x < n; ++x) {
                const int32_t bucket = hashCellIndex(table, x, y);
                ASSERT_FALSE(taken[static_cast<size_t>(bucket)]) << n << ": " << x << "," << y;
                taken[static_cast<size_t>(bucket)] = true;
            }
        }
    }
}

// ---- Set-up ----------------------------------------------------------------------------------

TEST(SetupPlanner, NormalisesCostsAgainstTheLargest) {
    // 1e-50 narrows to 0 in single precision and becomes a wall like 0 and below.
    const std::vector<double> cells = {2, 4, 0, -1, 1e-50, 3};
    const float expected[] = {1.5f, 2.0f, -1.0f, -1.0f, -1.0f, 1.75f};
    AStarPlanner planner;
    ASSERT_TRUE(setupPlanner(planner, requestFor(cells, 6, 1, {0, 0}, {5, 0})));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(planner.costs[i], expected[i]) << i;
    EXPECT_EQ(planner.pool.capacity, 6u);
    EXPECT_EQ(planner.open.capacity, 6u);
    EXPECT_EQ(planner.closed.bits, 8);
    EXPECT_EQ(planner.finished, 1);
    EXPECT_EQ(planner.searchCalls, 0);
    EXPECT_EQ(planner.settings.width, 6);
    EXPECT_EQ(planner.settings.goalX, 5);
}

TEST(SetupPlanner, HonoursSizesAndClampsTheCopiedWeight) {
    const std::vector<double> cells(12, 1.0);
    struct Case {
        float weight, copied;
    } cases[] = {{5.0f, 1.0f}, {-2.0f, 0.0f}, {std::nanf(""), 1.0f}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        AStarPlanner planner;
        PlannerSettings s = requestFor(cells, 4, 3, {0, 0}, {3, 2});
        s.weight = c.weight;
        s.poolSize = 5;
        s.openCapacity = 3;
        s.hashBits = 9;
        ASSERT_TRUE(setupPlanner(planner, s));
        EXPECT_EQ(planner.settings.weight, c.copied);
        EXPECT_EQ(planner.pool.capacity, 5u);
        EXPECT_EQ(planner.open.capacity, 3u);
        EXPECT_EQ(planner.closed.bits, 8);
    }
}

TEST(SetupPlanner, RejectionsLeaveThePlannerUnchanged) {
    const std::vector<double> cells(12, 1.0);
    struct Case {
        const char* name;
        int32_t width, height;
        Cell start, goal;
    } cases[] = {
        {"start equal to goal", 4, 3, {1, 1}, {1, 1}},
        {"start outside", 4, 3, {4, 0}, {1, 1}},
        {"goal outside", 4, 3, {0, 0}, {1, 3}},
        {"negative sizes", -4, -3, {0, 0}, {1, 1}},
        // More cells than the pool can count: refused before anything is read or reserved.
        {"cells beyond 32 bits", 65536, 65537, {0, 0}, {1, 1}},
        {"largest sizes", INT32_MAX, INT32_MAX, {0, 0}, {1, 1}},
    };
    AStarPlanner planner;
    ASSERT_TRUE(setupPlanner(planner, requestFor(cells, 4, 3, {0, 0}, {3, 2})));
    planner.resetSearch();
    planner.search();
    const float* costs = planner.costs;
    const Node* pathEnd = planner.pathEnd;
    ASSERT_NE(pathEnd, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlannerSettings s = requestFor(cells, c.width, c.height, c.start, c.goal);
        EXPECT_FALSE(setupPlanner(planner, s));
        EXPECT_EQ(planner.costs, costs);
        EXPECT_EQ(planner.pathEnd, pathEnd);
        EXPECT_EQ(planner.settings.width, 4);
        EXPECT_EQ(planner.searchCalls, 1);
        EXPECT_EQ(planner.pool.capacity, 12u);
    }
}

TEST(SetupPlanner, NoPositiveCellKeepsTheNewTable) {
    const std::vector<double> good(4, 1.0);
    const std::vector<double> walls = {0, -2, 0, 0};
    AStarPlanner planner;
    ASSERT_TRUE(setupPlanner(planner, requestFor(good, 2, 2, {0, 0}, {1, 1})));
    planner.searchCalls = 3;
    EXPECT_FALSE(setupPlanner(planner, requestFor(walls, 2, 2, {0, 0}, {1, 1})));
    ASSERT_NE(planner.costs, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(planner.costs[i], -1.0f);
    // The old table went, and with it the old request.
    EXPECT_EQ(planner.searchCalls, 0);
    EXPECT_EQ(planner.settings.width, 0);
}

TEST(SetupPlanner, FreeingTheGridClearsTheRequest) {
    const std::vector<double> cells(4, 1.0);
    AStarPlanner planner;
    planner.searchCalls = 5;
    freePlannerGrid(planner); // no table: nothing changes
    EXPECT_EQ(planner.searchCalls, 5);

    ASSERT_TRUE(setupPlanner(planner, requestFor(cells, 2, 2, {0, 0}, {1, 1})));
    planner.resetSearch();
    planner.search();
    EXPECT_EQ(getPathCost(planner), 4.0f);
    freePlannerGrid(planner);
    EXPECT_EQ(planner.costs, nullptr);
    EXPECT_EQ(planner.searchCalls, 0);
    EXPECT_EQ(planner.pathEnd, nullptr);
    EXPECT_EQ(planner.settings.width, 0);
    EXPECT_EQ(planner.settings.grid, nullptr);
}

namespace {

// What one search on a planner of its own finds: the path and the closed and open counts at
// the end.
struct SearchOutcome {
    Cells path;
    uint32_t closed = 0, open = 0;
    bool setUp = false;
    bool operator==(const SearchOutcome&) const = default;
};

SearchOutcome searchOnce(Planner& planner, const PlannerSettings& settings) {
    SearchOutcome out;
    out.setUp = setupPlanner(planner, settings);
    if (!out.setUp) return out;
    planner.resetSearch();
    planner.search();
    for (const Node* n = planner.pathEnd; n != nullptr; n = n->parent)
        out.path.insert(out.path.begin(), {n->x, n->y});
    out.closed = getClosedCount(planner);
    out.open = getOpenCount(planner);
    return out;
}

struct Request {
    TestGrid grid;
    Cell start, goal;
    float weight;
    bool diagonal = false;
    uint32_t poolSize = 0, openCapacity = 0;
};

// Requests of changing sizes and shapes, each leaving a different part of the storage
// written: long searches that end with many cells still open, an enclosed goal (every
// reachable cell closed), a rejected request, a grid without a passable cell, grids larger
// and smaller than the one before, eight neighbours, a pool and open list smaller than the
// grid.
std::vector<Request> changingRequests() {
    TestGrid enclosed = onesGrid(9, 9);
    for (int32_t x = 5; x < 8; ++x) {
        for (int32_t y = 5; y < 8; ++y)
            enclosed.cells[static_cast<size_t>(y * 9 + x)] = x == 6 && y == 6 ? 1 : 0;
    }
    TestGrid walls = onesGrid(6, 4);
    for (double& c : walls.cells)
        c = -1;
    return {
        {randomGrid(48, 40, 1, 5, 20), {0, 0}, {47, 39}, 0.5f},
        {randomGrid(7, 3, 2, 3, 10), {6, 2}, {0, 0}, 0.0f},
        {randomGrid(90, 90, 3, 9, 25, true), {45, 45}, {3, 80}, 0.3f},
        {enclosed, {0, 0}, {6, 6}, 0.5f},
        {randomGrid(48, 40, 1, 5, 20), {5, 5}, {5, 5}, 0.5f}, // start is the goal: rejected
        {walls, {0, 0}, {5, 3}, 0.5f},
        {snakeGrid(32), {0, 0}, {31, 31}, 1.0f},
        {randomGrid(90, 90, 4, 4, 30), {89, 0}, {0, 89}, 0.7f, true},
        {randomGrid(30, 120, 5, 6, 15), {29, 119}, {0, 0}, 0.5f, false, 500, 300},
        {randomGrid(12, 12, 6, 2, 0), {0, 11}, {11, 0}, 0.5f},
    };
}

PlannerSettings settingsOf(const Request& r) {
    PlannerSettings s = requestFor(r.grid, r.start, r.goal, r.weight, r.diagonal);
    s.hashBits = commandHashBits(r.grid.width, r.grid.height);
    s.poolSize = r.poolSize;
    s.openCapacity = r.openCapacity;
    return s;
}

} // namespace

// The command keeps its planner's storage from call to call and a set-up reuses what is large
// enough: whatever an earlier call left behind must not change a later result. Each request
// is answered as a planner of its own answers it, in two different orders.
TEST(FindPath, RepeatedCallsOnOtherGridsGiveWhatAFreshPlannerGives) {
    const std::vector<Request> requests = changingRequests();
    std::vector<size_t> order;
    for (size_t i = 0; i < requests.size(); ++i)
        order.push_back(i);
    for (size_t i = requests.size(); i-- > 0;)
        order.push_back(i);
    for (size_t i : order) {
        const Request& r = requests[i];
        if (r.diagonal || r.poolSize != 0) continue; // not the command's settings
        AStarPlanner fresh;
        const SearchOutcome want = searchOnce(fresh, settingsOf(r));
        DoubleArray grid;
        fillGrid(grid, r.grid.width, r.grid.height, r.grid.cells);
        IntArray result;
        prefill(result);
        const int32_t n = findPath(grid, result, r.weight, r.start.first, r.start.second,
                                   r.goal.first, r.goal.second);
        if (!want.setUp) {
            EXPECT_EQ(n, 0) << i;
            expectPrefilled(result);
            continue;
        }
        EXPECT_EQ(n, static_cast<int32_t>(want.path.size())) << i;
        EXPECT_EQ(rowsOf(result), want.path) << i;
    }
}

// One planner set up again and again (with and without clearing its search in between, and
// with the other settings too) ends each search as a planner of its own does: the same path,
// the same closed and open counts.
TEST(SetupPlanner, ReusedStorageGivesWhatFreshStorageGives) {
    const std::vector<Request> requests = changingRequests();
    AStarPlanner reused;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < requests.size(); ++k) {
            const size_t i = pass == 0 ? k : requests.size() - 1 - k;
            const Request& r = requests[i];
            AStarPlanner fresh;
            const SearchOutcome want = searchOnce(fresh, settingsOf(r));
            const SearchOutcome got = searchOnce(reused, settingsOf(r));
            EXPECT_EQ(got, want) << "request " << i << " pass " << pass;
            if (k % 2 == 1) reused.clearSearch(); // otherwise the next set-up finds it
            // A second search on the same set-up starts over as well.
            if (got.setUp && k % 3 == 0) {
                reused.resetSearch();
                reused.search();
                EXPECT_EQ(getClosedCount(reused), want.closed) << i;
                EXPECT_EQ(getOpenCount(reused), want.open) << i;
            }
        }
    }
}

namespace {

// Resident memory of this process in KiB, from /proc/self/status.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// The command's answer to a request, beside the answer of a planner of its own.
void expectCommandAnswersAsAFreshPlanner(const Request& r, const char* what) {
    AStarPlanner fresh;
    const SearchOutcome want = searchOnce(fresh, settingsOf(r));
    ASSERT_TRUE(want.setUp) << what;
    DoubleArray grid;
    fillGrid(grid, r.grid.width, r.grid.height, r.grid.cells);
    IntArray result;
    const int32_t n = findPath(grid, result, r.weight, r.start.first, r.start.second, r.goal.first,
                               r.goal.second);
    EXPECT_EQ(n, static_cast<int32_t>(want.path.size())) << what;
    EXPECT_EQ(rowsOf(result), want.path) << what;
}

} // namespace

// The command's planner keeps its storage between calls only while it occupies no more than a
// 512 x 512 set-up allocates. A far search on a 2048 x 2048 grid (a straight path down a
// column touches a page of the slots and of the buckets in every row) leaves it holding
// more: the command gives it all back as it returns, and the process holds no more memory
// than before the call. The calls after it answer as a fresh planner does.
TEST(FindPath, AFarSearchOnALargeGridGivesItsMemoryBack) {
    if (tdl::testing::ranInFreshProcess()) return;
    const uint64_t bound =
        commandPlannerBytes(COMMAND_PLANNER_KEPT_SIDE, COMMAND_PLANNER_KEPT_SIDE);
    EXPECT_EQ(bound, uint64_t{512 * 512} * 64 + (uint64_t{1} << 18) * 8); // 18 MiB

    // Within the bound the storage stays for the next call, which reuses it: at least the
    // 512 x 512 cost table (1 MiB, all written) is still held after a small call.
    const Request within{onesGrid(512, 512), {0, 0}, {511, 511}, 1.0f};
    expectCommandAnswersAsAFreshPlanner(within, "512 x 512");
    EXPECT_GE(commandPlannerHeldBytes(), uint64_t{1} << 20);
    EXPECT_LE(commandPlannerHeldBytes(), bound);
    expectCommandAnswersAsAFreshPlanner(changingRequests()[0], "small after 512 x 512");
    EXPECT_GE(commandPlannerHeldBytes(), uint64_t{1} << 20);

    DoubleArray grid;
    dimDoubleArray(grid, 2048, 2048, 0, 0);
    for (int32_t i = 0; i < 2048 * 2048; ++i)
        grid.data[i] = 1;
    IntArray result;
    dimIntArray(result, 2048, 2, 0, 0); // its block is there before the call
    const long before = residentKiB();
    ASSERT_EQ(findPath(grid, result, 1.0, 0, 0, 0, 2047), 2048);
    EXPECT_LE(commandPlannerHeldBytes(), bound);
    EXPECT_LT(residentKiB() - before, static_cast<long>(bound / 1024)) << "KiB kept by the call";
    for (int32_t y = 0; y < 2048; y += 97) {
        EXPECT_EQ(arrayElement(result, y, 0), 0);
        EXPECT_EQ(arrayElement(result, y, 1), y);
    }

    expectCommandAnswersAsAFreshPlanner(changingRequests()[2], "small after 2048 x 2048");
    const Request large{onesGrid(1100, 1000), {1099, 0}, {3, 990}, 1.0f};
    expectCommandAnswersAsAFreshPlanner(large, "large after 2048 x 2048");
    EXPECT_LE(commandPlannerHeldBytes(), bound);
}
