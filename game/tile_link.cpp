// tile_link's main body: node placement, the link rule, the frame drawing and the
// countdown that gates Space.
#include "game/tile_link.h"

#include "game/project_settings.h"
#include "runtime/isaac_random.h"

namespace tdl {

namespace {

int32_t& grid(int32_t x, int32_t y) {
    return arrayElement(gameGrid, x, y);
}
int32_t& link(int32_t x, int32_t y, int32_t plane) {
    return arrayElement(gameLinks, x, y, plane);
}

// Screen corner of cell (x, y) on the 32-pixel grid.
int32_t cellLeft(int32_t x) {
    return 100 + 32 * x;
}
int32_t cellTop(int32_t y) {
    return 100 + 32 * y;
}

} // namespace

// Both arrays are dimensioned again for each layout, before any node is placed.
void buildLayout() {
    dimIntArray(gameGrid, GRID_SIZE, GRID_SIZE, 0, 0);
    dimIntArray(gameLinks, GRID_SIZE, GRID_SIZE, LINK_PLANES, 0);
    // The counter i advances only when the drawn cell is empty, so an occupied cell is drawn again
    // until numbers 1..14 lie on distinct cells. Drawing x before y fixes which layout a given
    // seed produces.
    for (int32_t i = 1; i <= NODE_COUNT;) {
        int32_t x = randomInt(6) + 2; // x is drawn first, then y
        int32_t y = randomInt(3) + 2;
        if (grid(x, y) == 0) {
            grid(x, y) = i;
            ++i;
        }
    }
    // The lookups at x+2 and y+2 reach at most column 10 and row 7, which stay inside the 20-cell
    // grid.
    for (int32_t y = 2; y <= 5; ++y) {
        for (int32_t x = 2; x <= 8; ++x) {
            if (grid(x, y) <= 0) continue;
            // A node two cells to the right sets bars on its own cell and on the middle cell. For
            // example, nodes at x=3 and x=5 mark (3,y) and (4,y) on plane 1.
            if (grid(x + 2, y) > 0) {
                link(x, y, 1) = 1;
                link(x + 1, y, 1) = 1;
            }
            if (grid(x + 1, y) > 0) link(x, y, 1) = 1;
            if (grid(x, y + 2) > 0) {
                link(x, y + 1, 2) = 2;
                link(x, y, 2) = 2;
            }
            if (grid(x, y + 1) > 0) link(x, y, 2) = 2;
        }
    }
}

void drawLayout() {
    // The rows run to 6 because a vertical link from row 5 marks row 6.
    for (int32_t y = 2; y <= 6; ++y) {
        for (int32_t x = 2; x <= 8; ++x) {
            // Each cell is drawn four times per frame with identical fills.
            for (double pass = 1; pass <= 4; pass += 1) {
                if (link(x, y, 1) == 1)
                    tileLinkCommands.fillRect(cellLeft(x), cellTop(y), 32, 4, COLOUR_WHITE);
                if (link(x, y, 2) == 2)
                    tileLinkCommands.fillRect(cellLeft(x), cellTop(y), 4, 32, COLOUR_WHITE);
                if (grid(x, y) > 0)
                    tileLinkCommands.fillRect(cellLeft(x), cellTop(y) - 2, 8, 8, COLOUR_RED);
            }
        }
    }
}

void gameEntry() {
    gameInitHook();
    gameMain();
}

void gameMain() {
    for (;;) {
        buildLayout();
        int32_t countdown = FRAMES_BEFORE_SPACE;
        for (;;) {
            drawLayout();
            tileLinkCommands.showScreen();
            // The countdown starts at 20 and drops after each key test. A held Space therefore
            // breaks on frame 21, the first frame that sees 0.
            if (tileLinkCommands.isKeyDown(KEY_SPACE) != 0 && countdown == 0) break;
            if (countdown > 0) --countdown;
        }
    }
}

} // namespace tdl
