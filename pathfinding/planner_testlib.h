// Shared by the planner tests: cost grids as plain vectors and the requests built on them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "pathfinding/astar_search.h"

namespace tdl {

using Cell = std::pair<int32_t, int32_t>;
using Cells = std::vector<Cell>;

struct TestGrid {
    int32_t width, height;
    std::vector<double> cells; // row by row, x fastest
};

TestGrid onesGrid(int32_t width, int32_t height);
// Costs 1 to maxCost (whole numbers, so f ties abound, or each with a random fraction), and
// about wallPercent of the cells walls; the same seed gives the same grid everywhere.
TestGrid randomGrid(int32_t width, int32_t height, uint32_t seed, uint32_t maxCost,
                    uint32_t wallPercent, bool fractional = false);
// Varied costs and rows of walls, each with one gap at alternating ends: the way to the far
// corner snakes along every row.
TestGrid snakeGrid(int32_t size);

// A four-direction request over the grid (square-root diagonal cost, 256 buckets, one node
// and one open entry per cell); the grid must outlive the set-up.
PlannerSettings requestFor(const std::vector<double>& cells, int32_t width, int32_t height,
                           Cell start, Cell goal, float weight = 0.5f, bool diagonal = false);
PlannerSettings requestFor(const TestGrid& grid, Cell start, Cell goal, float weight = 0.5f,
                           bool diagonal = false);

} // namespace tdl
