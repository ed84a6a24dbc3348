// tile_link, the node-puzzle game: 14 random nodes on a grid, linked to the nodes one or
// two cells right of or below them, drawn every frame; Space makes a new layout once 20
// frames of a layout have been shown.
#pragma once
#include "input/keyboard.h"

#include <cstdint>

namespace tdl {

// The engine commands the game body uses: fill-rectangle, show-screen and the key-state
// read. The program's table (tile_link_commands.cpp) holds the engine's commands; the
// tests link their own table of recording doubles instead.
struct TileLinkCommands {
    void (*fillRect)(int32_t x, int32_t y, int32_t width, int32_t height, int32_t colour);
    void (*showScreen)();
    int32_t (*isKeyDown)(uint32_t code);
};
extern TileLinkCommands tileLinkCommands;

constexpr int32_t NODE_COUNT = 14;
constexpr int32_t GRID_SIZE = 20;
constexpr int32_t LINK_PLANES = 5;
constexpr int32_t FRAMES_BEFORE_SPACE = 20;
constexpr int32_t COLOUR_WHITE = 0xFFFFFF;
constexpr int32_t COLOUR_RED = 255;

// One new layout: dimension both arrays, place the 14 nodes, link them.
void buildLayout();
// Draws one frame of the current layout (without showing it).
void drawLayout();

// Runs the init hook, then the main body.
void gameEntry();
// The main body: layouts and frames for ever; the run ends from outside.
void gameMain();

} // namespace tdl
