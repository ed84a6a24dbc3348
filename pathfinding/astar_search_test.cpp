#include "pathfinding/astar_search.h"
#include "pathfinding/path_command.h"
#include "pathfinding/planner_testlib.h"
#include "pathfinding/sorted_list_search_testlib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Every allocation of this test binary is counted, so a test can tell that a search
// allocates nothing. The replacements pair malloc with free throughout.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> allocations{0};
void* countedAllocation(std::size_t size) noexcept {
    ++allocations;
    return std::malloc(size ? size : 1);
}
void* countedOrThrow(std::size_t size) {
    if (void* p = countedAllocation(size)) return p;
    throw std::bad_alloc();
}
} // namespace
void* operator new(std::size_t size) {
    return countedOrThrow(size);
}
void* operator new[](std::size_t size) {
    return countedOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocation(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

using namespace tdl;

namespace {

Cells pathOf(const Planner& planner) {
    Cells path;
    for (const Node* n = planner.pathEnd; n != nullptr; n = n->parent)
        path.insert(path.begin(), {n->x, n->y});
    return path;
}

// Runs the search one expansion at a time, recording the cell that leaves the open list.
class SteppedPlanner : public AStarPlanner {
  public:
    Cells expandAll() {
        Cells order;
        HashCursor cursor(closed);
        while (!openHeapIsEmpty(open)) {
            const Node* next = topOpenNode(open);
            order.push_back({next->x, next->y});
            if (expandNextNode(cursor)) break;
        }
        return order;
    }
};

// Every node handed out is in the open list or the closed set, and no cell has two nodes.
void expectNodesAccountedFor(const Planner& planner) {
    std::set<Cell> cells;
    for (uint32_t i = 0; i < openHeapSize(planner.open); ++i) {
        const Node* n = openNodeAt(planner.open, i);
        EXPECT_TRUE(cells.insert({n->x, n->y}).second) << n->x << "," << n->y;
    }
    HashCursor cursor(const_cast<NodeHashTable&>(planner.closed));
    for (const Node* n = firstHashNode(cursor); n; n = nextHashNode(cursor)) {
        EXPECT_TRUE(cells.insert({n->x, n->y}).second) << n->x << "," << n->y;
    }
    EXPECT_EQ(planner.pool.used, getOpenCount(planner) + getClosedCount(planner));
}

} // namespace

TEST(AStarSearch, PathsAndExpansionOrder) {
    const TestGrid middleWall{3, 3, {1, 1, 1, 0, 0, 1, 1, 1, 1}};
    // A weight above one half overrates the distance, so (1, 0) and (2, 0) are closed on a
    // dear way and reopened when the way round (0, 0) turns out cheaper.
    const TestGrid reopening{4, 3, {1, 2, 1, 9, 1, 9, 0, 2, 0, 0, 2, 9}};
    struct Case {
        const char* name;
        TestGrid grid;
        Cell start, goal;
        float weight;
        bool diagonal;
        Cells path;
        Cells order; // empty: not checked
        uint8_t diagonalCostSqrt2 = 1;
    } cases[] = {
        {"plain A*",
         onesGrid(3, 3),
         {0, 0},
         {2, 2},
         0.5f,
         false,
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}},
         {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}, {2, 1}, {1, 2}, {2, 2}}},
        {"uniform cost",
         onesGrid(3, 3),
         {0, 0},
         {2, 2},
         0.0f,
         false,
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}},
         {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}, {2, 1}, {1, 2}, {2, 2}}},
        {"greedy",
         onesGrid(3, 3),
         {0, 0},
         {2, 2},
         1.0f,
         false,
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}},
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}},
        {"diagonal",
         onesGrid(3, 3),
         {0, 0},
         {2, 2},
         0.5f,
         true,
         {{0, 0}, {1, 1}, {2, 2}},
         {{0, 0}, {1, 1}, {1, 0}, {0, 1}, {2, 2}}},
        // From the centre all eight neighbours go in, in visiting order: the straight ones
        // (cost 2) leave first, then the diagonal ones (2 x 1.4142137), each group in the
        // order it went in.
        {"eight neighbours",
         onesGrid(3, 3),
         {1, 1},
         {0, 2},
         0.0f,
         true,
         {{1, 1}, {0, 2}},
         {{1, 1}, {1, 0}, {2, 1}, {0, 1}, {1, 2}, {0, 0}, {2, 0}, {0, 2}}},
        // At one cost for every step all eight tie and leave exactly in visiting order.
        {"eight neighbours at one cost",
         onesGrid(3, 3),
         {1, 1},
         {2, 2},
         0.0f,
         true,
         {{1, 1}, {2, 2}},
         {{1, 1}, {0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 2}, {1, 2}, {2, 2}},
         0},
        {"round a wall",
         middleWall,
         {0, 0},
         {0, 2},
         0.5f,
         false,
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}},
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}}},
        // An equal g never replaces a path: (1, 1) keeps the parent that reached it first.
        {"equal g keeps the first way",
         onesGrid(2, 2),
         {0, 0},
         {1, 1},
         0.5f,
         false,
         {{0, 0}, {1, 0}, {1, 1}},
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"reopened closed cells",
         reopening,
         {0, 2},
         {2, 2},
         0.75f,
         false,
         {{0, 2}, {0, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {2, 2}},
         {{0, 2},
          {0, 1},
          {1, 1},
          {1, 0},
          {2, 0},
          {0, 0},
          {1, 0},
          {2, 0},
          {3, 0},
          {3, 1},
          {3, 2},
          {2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlannerSettings settings = requestFor(c.grid, c.start, c.goal, c.weight, c.diagonal);
        settings.diagonalCostSqrt2 = c.diagonalCostSqrt2;

        SteppedPlanner stepped;
        ASSERT_TRUE(setupPlanner(stepped, settings));
        ASSERT_TRUE(stepped.resetSearch());
        const Cells order = stepped.expandAll();
        if (!c.order.empty()) {
            EXPECT_EQ(order, c.order);
        }
        EXPECT_EQ(pathOf(stepped), c.path);

        AStarPlanner planner;
        ASSERT_TRUE(setupPlanner(planner, settings));
        ASSERT_TRUE(planner.resetSearch());
        EXPECT_EQ(planner.finished, 0);
        EXPECT_TRUE(planner.search());
        EXPECT_EQ(planner.finished, 1);
        EXPECT_EQ(planner.searchCalls, 1);
        EXPECT_EQ(pathOf(planner), c.path);
        EXPECT_EQ(getPathLength(planner), c.path.size());
        if (!c.order.empty()) {
            const std::set<Cell> expanded(c.order.begin(), c.order.end());
            EXPECT_EQ(getClosedCount(planner), expanded.size());
        }
        expectNodesAccountedFor(planner);
    }
}

TEST(AStarSearch, PathCostFollowsTheDiagonalRule) {
    // Every cell costs 2 after normalisation; a diagonal step costs 2 x 1.4142137 or 2.
    struct Case {
        bool diagonal;
        uint8_t sqrt2;
        float cost;
        uint32_t length;
    } cases[] = {
        {false, 1, 8.0f, 5},
        {true, 1, static_cast<float>(static_cast<float>(2.0 * DIAGONAL_STEP) + 2.0 * DIAGONAL_STEP),
         3},
        {true, 0, 4.0f, 3},
    };
    const TestGrid grid = onesGrid(3, 3);
    for (const Case& c : cases) {
        AStarPlanner planner;
        PlannerSettings s = requestFor(grid, {0, 0}, {2, 2}, 0.5f, c.diagonal);
        s.diagonalCostSqrt2 = c.sqrt2;
        ASSERT_TRUE(setupPlanner(planner, s));
        planner.resetSearch();
        planner.search();
        EXPECT_EQ(getPathCost(planner), c.cost) << c.diagonal << int(c.sqrt2);
        EXPECT_EQ(getPathLength(planner), c.length);
    }
}

TEST(AStarSearch, EnclosedGoalEndsWithoutAPath) {
    const TestGrid grid{3, 3, {1, 1, 1, 1, 0, 0, 1, 0, 1}}; // (2, 2) walled in
    AStarPlanner planner;
    ASSERT_TRUE(setupPlanner(planner, requestFor(grid, {0, 0}, {2, 2}, 0.5f)));
    planner.resetSearch();
    EXPECT_TRUE(planner.search());
    EXPECT_EQ(planner.pathEnd, nullptr);
    EXPECT_EQ(planner.finished, 1);
    EXPECT_EQ(planner.searchCalls, 1);
    EXPECT_EQ(getOpenCount(planner), 0u);
    EXPECT_EQ(getClosedCount(planner), 5u);
    EXPECT_EQ(getPathCost(planner), -1.0f);
    EXPECT_EQ(getPathLength(planner), 0u);
    expectNodesAccountedFor(planner);
}

TEST(AStarSearch, ClearSearchReturnsEveryNodeAndAResetStartsOver) {
    const TestGrid grid = onesGrid(4, 4);
    AStarPlanner planner;
    ASSERT_TRUE(setupPlanner(planner, requestFor(grid, {0, 0}, {3, 2}, 0.5f)));
    planner.resetSearch();
    planner.search();
    ASSERT_NE(planner.pathEnd, nullptr);
    ASSERT_GT(getOpenCount(planner), 0u); // both lists hold nodes
    planner.clearSearch();
    EXPECT_EQ(planner.pool.used, 0u);
    EXPECT_EQ(getOpenCount(planner), 0u);
    EXPECT_EQ(getClosedCount(planner), 0u);
    EXPECT_EQ(planner.pathEnd, nullptr);
    EXPECT_EQ(planner.finished, 1);

    planner.resetSearch();
    planner.search();
    EXPECT_EQ(getPathLength(planner), 6u);
    EXPECT_EQ(planner.searchCalls, 1);
}

// A reset after a search that was not cleared returns that search's nodes first: the new
// search runs as on a fresh planner, and no cell gets a second node.
TEST(AStarSearch, ResetWithoutClearingStartsOver) {
    const TestGrid grid = randomGrid(12, 9, 8, 5, 15);
    AStarPlanner fresh;
    ASSERT_TRUE(setupPlanner(fresh, requestFor(grid, {0, 0}, {11, 8}, 0.5f)));
    ASSERT_TRUE(fresh.resetSearch());
    fresh.search();
    ASSERT_NE(fresh.pathEnd, nullptr);

    AStarPlanner planner;
    ASSERT_TRUE(setupPlanner(planner, requestFor(grid, {0, 0}, {11, 8}, 0.5f)));
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(planner.resetSearch());
        EXPECT_EQ(planner.pool.used, 1u);
        EXPECT_EQ(getOpenCount(planner), 1u);
        EXPECT_EQ(getClosedCount(planner), 0u);
        planner.search();
        EXPECT_EQ(pathOf(planner), pathOf(fresh)) << round;
        EXPECT_EQ(getClosedCount(planner), getClosedCount(fresh));
        EXPECT_EQ(getOpenCount(planner), getOpenCount(fresh));
        expectNodesAccountedFor(planner);
    }
}

// A NaN cost (or one beyond single precision, which normalises to NaN) is no wall, but the
// node entering it has a NaN f, which leaves the open list after every other: a way round is
// taken when there is one, and the cell is crossed only when there is not.
TEST(AStarSearch, NaNCostsAreEnteredLast) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        TestGrid grid;
        Cell start, goal;
        Cells path;
        bool nanCost;
    } cases[] = {
        {"round a NaN cell",
         {3, 2, {1, nan, 1, 1, 1, 1}},
         {0, 0},
         {2, 0},
         {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 0}},
         false},
        {"round a cell beyond single precision",
         {3, 2, {1, 1e300, 1, 1, 1, 1}},
         {0, 0},
         {2, 0},
         {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 0}},
         false},
        {"through the only way",
         {3, 1, {1, nan, 1}},
         {0, 0},
         {2, 0},
         {{0, 0}, {1, 0}, {2, 0}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AStarPlanner planner;
        ASSERT_TRUE(setupPlanner(planner, requestFor(c.grid, c.start, c.goal, 0.5f)));
        planner.resetSearch();
        EXPECT_TRUE(planner.search());
        EXPECT_EQ(pathOf(planner), c.path);
        EXPECT_EQ(std::isnan(getPathCost(planner)), c.nanCost);
        expectNodesAccountedFor(planner);
    }
}

