// The engine commands tile_link runs with.
#include "frame/frame_step.h"
#include "game/tile_link.h"
#include "graphics/draw_commands.h"
#include "input/keyboard.h"

namespace tdl {

TileLinkCommands tileLinkCommands = {fillRectCommand, showScreen, isKeyDown};

} // namespace tdl
