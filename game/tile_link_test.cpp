// Tests of the node-puzzle game body, headless: the engine commands are replaced by a
// recording fill-rectangle, a show-screen that stops the game after N frames, and a
// scripted Space key. Layouts are checked against an oracle built from the rules alone.
#include "game/project_settings.h"
#include "game/tile_link.h"
#include "runtime/isaac_random.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <tuple>
#include <vector>

namespace tdl {
namespace {

struct Rect {
    int32_t x, y, w, h, colour;
    bool operator==(const Rect&) const = default;
};

using Grid = std::array<std::array<int32_t, GRID_SIZE>, GRID_SIZE>; // [x][y]

struct Recorder {
    std::vector<Rect> rects;               // fills since the last show-screen
    std::vector<std::vector<Rect>> frames; // the fills of each shown frame
    std::vector<Grid> grids;               // gameGrid as each frame was shown
    int stopAfter = 0;
    bool spaceFrom = false; // Space reads down from frame spaceFirst on
    int spaceFirst = 1, spaceLast = 1 << 30;
    int spaceReads = 0;
};
Recorder rec;

struct StopGame {};

void recordFill(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour) {
    rec.rects.push_back({x, y, w, h, colour});
}

Grid snapshotGrid() {
    Grid g{};
    for (int x = 0; x < GRID_SIZE; ++x)
        for (int y = 0; y < GRID_SIZE; ++y)
            g[x][y] = gameGrid.data[x + y * gameGrid.stride1];
    return g;
}

void recordShow() {
    rec.frames.push_back(rec.rects);
    rec.rects.clear();
    rec.grids.push_back(snapshotGrid());
    if (static_cast<int>(rec.frames.size()) >= rec.stopAfter) throw StopGame{};
}

int32_t scriptedKey(uint32_t code) {
    int frame = static_cast<int>(rec.frames.size()); // frames shown so far
    if (code != KEY_SPACE) return 0;
    ++rec.spaceReads;
    return rec.spaceFrom && frame >= rec.spaceFirst && frame <= rec.spaceLast ? 1 : 0;
}

class TileLinkTest : public ::testing::Test {
  protected:
    void SetUp() override { rec = Recorder{}; }
    // The game's arrays go back to the empty state the program starts with.
    void TearDown() override {
        IntArray empty, none;
        moveArrayInto(gameGrid, empty);
        moveArrayInto(gameLinks, none);
    }
    void runFrames(int n) {
        rec.stopAfter = n;
        EXPECT_THROW(gameEntry(), StopGame);
    }
};

// Placement replayed from the generator: x drawn before y, redrawn on an occupied cell.
Grid placementOracle(uint32_t seed) {
    isaacSeed(seed);
    Grid g{};
    for (int i = 1; i <= NODE_COUNT;) {
        int x = randomInt(6) + 2;
        int y = randomInt(3) + 2;
        if (g[x][y] == 0) g[x][y] = i++;
    }
    return g;
}

// Road segments from the link rule alone: a node joins each node one or two cells to its
// right (horizontal segments on every cell from it up to the other) or below it.
std::set<std::tuple<int, int, int>> linkOracle(const Grid& g) {
    std::set<std::tuple<int, int, int>> links; // (x, y, plane)
    for (int x = 0; x < GRID_SIZE; ++x)
        for (int y = 0; y < GRID_SIZE; ++y) {
            if (g[x][y] <= 0) continue;
            for (int d = 1; d <= 2; ++d) {
                if (x + d < GRID_SIZE && g[x + d][y] > 0)
                    for (int s = 0; s < d; ++s)
                        links.insert({x + s, y, 1});
                if (y + d < GRID_SIZE && g[x][y + d] > 0)
                    for (int s = 0; s < d; ++s)
                        links.insert({x, y + s, 2});
            }
        }
    return links;
}

// The fills of one frame by the drawing rule: every cell of rows 2..6, columns 2..8, four
// times: horizontal bar, vertical bar, node square.
std::vector<Rect> frameOracle(const Grid& g) {
    auto links = linkOracle(g);
    std::vector<Rect> out;
    for (int y = 2; y <= 6; ++y)
        for (int x = 2; x <= 8; ++x)
            for (int pass = 0; pass < 4; ++pass) {
                if (links.count({x, y, 1}))
                    out.push_back({100 + 32 * x, 100 + 32 * y, 32, 4, 0xFFFFFF});
                if (links.count({x, y, 2}))
                    out.push_back({100 + 32 * x, 100 + 32 * y, 4, 32, 0xFFFFFF});
                if (g[x][y] > 0) out.push_back({100 + 32 * x, 98 + 32 * y, 8, 8, 255});
            }
    return out;
}

TEST_F(TileLinkTest, LayoutsHoldFourteenNodesAndTheLinkRuleForManySeeds) {
    for (uint32_t seed : {0u, 1u, 7u, 12345u, 0xDEADBEEFu, 99u, 2024u, 31337u}) {
        Grid expected = placementOracle(seed);
        isaacSeed(seed);
        buildLayout();
        Grid got = snapshotGrid();
        ASSERT_EQ(got, expected) << "seed " << seed;
        std::set<int> numbers;
        for (int x = 0; x < GRID_SIZE; ++x)
            for (int y = 0; y < GRID_SIZE; ++y)
                if (got[x][y] != 0) {
                    numbers.insert(got[x][y]);
                    EXPECT_TRUE(x >= 2 && x <= 8 && y >= 2 && y <= 5) << x << "," << y;
                }
        EXPECT_EQ(numbers.size(), 14u);
        EXPECT_EQ(*numbers.begin(), 1);
        EXPECT_EQ(*numbers.rbegin(), 14);
        auto links = linkOracle(got);
        for (int x = 0; x < GRID_SIZE; ++x)
            for (int y = 0; y < GRID_SIZE; ++y)
                for (int p = 0; p < LINK_PLANES; ++p) {
                    int want = links.count({x, y, p}) ? p : 0;
                    ASSERT_EQ(gameLinks.data[x + y * gameLinks.stride1 + p * gameLinks.stride2],
                              want)
                        << "seed " << seed << " at " << x << "," << y << " plane " << p;
                }
    }
}

TEST_F(TileLinkTest, TwoApartNodesBridgeAnEmptyMiddleCellThreeApartDoNot) {
    auto link = [](int x, int y, int p) {
        return gameLinks.data[x + y * gameLinks.stride1 + p * gameLinks.stride2];
    };
    int bridged = 0, unjoined = 0;
    for (uint32_t seed = 0; seed < 300 && (bridged == 0 || unjoined == 0); ++seed) {
        isaacSeed(seed);
        buildLayout();
        Grid g = snapshotGrid();
        for (int y = 2; y <= 5; ++y)
            for (int x = 2; x + 3 <= 8; ++x) {
                if (g[x][y] > 0 && g[x + 1][y] == 0 && g[x + 2][y] > 0) {
                    EXPECT_EQ(link(x + 1, y, 1), 1) << "seed " << seed;
                    ++bridged;
                }
                // Three apart with nothing between: no bar on the two middle cells.
                if (g[x][y] > 0 && g[x + 1][y] == 0 && g[x + 2][y] == 0 && g[x + 3][y] > 0) {
                    EXPECT_EQ(link(x + 1, y, 1), 0) << "seed " << seed;
                    EXPECT_EQ(link(x + 2, y, 1), 0) << "seed " << seed;
                    ++unjoined;
                }
            }
        for (int x = 0; x < GRID_SIZE; ++x) {
            EXPECT_EQ(link(x, 6, 1), 0);
            EXPECT_EQ(link(x, 6, 2), 0);
        }
    }
    EXPECT_GT(bridged, 0);
    EXPECT_GT(unjoined, 0);
}

TEST_F(TileLinkTest, EachFrameDrawsEveryCellFourTimesInOrderInsideTheBoard) {
    isaacSeed(42);
    runFrames(3);
    ASSERT_EQ(rec.frames.size(), 3u);
    Grid g = placementOracle(42);
    std::vector<Rect> expected = frameOracle(g);
    for (const auto& frame : rec.frames) {
        ASSERT_EQ(frame, expected);
        int red = 0;
        for (const Rect& r : frame) {
            EXPECT_GE(r.x, 164);
            EXPECT_GE(r.y, 162);
            EXPECT_LE(r.x + r.w, 364);
            EXPECT_LE(r.y + r.h, 266);
            red += r.colour == 255;
        }
        EXPECT_EQ(red, 14 * 4);
    }
}

TEST_F(TileLinkTest, SpaceIsIgnoredDuringTheFirstTwentyFrames) {
    rec.spaceFrom = true;
    rec.spaceFirst = 1;
    rec.spaceLast = 20; // released before the countdown runs out
    isaacSeed(3);
    runFrames(60);
    for (size_t f = 1; f < rec.grids.size(); ++f)
        ASSERT_EQ(rec.grids[f], rec.grids[0]) << f;
    EXPECT_EQ(rec.spaceReads, 59); // one read after each shown frame
}

TEST_F(TileLinkTest, SpaceHeldShowsEachLayoutForTwentyOneFrames) {
    rec.spaceFrom = true;
    isaacSeed(11);
    runFrames(64);
    for (int layout = 0; layout < 3; ++layout) {
        int first = layout * 21;
        for (int f = first; f < first + 21; ++f)
            ASSERT_EQ(rec.grids[f], rec.grids[first]) << f;
        EXPECT_NE(rec.grids[first + 21], rec.grids[first]) << "layout " << layout;
        // The first frame of a new layout is drawn from that layout.
        EXPECT_EQ(rec.frames[first + 21], frameOracle(rec.grids[first + 21]));
    }
}

TEST_F(TileLinkTest, SpacePressedLaterMakesTheNextLayoutAtOnce) {
    rec.spaceFrom = true;
    rec.spaceFirst = 30;
    rec.spaceLast = 30;
    isaacSeed(8);
    runFrames(40);
    for (int f = 0; f < 30; ++f)
        ASSERT_EQ(rec.grids[f], rec.grids[0]) << f;
    EXPECT_NE(rec.grids[30], rec.grids[0]);
    for (int f = 31; f < 40; ++f)
        ASSERT_EQ(rec.grids[f], rec.grids[30]) << f;
}

} // namespace

// The game's command table for this test program, in place of the engine's commands.
TileLinkCommands tileLinkCommands = {recordFill, recordShow, scriptedKey};

} // namespace tdl