TEST(AStarSearch, RepeatedSetUpAfterASearchStartsClean) {
    const TestGrid first = onesGrid(5, 5);
    const TestGrid second{3, 1, {1, 1, 1}};
    AStarPlanner planner;
    ASSERT_TRUE(setupPlanner(planner, requestFor(first, {0, 0}, {4, 4}, 0.5f)));
    planner.resetSearch();
    planner.search();
    // Set up again without clearing: the old nodes go with the old pool.
    ASSERT_TRUE(setupPlanner(planner, requestFor(second, {2, 0}, {0, 0}, 0.5f)));
    EXPECT_EQ(getOpenCount(planner), 0u);
    EXPECT_EQ(getClosedCount(planner), 0u);
    EXPECT_EQ(planner.pathEnd, nullptr);
    planner.resetSearch();
    planner.search();
    EXPECT_EQ(pathOf(planner), (Cells{{2, 0}, {1, 0}, {0, 0}}));
    expectNodesAccountedFor(planner);
}

TEST(AStarSearch, ResetWithoutSetUpFindsNoNode) {
    AStarPlanner planner;
    EXPECT_EQ(planner.finished, 1);
    EXPECT_EQ(planner.costs, nullptr);
    EXPECT_EQ(planner.open.capacity, 0u);
    EXPECT_EQ(planner.closed.bits, 0);
    EXPECT_FALSE(planner.resetSearch());
    EXPECT_EQ(planner.finished, 0);
    EXPECT_TRUE(planner.search());
    EXPECT_EQ(planner.pathEnd, nullptr);
    EXPECT_EQ(planner.finished, 1);
}

