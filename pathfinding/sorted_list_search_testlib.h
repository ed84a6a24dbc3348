// For the tests: a second A* over the same rules and containers as the planner, with the open
// list a ring buffer kept in descending f by bisection and searched linearly from the back,
// and a closed set of 256 buckets. The planner must expand the same cells in the same order.
#pragma once

#include <cstdint>
#include <vector>

#include "pathfinding/astar_search.h"
#include "pathfinding/planner_testlib.h"

namespace tdl {

// Inserts the node into a list kept in descending f at the position bisection on f gives: in
// front of every node of equal f, so among equal f the node inserted first leaves first.
bool insertOpenInOrder(FixedDeque<Node*>& open, Node* node);

// One request, set up and searched by the sorted-list algorithm.
class SortedListSearch {
  public:
    NodeFactory pool;
    std::vector<float> costs; // the planner's set-up's normalised costs, WALL_COST for walls
    PlannerSettings settings{};
    FixedDeque<Node*> open; // descending f: the back holds the smallest f
    NodeHashTable closed;
    Node* pathEnd = nullptr;
    Cells expanded; // cells in the order they left the open list

    // The planner's set-up (the request's own hashBits replaced by 8). False when it rejects
    // the request or finds no positive cell.
    bool setUp(const PlannerSettings& request);
    // Start node in the open list, then expansions until the goal leaves it or it runs empty.
    // False when the start node found no room.
    bool run();
    uint32_t openCount() const { return dequeSize(open); }
    uint32_t closedCount() const { return countHashNodes(closed); }

  private:
    bool expandNextNode(HashCursor& cursor);
};

} // namespace tdl
