// The path-finding commands and the planner set-up: one AStarPlanner per call, set up from
// the game's cost grid, searched once and read back through the parent links.
#include "pathfinding/path_command.h"

#include "platform/memory.h"
#include "runtime/numeric_helpers.h"

#include <array>

namespace tdl {

namespace {

// The weight clamped to 0..1; NaN becomes 1 (the helpers let the second argument win).
float clampWeight(double weight) {
    return static_cast<float>(maxDouble(0.0, minDouble(weight, 1.0)));
}

bool cellInGrid(int32_t x, int32_t y, const PlannerSettings& s) {
    return x >= 0 && x < s.width && y >= 0 && y < s.height;
}

} // namespace

bool setupPlanner(Planner& planner, const PlannerSettings& settings) {
    if (!cellInGrid(settings.startX, settings.startY, settings) ||
        !cellInGrid(settings.goalX, settings.goalY, settings) ||
        (settings.startX == settings.goalX && settings.startY == settings.goalY)) {
        return false;
    }
    // Both sizes are positive now; the pool and the open list count cells in 32 bits.
    const uint64_t cells =
        static_cast<uint64_t>(settings.width) * static_cast<uint64_t>(settings.height);
    if (cells > UINT32_MAX) return false;

    // The nodes of an earlier search go back first, emptying the closed-set buckets and the
    // open slots they used (the rest are empty already), so that the storage can be kept.
    planner.clearSearch();
    if (planner.costs != nullptr) {
        planner.searchCalls = 0;
        planner.pathEnd = nullptr;
        planner.settings = PlannerSettings{};
        if (cells > planner.costRoom) freePlannerGrid(planner);
    }
    if (planner.costs == nullptr) {
        const std::size_t bytes = static_cast<std::size_t>(cells) * sizeof(float);
        planner.costs = static_cast<float*>(allocateZeroedBlock(bytes));
        if (planner.costs == nullptr) return false;
        prepareLargeBlock(planner.costs, bytes); // written whole just below
        planner.costRoom = static_cast<uint32_t>(cells);
    }
    float* costs = planner.costs;

    float largest = -1.0f;
    for (uint64_t i = 0; i < cells; ++i) { // row by row: index y * width + x
        const float c = static_cast<float>(settings.grid[i]);
        if (c <= 0.0f) {
            costs[i] = WALL_COST;
        } else {
            costs[i] = c;
            if (c > largest) largest = c;
        }
    }
    if (!(largest > 0.0f)) return false;
    for (uint64_t i = 0; i < cells; ++i) {
        if (costs[i] > 0.0f) costs[i] = costs[i] / largest + 1.0f;
    }

    // The open list and the closed set hold no node now (the search was cleared above), so
    // the pool may renew its nodes, and a closed set of the same size is kept as it is.
    const uint32_t cellCount = static_cast<uint32_t>(cells);
    const uint32_t bits = static_cast<uint32_t>(settings.hashBits);
    const bool sameTable = planner.closed.buckets != nullptr &&
                           static_cast<uint32_t>(planner.closed.bits) == effectiveHashBits(bits);
    if (!reserveNodePool(planner.pool, settings.poolSize ? settings.poolSize : cellCount) ||
        !reserveOpenHeap(planner.open, settings.openCapacity ? settings.openCapacity : cellCount,
                         cellCount) ||
        (!sameTable && resizeNodeHashTable(planner.closed, bits) < 0)) {
        return false;
    }

    planner.settings = settings;
    planner.settings.weight = clampWeight(settings.weight);
    planner.pathEnd = nullptr;
    planner.searchCalls = 0;
    planner.finished = 1;
    return true;
}

int32_t commandHashBits(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    int32_t half = 0;
    while (half < static_cast<int32_t>(MAX_HASH_BITS / 2) &&
           ((int64_t{1} << half) < width || (int64_t{1} << half) < height)) {
        ++half;
    }
    while (half > 0 && (uint64_t{1} << (2 * half)) > 4 * cells)
        --half;
    return 2 * half;
}

void freePlannerGrid(Planner& planner) {
    if (planner.costs == nullptr) return;
    freeZeroedBlock(planner.costs, static_cast<std::size_t>(planner.costRoom) * sizeof(float));
    planner.costs = nullptr;
    planner.costRoom = 0;
    planner.searchCalls = 0;
    planner.pathEnd = nullptr;
    planner.settings = PlannerSettings{};
}

namespace {

// The planner's arrays, each with the bytes it was allocated with.
struct PlannerBlock {
    const void* block;
    std::size_t bytes;
};

std::array<PlannerBlock, 5> plannerBlocks(const Planner& planner) {
    const OpenHeap& open = planner.open;
    return {{
        {planner.costs, std::size_t{planner.costRoom} * sizeof(float)},
        {planner.pool.nodes, std::size_t{planner.pool.blockNodes} * sizeof(Node)},
        {open.entries, std::size_t{open.entryRoom} * sizeof(OpenEntry)},
        {open.slots, std::size_t{open.slotRoom} * sizeof(uint32_t)},
        {planner.closed.buckets, std::size_t{planner.closed.bucketRoom} * sizeof(Node*)},
    }};
}

} // namespace

uint64_t plannerHeldBytes(const Planner& planner) {
    uint64_t held = 0;
    for (const PlannerBlock& b : plannerBlocks(planner))
        held += zeroedBlockResidentBytes(b.block, b.bytes);
    return held;
}

uint64_t commandPlannerBytes(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t buckets = uint64_t{1} << commandHashBits(width, height);
    return cells * (sizeof(float) + sizeof(Node) + sizeof(OpenEntry) + sizeof(uint32_t)) +
           buckets * sizeof(Node*);
}

void freePlannerStorage(Planner& planner) {
    freePlannerGrid(planner);
    freeNodePool(planner.pool);
    freeOpenHeap(planner.open);
    freeHashBuckets(planner.closed);
}

float getPathCost(const Planner& planner) {
    return planner.pathEnd != nullptr ? planner.pathEnd->g : -1.0f;
}

uint32_t getPathLength(const Planner& planner) {
    uint32_t length = 0;
    for (const Node* n = planner.pathEnd; n != nullptr; n = n->parent)
        ++length;
    return length;
}

uint32_t getOpenCount(const Planner& planner) {
    return openHeapSize(planner.open);
}

uint32_t getClosedCount(const Planner& planner) {
    return countHashNodes(planner.closed);
}

namespace {

// The planner of this thread's path-finding commands, kept from call to call with its storage
// (see path_command.h), and left cleared after each call: no node handed out, an empty open
// list and closed set.
AStarPlanner& commandPlanner() {
    thread_local AStarPlanner planner;
    return planner;
}

// Bytes the planner's arrays were allocated with: the most they can occupy.
uint64_t plannerAllocatedBytes(const Planner& planner) {
    uint64_t allocated = 0;
    for (const PlannerBlock& b : plannerBlocks(planner))
        allocated += b.bytes;
    return allocated;
}

// Clears the command's planner on every way out of a call, and frees its storage when it
// occupies more than the command keeps between calls (asking the system which pages are
// held only when the arrays could hold that much).
struct ClearedOnReturn {
    Planner& planner;
    ~ClearedOnReturn() {
        planner.clearSearch();
        static const uint64_t kept =
            commandPlannerBytes(COMMAND_PLANNER_KEPT_SIDE, COMMAND_PLANNER_KEPT_SIDE);
        if (plannerAllocatedBytes(planner) > kept && plannerHeldBytes(planner) > kept)
            freePlannerStorage(planner);
    }
};

} // namespace

uint64_t commandPlannerHeldBytes() {
    return plannerHeldBytes(commandPlanner());
}

int32_t findPath(const DoubleArray& grid, IntArray& result, double weight, int32_t startX,
                 int32_t startY, int32_t goalX, int32_t goalY) {
    AStarPlanner& planner = commandPlanner();
    const ClearedOnReturn cleared{planner};
    PlannerSettings settings{};
    settings.startX = startX;
    settings.startY = startY;
    settings.goalX = goalX;
    settings.goalY = goalY;
    settings.diagonalCostSqrt2 = 1;
    settings.allowDiagonal = 0;
    settings.poolSize = 0;
    settings.openCapacity = 0;
    settings.hashBits = commandHashBits(grid.dim0, grid.dim1);
    settings.weight = clampWeight(weight);
    settings.width = grid.dim0;
    settings.height = grid.dim1;
    settings.grid = grid.data;
    if (!setupPlanner(planner, settings)) return 0;

    planner.resetSearch();
    planner.search();
    // The path holds at most one node per cell of a grid that fits in an array.
    const int32_t n = static_cast<int32_t>(getPathLength(planner));
    if (n == 0) {
        dimIntArray(result, 0, 0, 0, 0);
        return 0;
    }
    dimIntArray(result, n, 2, 0, 0);
    int32_t row = n - 1;
    for (const Node* node = planner.pathEnd; node != nullptr; node = node->parent, --row) {
        arrayElement(result, row, 0) = node->x;
        arrayElement(result, row, 1) = node->y;
    }
    return result.dim0;
}

int32_t findPathFloatResult(const DoubleArray& grid, DoubleArray& result, double weight,
                            int32_t startX, int32_t startY, int32_t goalX, int32_t goalY) {
    IntArray path;
    const int32_t n = findPath(grid, path, weight, startX, startY, goalX, goalY);
    dimDoubleArray(result, n, 2, 0, 0);
    for (int32_t i = 0; i < n; ++i) {
        arrayElement(result, i, 0) = arrayElement(path, i, 0);
        arrayElement(result, i, 1) = arrayElement(path, i, 1);
    }
    return n;
}

int32_t findPathIntGrid(const IntArray& grid, IntArray& result, double weight, int32_t startX,
                        int32_t startY, int32_t goalX, int32_t goalY) {
    DoubleArray costs;
    dimDoubleArray(costs, grid.dim0, grid.dim1, 0, 0);
    for (int32_t y = 0; y < grid.dim1; ++y) {
        for (int32_t x = 0; x < grid.dim0; ++x)
            arrayElement(costs, x, y) = arrayElement(grid, x, y);
    }
    return findPath(costs, result, weight, startX, startY, goalX, goalY);
}

} // namespace tdl
