// The planner base and the A* search: nodes leave the open list smallest f first, their
// neighbours are put in order by bisection, and closed cells reopen when a strictly cheaper
// way to them turns up. No allocation happens during a search.
#include "pathfinding/astar_search.h"

#include <cstdlib>

namespace tdl {

namespace {

// Neighbour offsets in visiting order; the diagonal ones are visited only when allowed.
struct NeighbourStep {
    int32_t dx, dy;
    bool diagonal;
};
constexpr NeighbourStep NEIGHBOURS[8] = {
    {-1, -1, true}, {0, -1, false}, {1, -1, true}, {1, 0, false},
    {-1, 0, false}, {-1, 1, true},  {0, 1, false}, {1, 1, true},
};

// Position of the cell's node in the open list, searched from the back (where the cheapest
// nodes lie) towards the front; false when the list holds none.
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
        if (dequeAt(open, mid)->f > node->f) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return dequeInsertAt(open, lo, node);
}

// ---- Planner ---------------------------------------------------------------------------------

Planner::~Planner() {
    Planner::clearSearch();
    delete[] costs;
    costs = nullptr;
}

bool Planner::resetSearch() {
    finished = 0;
    searchCalls = 0;
    pathEnd = nullptr;
    return true;
}

void Planner::clearSearch() {
    for (uint32_t n = dequeSize(open); n > 0; --n)
        releasePoolNode(pool);
    clearFixedDeque(open);
    releaseHashNodes(closed, pool);
    pathEnd = nullptr;
    finished = 1;
}

// ---- AStarPlanner ----------------------------------------------------------------------------

bool AStarPlanner::resetSearch() {
    Planner::resetSearch();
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
    return true;
}

bool AStarPlanner::search() {
    ++searchCalls;
    HashCursor cursor(closed);
    while (!dequeIsEmpty(open)) {
        if (expandNextNode(cursor)) return true;
    }
    finished = 1;
    return true;
}

bool AStarPlanner::expandNextNode(HashCursor& cursor) {
    Node* cur = dequeBack(open);
    dequePopBack(open);
    if (cur->x == settings.goalX && cur->y == settings.goalY) {
        insertHashNode(closed, cur);
        finished = 1;
        pathEnd = cur;
        return true;
    }
    const int32_t width = settings.width;
    const int32_t height = settings.height;
    for (const NeighbourStep& step : NEIGHBOURS) {
        if (step.diagonal && !settings.allowDiagonal) continue;
        const int32_t nx = cur->x + step.dx;
        const int32_t ny = cur->y + step.dy;
        if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
        const float cost =
            costs[static_cast<size_t>(ny) * static_cast<size_t>(width) + static_cast<size_t>(nx)];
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

        if (Node* known = findHashNode(cursor, nx, ny)) {
            // Reopened only for a strictly cheaper path, and only when the list has room:
            // otherwise the closed node keeps its path.
            if (g < known->g && !dequeIsFull(open)) {
                unlinkCursorNode(cursor);
                setNodePath(known, cur, g, f);
                insertOpenInOrder(open, known);
            }
            continue;
        }
        uint32_t position = 0;
        if (findOpenPosition(open, nx, ny, position)) {
            Node* queued = dequeAt(open, position);
            if (g < queued->g) {
                dequeEraseAt(open, position);
                setNodePath(queued, cur, g, f);
                insertOpenInOrder(open, queued); // the erase left room
            }
            continue;
        }
        Node* fresh = takePoolNode(pool);
        if (fresh == nullptr) continue;
        fresh->x = nx;
        fresh->y = ny;
        setNodePath(fresh, cur, g, f);
        // The node just taken is the last one handed out, so the release returns exactly it.
        if (!insertOpenInOrder(open, fresh)) releasePoolNode(pool);
    }
    insertHashNode(closed, cur);
    return false;
}

} // namespace tdl
