// The frame step behind show-screen: re-activation, frame times, the pause loop, input
// polling, Escape and Alt+F4, the message pump with the game's hook, the paced present, and
// the per-frame 2D reset. Also the idle wait step used by the blocking waits.
#pragma once
#include "frame/frame_globals.h"
#include "runtime/sub_calls.h"

#include <cstdint>

namespace tdl {

// A second Escape the frame step tests beside KEY_ESCAPE, Left Alt and F4 (input/keyboard.h):
// no PC key produces it.
constexpr uint32_t KEY_ESCAPE_ALT = 129;

// presentFrameAndPoll, then resetFrameRenderState. Called once per frame by the game.
void showScreen();
// The frame step.
void presentFrameAndPoll();
// The per-frame 2D reset.
void resetFrameRenderState();
// One wait step: returns on input activity or after at most 15 passes of 5 ms; holds the
// pause loop while the program is paused.
void idleWaitStep();

// What each pass of a blocking wait checks (installed for pumpWhileWaiting): the music
// loop check, then, when Escape is allowed, a keyboard poll and the end of the run on Escape.
void waitPassChecks();

// The message hook, looked up once per process.
SubFunction lookUpMessageHook();

} // namespace tdl
