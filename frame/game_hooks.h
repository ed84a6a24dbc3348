// The functions a game supplies to the engine, called at fixed points of the run. The
// engine holds weak defaults (a program without a game: settings unchanged, empty body and
// hooks), which the game's own definitions replace at link time.
#pragma once

namespace tdl {

// Writes the project settings and the program name; first thing in the entry.
void applyProjectSettings();
// Runs the game's initialisation hook, then its main body.
void gameEntry();
// Called by shutdown right after the file channels are closed.
void gameExitHook();

} // namespace tdl
