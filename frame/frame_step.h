// The frame step behind show-screen: re-activation, frame times, the pause loop, input
// polling, Escape and Alt+F4, the message pump with the game's hook, the paced present, and
// the per-frame 2D reset. Also the idle wait step used by the blocking waits.
#pragma once
#include "runtime/sub_calls.h"

#include <cstdint>

namespace tdl {

extern int32_t activateRequest;   // 1 asks the next frame step to bring the window forward
extern SubFunction win32MessageHook;   // the game's TDL_WIN32_MSG, null = none
extern int32_t win32MessageHookState;  // -1 not looked up, 0 none, 1 found

// Key codes the frame step tests.
constexpr uint32_t KEY_ESCAPE = 1;
constexpr uint32_t KEY_ESCAPE_ALT = 129; // no PC key produces it; still tested as a second Escape
constexpr uint32_t KEY_LEFT_ALT = 56;
constexpr uint32_t KEY_F4 = 62;

// presentFrameAndPoll, then resetFrameRenderState. Called once per frame by the game.
void showScreen();
// The frame step.
void presentFrameAndPoll();
// The per-frame 2D reset.
void resetFrameRenderState();
// One wait step: returns on input activity or after at most 15 passes of 5 ms; holds the
// pause loop while the program is paused.
void idleWaitStep();

// The message hook, looked up once per process.
SubFunction lookUpMessageHook();

} // namespace tdl
