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

// A four-direction request over the grid (square-root diagonal cost, 256 buckets, one node
// and one open entry per cell); the grid must outlive the set-up.
PlannerSettings requestFor(const std::vector<double>& cells, int32_t width, int32_t height,
                           Cell start, Cell goal, float weight = 0.5f, bool diagonal = false);
PlannerSettings requestFor(const TestGrid& grid, Cell start, Cell goal, float weight = 0.5f,
                           bool diagonal = false);

} // namespace tdl
