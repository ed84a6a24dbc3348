// Shared by the planner tests: cost grids (plain, random and walled) and requests.
#include "pathfinding/planner_testlib.h"

#include <random>

namespace tdl {

TestGrid onesGrid(int32_t width, int32_t height) {
    // The cell count is multiplied in size_t, so large grids do not overflow int32_t. Every cell
    // costs 1.
    return {width, height, std::vector<double>(static_cast<size_t>(width) * height, 1.0)};
}

TestGrid randomGrid(int32_t width, int32_t height, uint32_t seed, uint32_t maxCost,
                    uint32_t wallPercent, bool fractional) {
    std::mt19937 random(seed);
    TestGrid grid{width, height, {}};
    for (int32_t i = 0; i < width * height; ++i) {
        // Each cell draws two or three numbers in this order, so with the same seed, turning
        // fractional on also moves the walls. For example, maxCost 5 gives 1 + (0..4), which is a
        // cost from 1 to 5.
        double cost = 1 + random() % maxCost;
        if (fractional) cost += (random() % 1000) / 1000.0;
        // A cost of zero marks a wall.
        if (random() % 100 < wallPercent) cost = 0;
        grid.cells.push_back(cost);
    }
    return grid;
}

TestGrid snakeGrid(int32_t size) {
    TestGrid grid = onesGrid(size, size);
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            double& cost = grid.cells[static_cast<size_t>(y * size + x)];
            cost = 1 + (x * 7 + y * 13) % 5;
            // Rows with y % 4 == 2 are walls except for one gap. The gap is at x = size - 1 for y
            // = 2, 10, ... and at x = 0 for y = 6, 14, ...
            if (y % 4 == 2 && x != ((y / 4) % 2 == 0 ? size - 1 : 0)) cost = 0;
        }
    }
    return grid;
}

PlannerSettings requestFor(const std::vector<double>& cells, int32_t width, int32_t height,
                           Cell start, Cell goal, float weight, bool diagonal) {
    // The settings are value-initialised, so fields not set here, such as poolSize and
    // openCapacity, stay zero.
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
    // Only the pointer is kept, so cells must not be freed or resized while the request is in use.
    s.grid = cells.data();
    return s;
}

PlannerSettings requestFor(const TestGrid& grid, Cell start, Cell goal, float weight,
                           bool diagonal) {
    return requestFor(grid.cells, grid.width, grid.height, start, goal, weight, diagonal);
}

} // namespace tdl
