// The path-finding commands over a cost grid held in an array value, and the planner set-up
// that validates a request and turns the grid into normalised cell costs, with the
// planner's read-back queries.
#pragma once

#include <cstdint>

#include "pathfinding/astar_search.h"
#include "runtime/array_value.h"

namespace tdl {

// Closed-set size of the command's planners for a grid: the smallest square tile of buckets
// that covers the grid, so that every cell of a square grid (up to 4096 x 4096) has a bucket
// of its own, made smaller while it would exceed four buckets per cell (the cells of a long,
// thin grid then share buckets rather than leave most of them empty). Even, 0 to 24.
int32_t commandHashBits(int32_t width, int32_t height);

// Validates the request and prepares the planner. Rejected (false, planner unchanged): a
// start or goal outside the grid, start equal to goal, or more cells than a pool can count.
// Otherwise the nodes of an earlier search go back (clearSearch), the costs are read row by
// row (a value of 0 or below is a wall) and normalised to cost / largest + 1, so passable
// cells cost just above 1 up to exactly 2. False when no cell is positive (the new table
// stays) or when memory for the table, pool, open list or closed set cannot be had.
// Storage with room enough is kept from the earlier set-up rather than allocated afresh: the
// cost table, the node block, the open list's entries and slots, and a closed set of the
// same size. Only what the earlier search wrote is reset (the slots of its open cells and the
// buckets of its nodes' cells), so a set-up costs a pass over the grid plus the cells the
// earlier search touched, not the zeroing of every array.
bool setupPlanner(Planner& planner, const PlannerSettings& settings);
// Frees the cost table; when there was one, also clears searchCalls, pathEnd and the
// settings copy.
void freePlannerGrid(Planner& planner);

// Bytes of memory the planner's storage (cost table, node block, open list entries and slots,
// closed-set buckets) occupies now: of a large array the pages a search or set-up has touched
// so far, of a small one all of it (platform/memory.h).
uint64_t plannerHeldBytes(const Planner& planner);
// Bytes a command's set-up for a grid of this size allocates (with a planner that held
// nothing), and so the most that set-up and its search can come to occupy.
uint64_t commandPlannerBytes(int32_t width, int32_t height);
// Frees all of the planner's storage: cost table (as freePlannerGrid), node block, open list
// and closed-set buckets. Its search must be cleared; the next set-up allocates afresh.
void freePlannerStorage(Planner& planner);

// The command's planner keeps between calls storage that occupies at most what a set-up for a
// square grid of this side allocates (commandPlannerBytes, about 18 MB).
inline constexpr int32_t COMMAND_PLANNER_KEPT_SIDE = 512;
// plannerHeldBytes of the calling thread's command planner.
uint64_t commandPlannerHeldBytes();

float getPathCost(const Planner& planner);      // g of pathEnd, -1 without a path
uint32_t getPathLength(const Planner& planner); // nodes from pathEnd back to the start
uint32_t getOpenCount(const Planner& planner);
uint32_t getClosedCount(const Planner& planner);

// Finds a four-direction path from the start to the goal cell over the grid (x the first
// index, y the second) and writes it into result as (n, 2): row i holds the x and y of the
// i-th cell, row 0 the start, row n - 1 the goal. The weight (clamped to 0..1, NaN as 1)
// blends path cost (0) and distance to the goal (1). Returns n; 0 with the result emptied
// when there is no path, 0 with the result untouched when the request is rejected.
// Held after a call: the commands of a thread share one planner, kept until the thread ends
// so the next call reuses its storage (see setupPlanner): the cost table (4 bytes a cell,
// all written), the open list's slots (4 bytes a cell) and the closed set's buckets, the node
// block (32 bytes a cell) and the open list's entries (24 bytes a cell), of which only the
// pages a search has touched occupy memory. It keeps them while they occupy no more than a
// set-up for a COMMAND_PLANNER_KEPT_SIDE square grid allocates (about 18 MB), so repeated
// calls on grids up to that size, and short paths on larger grids, reuse them; a call that
// leaves them occupying more (a large grid searched far) frees all of them as it returns,
// and the next call allocates afresh. Between calls it holds no search: every node is back in
// the pool, the open list and the closed set are empty, and nothing of one call's grid or
// result is read by the next.
int32_t findPath(const DoubleArray& grid, IntArray& result, double weight, int32_t startX,
                 int32_t startY, int32_t goalX, int32_t goalY);
// findPath with a result of doubles, dimensioned (n, 2) in every case, (0, 2) for none.
int32_t findPathFloatResult(const DoubleArray& grid, DoubleArray& result, double weight,
                            int32_t startX, int32_t startY, int32_t goalX, int32_t goalY);
// findPath over an integer grid, read as doubles.
int32_t findPathIntGrid(const IntArray& grid, IntArray& result, double weight, int32_t startX,
                        int32_t startY, int32_t goalX, int32_t goalY);

} // namespace tdl
