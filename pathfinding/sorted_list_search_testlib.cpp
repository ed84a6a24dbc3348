// For the tests: the sorted-list A*, on the planner's own set-up and step for step its rules:
// neighbour order, single-precision g and f, strictly cheaper paths only, reopening of closed
// cells, and the limits of a small pool or open list.
#include "pathfinding/sorted_list_search_testlib.h"

#include <cstdlib>

#include "pathfinding/path_command.h"

namespace tdl {

namespace {

struct NeighbourStep {
    int32_t dx, dy;
    bool diagonal;
};
// The order is the row above from left to right, then right, then left, then the row below. This
// order decides which of several equal-f neighbours is inserted first.
constexpr NeighbourStep NEIGHBOURS[8] = {
    {-1, -1, true}, {0, -1, false}, {1, -1, true}, {1, 0, false},
    {-1, 0, false}, {-1, 1, true},  {0, 1, false}, {1, 1, true},
};

constexpr uint32_t SORTED_LIST_HASH_BITS = 8;

// Walks the ring buffer from the back (smallest f) towards the front, wrapping the raw index from
// 0 to capacity - 1. The position it gives is the logical index from the front.
bool findOpenPosition(const FixedDeque<Node*>& open, int32_t x, int32_t y, uint32_t& position) {
    const uint32_t size = dequeSize(open);
    if (size == 0) return false;
    uint32_t index = dequeLastIndex(open);
    for (uint32_t p = size; p > 0; --p) {
        const Node* node = open.items[index];
        if (node->x == x && node->y == y) {
            position = p - 1;
            return true;
        }
        index = index == 0 ? open.capacity - 1 : index - 1;
    }
    return false;
}

void setNodePath(Node* node, Node* parent, float g, float f) {
    node->parent = parent;
    node->g = g;
    node->f = f;
}

} // namespace

bool insertOpenInOrder(FixedDeque<Node*>& open, Node* node) {
    uint32_t lo = 0;
    uint32_t hi = dequeSize(open);
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        // Every node of strictly larger f is skipped, so lo ends at the first node with f <= the
        // new node's f. Inserting f 5 into 9, 5, 5, 3 gives 9, 5new, 5, 5, 3, and the older 5s
        // leave first.
        if (dequeAt(open, mid)->f > node->f) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return dequeInsertAt(open, lo, node);
}

bool SortedListSearch::setUp(const PlannerSettings& request) {
    // Validation, cost table and clamped weight are the planner's set-up's; only the search
    // differs.
    AStarPlanner planner;
    if (!setupPlanner(planner, request)) return false;
    const uint32_t cells = static_cast<uint32_t>(request.width) * request.height;
    costs.assign(planner.costs, planner.costs + cells);
    settings = planner.settings;
    settings.hashBits = SORTED_LIST_HASH_BITS;
    clearFixedDeque(open);
    clearHashBuckets(closed);
    // A zero poolSize or openCapacity means one slot per cell, for example 100 on a 10 by 10 grid.
    if (!reserveNodePool(pool, settings.poolSize ? settings.poolSize : cells) ||
        !reserveFixedDeque(open, settings.openCapacity ? settings.openCapacity : cells) ||
        resizeNodeHashTable(closed, SORTED_LIST_HASH_BITS) < 0) {
        return false;
    }
    pathEnd = nullptr;
    expanded.clear();
    return true;
}

bool SortedListSearch::run() {
    Node* start = takePoolNode(pool);
    if (start == nullptr) return false;
    start->parent = nullptr;
    start->x = settings.startX;
    start->y = settings.startY;
    start->g = 0.0f;
    if (!dequePushBack(open, start)) {
        releasePoolNode(pool);
        return false;
    }
    HashCursor cursor(closed);
    // run is also true when the open list empties without reaching the goal; pathEnd then stays
    // null.
    while (!dequeIsEmpty(open)) {
        if (expandNextNode(cursor)) break;
    }
    return true;
}

bool SortedListSearch::expandNextNode(HashCursor& cursor) {
    Node* cur = dequeBack(open);
    dequePopBack(open);
    expanded.push_back({cur->x, cur->y});
    if (cur->x == settings.goalX && cur->y == settings.goalY) {
        // The goal is closed too, so closedCount includes it.
        insertHashNode(closed, cur);
        pathEnd = cur;
        return true;
    }
    for (const NeighbourStep& step : NEIGHBOURS) {
        if (step.diagonal && !settings.allowDiagonal) continue;
        const int32_t nx = cur->x + step.dx;
        const int32_t ny = cur->y + step.dy;
        if (nx < 0 || nx >= settings.width || ny < 0 || ny >= settings.height) continue;
        const float cost = costs[static_cast<size_t>(ny) * static_cast<size_t>(settings.width) +
                                 static_cast<size_t>(nx)];
        if (cost == WALL_COST) continue;
        const double stepCost = step.diagonal && settings.diagonalCostSqrt2 ? DIAGONAL_STEP : 1.0;
        // The sum is taken in double and then rounded to float, giving the planner's
        // single-precision g.
        const float g =
            static_cast<float>(static_cast<double>(cur->g) + static_cast<double>(cost) * stepCost);
        const int64_t h = std::llabs(static_cast<int64_t>(settings.goalX) - nx) +
                          std::llabs(static_cast<int64_t>(settings.goalY) - ny);
        // This is f = (1 - w) g + w h. For example, with w 0.5, g 4 and h 6, f is 5.
        const float f =
            static_cast<float>(static_cast<double>(g) +
                               static_cast<double>(settings.weight) * (static_cast<double>(h) - g));

        // A closed cell is reopened only on a strictly smaller g, and only while the open list has
        // room. The cursor left by the lookup lets it be unlinked from the closed set.
        if (Node* known = findHashNode(cursor, nx, ny)) {
            if (g < known->g && !dequeIsFull(open)) {
                unlinkCursorNode(cursor);
                setNodePath(known, cur, g, f);
                insertOpenInOrder(open, known);
            }
            continue;
        }
        uint32_t position = 0;
        // A queued cell with a strictly smaller g is taken out and reinserted, because its f and
        // its place change. An equal g keeps the first parent.
        if (findOpenPosition(open, nx, ny, position)) {
            Node* queued = dequeAt(open, position);
            if (g < queued->g) {
                dequeEraseAt(open, position);
                setNodePath(queued, cur, g, f);
                insertOpenInOrder(open, queued);
            }
            continue;
        }
        Node* fresh = takePoolNode(pool);
        // When the pool is used up, this neighbour is dropped.
        if (fresh == nullptr) continue;
        fresh->x = nx;
        fresh->y = ny;
        setNodePath(fresh, cur, g, f);
        // If the open list is full, the last taken node goes back to the pool.
        if (!insertOpenInOrder(open, fresh)) releasePoolNode(pool);
    }
    // The current node is closed only after all its neighbours have been looked at.
    insertHashNode(closed, cur);
    return false;
}

} // namespace tdl