// Smaller pools and open lists than one per cell: the search leaves out what does not fit,
// ends, and keeps every node it handed out accounted for.
TEST(AStarSearch, SmallPoolOrOpenListBoundsTheSearch) {
    const TestGrid corridor{6, 1, {1, 1, 1, 1, 1, 1}};
    const TestGrid open = onesGrid(4, 4);
    struct Case {
        const char* name;
        const TestGrid* grid;
        uint32_t poolSize, openCapacity;
        Cell goal;
        uint32_t pathLength; // 0: no path
    } cases[] = {
        {"pool covers the corridor", &corridor, 6, 0, {5, 0}, 6},
        {"pool one short", &corridor, 5, 0, {5, 0}, 0},
        {"one open entry suffices in a corridor", &corridor, 0, 1, {5, 0}, 6},
        // Each cell takes the one free entry: the path snakes along the rows.
        {"one open entry in a room", &open, 0, 1, {3, 3}, 13},
        {"two nodes in a room", &open, 2, 0, {3, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AStarPlanner planner;
        PlannerSettings s = requestFor(*c.grid, {0, 0}, c.goal, 0.5f);
        s.poolSize = c.poolSize;
        s.openCapacity = c.openCapacity;
        ASSERT_TRUE(setupPlanner(planner, s));
        ASSERT_TRUE(planner.resetSearch());
        EXPECT_TRUE(planner.search());
        EXPECT_EQ(planner.finished, 1);
        EXPECT_EQ(getPathLength(planner), c.pathLength);
        EXPECT_LE(planner.pool.used, planner.pool.capacity);
        EXPECT_LE(getOpenCount(planner), planner.open.capacity);
        expectNodesAccountedFor(planner);
        planner.clearSearch();
        EXPECT_EQ(planner.pool.used, 0u);
    }
}

TEST(AStarSearch, SearchAllocatesNothing) {
    TestGrid grid = onesGrid(40, 30);
    for (int32_t y = 2; y < 28; ++y)
        grid.cells[static_cast<size_t>(y * 40 + 20)] = 0; // a wall
    for (float weight : {0.0f, 0.5f, 0.9f}) {
        AStarPlanner planner;
        ASSERT_TRUE(setupPlanner(planner, requestFor(grid, {0, 15}, {39, 15}, weight, true)));
        planner.resetSearch();
        const long before = allocations.load();
        planner.search();
        EXPECT_EQ(allocations.load(), before) << weight;
        EXPECT_NE(planner.pathEnd, nullptr);
    }
}

// The sorted-list search's insertion, which the comparisons above take as the reference
// order: a node goes in front of every node of equal f.
TEST(AStarSearch, OpenListInsertionTieBreaks) {
    // Open lists front to back (descending f); where a node of the given f goes.
    struct Case {
        std::vector<float> list;
        float f;
        uint32_t position;
    } cases[] = {
        {{}, 1.0f, 0},
        {{5, 3, 3, 1}, 3.0f, 1}, // in front of every equal f
        {{5, 3, 3, 1}, 6.0f, 0},
        {{5, 3, 3, 1}, 0.5f, 4}, // the back: leaves next
        {{5, 3, 3, 1}, 1.0f, 3},
        {{5, 3, 3, 1}, 4.0f, 1},
        {{5, 3, 3, 1}, 5.0f, 0},
        {{2, 2, 2, 2, 2}, 2.0f, 0},
        {{9, 8, 7, 6, 5, 4, 3}, 3.5f, 6},
    };
    for (const Case& c : cases) {
        std::vector<Node> nodes(c.list.size() + 1);
        FixedDeque<Node*> open(static_cast<uint32_t>(nodes.size()));
        // Start the ring off index 0 so the positions wrap.
        dequePushBack(open, &nodes[0]);
        dequePopFront(open);
        for (size_t i = 0; i < c.list.size(); ++i) {
            nodes[i].f = c.list[i];
            dequePushBack(open, &nodes[i]);
        }
        Node& added = nodes.back();
        added.f = c.f;
        ASSERT_TRUE(insertOpenInOrder(open, &added));
        EXPECT_EQ(dequeAt(open, c.position), &added) << c.f;
    }
}

// ---- The same search as the sorted list ------------------------------------------------------

namespace {

struct SearchTrace {
    Cells expanded, path;
    uint32_t closed, open, used;
    float cost;
};

SearchTrace plannerTrace(const PlannerSettings& request) {
    SteppedPlanner planner;
    SearchTrace t{};
    if (!setupPlanner(planner, request) || !planner.resetSearch()) return t;
    t.expanded = planner.expandAll();
    t.path = pathOf(planner);
    t.closed = getClosedCount(planner);
    t.open = getOpenCount(planner);
    t.used = planner.pool.used;
    t.cost = getPathCost(planner);
    expectNodesAccountedFor(planner);
    return t;
}

void expectSameSearch(const SearchTrace& got, const SearchTrace& expected) {
    EXPECT_EQ(got.expanded, expected.expanded);
    EXPECT_EQ(got.path, expected.path);
    EXPECT_EQ(got.cost, expected.cost);
    EXPECT_EQ(got.closed, expected.closed);
    EXPECT_EQ(got.open, expected.open);
    EXPECT_EQ(got.used, expected.used);
}

SearchTrace sortedListTrace(const PlannerSettings& request) {
    SortedListSearch search;
    SearchTrace t{};
    if (!search.setUp(request) || !search.run()) return t;
    t.expanded = search.expanded;
    for (const Node* n = search.pathEnd; n != nullptr; n = n->parent)
        t.path.insert(t.path.begin(), {n->x, n->y});
    t.closed = search.closedCount();
    t.open = search.openCount();
    t.used = search.pool.used;
    t.cost = search.pathEnd != nullptr ? search.pathEnd->g : -1.0f;
    return t;
}

} // namespace

// The planner against the sorted-list search on a table of grids, every weight from uniform
// cost to greedy, four and eight neighbours: the same cells leave the open list in the same
// order, so the paths, costs and counts agree too. The command, with its own closed-set size,
// writes the same path.
TEST(AStarSearch, ExpandsExactlyAsTheSortedListDoes) {
    const TestGrid enclosed{5, 5, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0,
                                   0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 0}}; // (3, 3) walled in
    struct Case {
        const char* name;
        TestGrid grid;
        Cell start, goal;
    } cases[] = {
        {"open", onesGrid(16, 16), {0, 0}, {15, 15}},
        {"open from the middle", onesGrid(17, 9), {8, 4}, {0, 8}},
        {"walls", snakeGrid(33), {0, 0}, {32, 32}},
        {"enclosed goal", enclosed, {0, 0}, {3, 3}},
        {"one row", onesGrid(40, 1), {39, 0}, {3, 0}},
        {"one column", randomGrid(1, 40, 7, 5, 0), {0, 0}, {0, 39}},
        {"small whole-number costs", randomGrid(24, 24, 1, 3, 0), {0, 23}, {23, 0}},
        {"costs and walls", randomGrid(50, 30, 2, 9, 25), {1, 1}, {48, 28}},
        {"fractional costs", randomGrid(31, 17, 3, 4, 10, true), {30, 0}, {0, 16}},
        {"dense walls", randomGrid(40, 40, 4, 2, 40), {0, 0}, {39, 39}},
        {"large", randomGrid(64, 48, 5, 6, 20), {3, 45}, {60, 4}},
    };
    const float weights[] = {0.0f, 0.25f, 0.5f, 0.6f, 0.75f, 0.9f, 1.0f};
    for (const Case& c : cases) {
        for (bool diagonal : {false, true}) {
            for (float weight : weights) {
                SCOPED_TRACE(std::string(c.name) + (diagonal ? ", 8 neighbours" : "") +
                             ", weight " + std::to_string(weight));
                PlannerSettings request = requestFor(c.grid, c.start, c.goal, weight, diagonal);
                request.diagonalCostSqrt2 = weight == 0.6f ? 0 : 1;
                const SearchTrace expected = sortedListTrace(request);
                ASSERT_FALSE(expected.expanded.empty());
                expectSameSearch(plannerTrace(request), expected);
                if (diagonal) continue;
                DoubleArray grid;
                dimDoubleArray(grid, c.grid.width, c.grid.height, 0, 0);
                std::copy(c.grid.cells.begin(), c.grid.cells.end(), grid.data);
                IntArray result;
                findPath(grid, result, weight, c.start.first, c.start.second, c.goal.first,
                         c.goal.second);
                Cells rows;
                for (int32_t i = 0; i < result.dim0; ++i)
                    rows.push_back({arrayElement(result, i, 0), arrayElement(result, i, 1)});
                EXPECT_EQ(rows, expected.path);
            }
        }
    }
}

// A pool or open list smaller than the grid: the same nodes are left out at the same moments.
TEST(AStarSearch, BoundedSearchesMatchTheSortedList) {
    const TestGrid grids[] = {onesGrid(12, 12), randomGrid(20, 20, 6, 4, 15)};
    struct Limits {
        uint32_t poolSize, openCapacity;
    } limits[] = {{0, 1}, {0, 2}, {0, 5}, {0, 17}, {10, 0}, {60, 0}, {150, 0}, {90, 4}};
    for (const TestGrid& grid : grids) {
        for (const Limits& l : limits) {
            for (float weight : {0.0f, 0.5f, 0.8f, 1.0f}) {
                SCOPED_TRACE(std::to_string(grid.width) + " pool " + std::to_string(l.poolSize) +
                             " open " + std::to_string(l.openCapacity) + " weight " +
                             std::to_string(weight));
                PlannerSettings request =
                    requestFor(grid, {0, 0}, {grid.width - 1, grid.height - 2}, weight);
                request.poolSize = l.poolSize;
                request.openCapacity = l.openCapacity;
                expectSameSearch(plannerTrace(request), sortedListTrace(request));
            }
        }
    }
}
