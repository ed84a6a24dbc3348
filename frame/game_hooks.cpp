// Weak defaults of the game's functions, for programs and tests linked without a game.
#include "frame/game_hooks.h"

namespace tdl {

[[gnu::weak]] void applyProjectSettings() {}
[[gnu::weak]] void gameEntry() {}
[[gnu::weak]] void gameExitHook() {}

} // namespace tdl
