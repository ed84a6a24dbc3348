// The planner base and the A* search: nodes leave the open list smallest f first (among equal
// f, first in first out), open cells are found through their slot and closed ones through the
// hash table, and closed cells reopen when a strictly cheaper way to them turns up. No
// allocation happens during a search.
#include "pathfinding/astar_search.h"

#include <cstdlib>

#include "platform/memory.h"

namespace tdl {

namespace {

// Neighbour offsets in visiting order: all eight when diagonal moves are allowed, otherwise
// the four straight ones, in the same order.
struct NeighbourStep {
    int32_t dx, dy;
    bool diagonal;
};
constexpr NeighbourStep NEIGHBOURS[8] = {
    {-1, -1, true}, {0, -1, false}, {1, -1, true}, {1, 0, false},
    {-1, 0, false}, {-1, 1, true},  {0, 1, false}, {1, 1, true},
};
constexpr NeighbourStep STRAIGHT_NEIGHBOURS[4] = {
    {0, -1, false}, {1, 0, false}, {-1, 0, false}, {0, 1, false}};

void setNodePath(Node* node, Node* parent, float g, float f) {
    node->parent = parent;
    node->g = g;
    node->f = f;
}

} // namespace

// ---- Planner ---------------------------------------------------------------------------------

Planner::~Planner() {
    Planner::clearSearch();
    freeZeroedBlock(costs, static_cast<std::size_t>(costRoom) * sizeof(float));
    costs = nullptr;
}

bool Planner::resetSearch() {
    finished = 0;
    searchCalls = 0;
    pathEnd = nullptr;
    return true;
}

void Planner::clearSearch() {
    // Every node handed out is in the open list or the closed set, so the closed set's chains
    // hold only nodes from the pool's handed-out part.
    releaseHashNodesOf(closed, pool, pool.nodes, pool.used);
    for (uint32_t n = openHeapSize(open); n > 0; --n)
        releasePoolNode(pool);
    clearOpenHeap(open);
    pathEnd = nullptr;
    finished = 1;
}

// ---- AStarPlanner ----------------------------------------------------------------------------

bool AStarPlanner::resetSearch() {
    // A search left uncleared still holds nodes; a cell must never get a second one.
    if (pool.used > 0) clearSearch();
    Planner::resetSearch();
    Node* start = takePoolNode(pool);
    if (start == nullptr) return false;
    start->parent = nullptr;
    start->x = settings.startX;
    start->y = settings.startY;
    start->g = 0.0f;
    // As the only node in the list it leaves first whatever its f; 0 is what the start node
    // always held (nothing can lower a g of 0, so it is never reopened or updated).
    start->f = 0.0f;
    const int64_t cell = static_cast<int64_t>(settings.startY) * settings.width + settings.startX;
    if (cell < 0 || cell > UINT32_MAX || !pushOpenNode(open, start, static_cast<uint32_t>(cell))) {
        releasePoolNode(pool);
        return false;
    }
    return true;
}

bool AStarPlanner::search() {
    ++searchCalls;
    HashCursor cursor(closed);
    while (!openHeapIsEmpty(open)) {
        if (expandNextNode(cursor)) return true;
    }
    finished = 1;
    return true;
}

bool AStarPlanner::expandNextNode(HashCursor& cursor) {
    Node* cur = popOpenNode(open);
    if (cur->x == settings.goalX && cur->y == settings.goalY) {
        insertHashNode(closed, cur);
        finished = 1;
        pathEnd = cur;
        return true;
    }
    const int32_t width = settings.width;
    const int32_t height = settings.height;
    const NeighbourStep* steps = settings.allowDiagonal ? NEIGHBOURS : STRAIGHT_NEIGHBOURS;
    const NeighbourStep* stepsEnd = steps + (settings.allowDiagonal ? 8 : 4);
    for (const NeighbourStep* s = steps; s != stepsEnd; ++s) {
        const NeighbourStep& step = *s;
        const int32_t nx = cur->x + step.dx;
        const int32_t ny = cur->y + step.dy;
        if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
        // Below 2^32: the set-up refuses larger grids.
        const uint32_t cell = static_cast<uint32_t>(static_cast<size_t>(ny) * width + nx);
        const float cost = costs[cell];
        if (cost == WALL_COST) continue;
        // g and f are formed from the stored single-precision values and narrowed once; h is
        // an exact whole number of cells, also when diagonal moves are allowed.
        const double stepCost = step.diagonal && settings.diagonalCostSqrt2 ? DIAGONAL_STEP : 1.0;
        const float g =
            static_cast<float>(static_cast<double>(cur->g) + static_cast<double>(cost) * stepCost);
        const int64_t h = std::llabs(static_cast<int64_t>(settings.goalX) - nx) +
                          std::llabs(static_cast<int64_t>(settings.goalY) - ny);
        const float f =
            static_cast<float>(static_cast<double>(g) +
                               static_cast<double>(settings.weight) * (static_cast<double>(h) - g));

        // A cell is open, closed or not reached yet, never two of these, so the order of the
        // two lookups does not matter; the open one is the cheaper.
        if (Node* queued = findOpenNode(open, cell)) {
            if (g < queued->g) {
                setNodePath(queued, cur, g, f);
                reinsertOpenNode(open, cell);
            }
            continue;
        }
        if (Node* known = findHashNode(cursor, nx, ny)) {
            // Reopened only for a strictly cheaper path, and only when the list has room:
            // otherwise the closed node keeps its path.
            if (g < known->g && !openHeapIsFull(open)) {
                unlinkCursorNode(cursor);
                setNodePath(known, cur, g, f);
                pushOpenNode(open, known, cell);
            }
            continue;
        }
        Node* fresh = takePoolNode(pool);
        if (fresh == nullptr) continue;
        fresh->x = nx;
        fresh->y = ny;
        setNodePath(fresh, cur, g, f);
        // The node just taken is the last one handed out, so the release returns exactly it.
        if (!pushOpenNode(open, fresh, cell)) releasePoolNode(pool);
    }
    insertHashNode(closed, cur);
    return false;
}

} // namespace tdl
