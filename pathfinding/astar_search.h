// The planner classes: Planner, the base that owns a grid search's request, normalised cell
// costs, node pool, open list and closed set, and AStarPlanner, its best-first search whose
// ordering value blends the path cost so far and the Manhattan distance to the goal.
#pragma once

#include <cstdint>

#include "pathfinding/planner_containers.h"

namespace tdl {

// A path request, copied into the planner by setupPlanner.
struct PlannerSettings {
    int32_t startX, startY, goalX, goalY; // start and goal cells
    uint8_t diagonalCostSqrt2;            // 1: a diagonal step costs sqrt 2 x the cell cost
    uint8_t allowDiagonal;                // 1: eight neighbours per cell, 0: four
    uint32_t poolSize;                    // search nodes to reserve; 0 = width x height
    uint32_t openCapacity;                // open-list entries; 0 = width x height
    int32_t hashBits;                     // closed-set size as a power of two
    float weight;                         // heuristic weight, 0 (cost only) to 1 (distance only)
    int32_t width, height;                // grid size in cells
    const double* grid;                   // width x height costs, x fastest; read at set-up only
};

// Cost of a diagonal step relative to a straight one when diagonalCostSqrt2 is set.
constexpr float DIAGONAL_STEP = 1.4142137f;
// Cost table entry of a wall.
constexpr float WALL_COST = -1.0f;

// Lifecycle: set up (setupPlanner, repeatable), resetSearch (start node in the open list),
// search (runs to its end), clearSearch (every node back to the pool, so the next reset
// starts over; a reset also returns the nodes of a search not cleared). During a search each
// node but the one being expanded is in exactly one place: the open list, the closed set, or
// the part of the pool not yet handed out.
class Planner {
  public:
    uint8_t finished = 1;       // 1 while no search is running, 0 after resetSearch
    NodeFactory pool;           // every node of the search comes from here
    PlannerSettings settings{}; // the request
    float* costs = nullptr;     // width x height normalised costs, WALL_COST for walls; owned
    uint32_t costRoom = 0;      // cells the cost table has room for (a set-up reuses it)
    int32_t searchCalls = 0;    // search calls since the last set-up or reset
    OpenHeap open;              // smallest (f, insertion number) leaves first; slot per cell
    NodeHashTable closed;       // closed set, hashed by cell
    Node* pathEnd = nullptr;    // the goal's node once reached

    Planner() = default;
    Planner(const Planner&) = delete;
    Planner& operator=(const Planner&) = delete;
    // Returns the nodes as clearSearch does and frees the cost table; the members then go in
    // the order closed, open, pool.
    virtual ~Planner();

    // finished := 0, searchCalls := 0, no path end. Always true here.
    virtual bool resetSearch();
    // Runs the search to its end; the result shows in pathEnd.
    virtual bool search() = 0;
    // Every node of the open list and the closed set back to the pool, both emptied, no path
    // end, finished := 1.
    virtual void clearSearch();
};

class AStarPlanner : public Planner {
  public:
    // Returns the nodes of a search not cleared, then the base reset, then a pool node for the
    // start cell (g 0, f 0, no parent) as the only node of the open list. False when the planner
    // was not set up (no node, or no room in the list).
    bool resetSearch() override;
    // Expands nodes until the goal leaves the open list (pathEnd then holds it) or the list
    // runs empty (no path). Always true. A node the pool cannot give, or a node the full open
    // list cannot take, is left out and the search goes on with what it holds.
    bool search() override;

  protected:
    // One expansion: takes the node that leaves the open list next and either ends the search
    // at the goal (true) or puts its neighbours in the open list and moves it to the closed
    // set (false).
    bool expandNextNode(HashCursor& cursor);
};

} // namespace tdl
