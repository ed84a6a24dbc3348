// The game's fixed hooks for the engine: project settings written before start-up, the
// build texts of the platform-information query (declared there), two empty hooks and
// the game's arrays.
#pragma once
#include "frame/game_hooks.h"
#include "runtime/array_value.h"
#include "system/platform_info.h"
#include "runtime/string_value.h"

namespace tdl {

// Called by gameEntry before the main body; does nothing in this game.
void gameInitHook();

// The game's spare function: no argument, does nothing, returns 0.0. Nothing calls it.
double gameUnusedFunction();

// The game's two process-wide arrays: empty until the main body dimensions them, their
// blocks freed (gameLinks first) when the process exits.
extern IntArray gameGrid;
extern IntArray gameLinks;

} // namespace tdl
