// Shared by the planner tests: cost grids and requests.
#include "pathfinding/planner_testlib.h"

namespace tdl {

TestGrid onesGrid(int32_t width, int32_t height) {
    return {width, height, std::vector<double>(static_cast<size_t>(width) * height, 1.0)};
}

PlannerSettings requestFor(const std::vector<double>& cells, int32_t width, int32_t height,
                           Cell start, Cell goal, float weight, bool diagonal) {
    PlannerSettings s{};
    s.startX = start.first;
    s.startY = start.second;
    s.goalX = goal.first;
    s.goalY = goal.second;
    s.diagonalCostSqrt2 = 1;
    s.allowDiagonal = diagonal ? 1 : 0;
    s.hashBits = 8;
    s.weight = weight;
    s.width = width;
    s.height = height;
    s.grid = cells.data();
    return s;
}

PlannerSettings requestFor(const TestGrid& grid, Cell start, Cell goal, float weight,
                           bool diagonal) {
    return requestFor(grid.cells, grid.width, grid.height, start, goal, weight, diagonal);
}

} // namespace tdl
