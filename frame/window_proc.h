// The engine window's message procedure: focus changes pause and resume the game, a close
// request ends the run, pointer messages fill the touch-slot table the mouse reads
// (input/mice.h), and the screen saver is held off.
#pragma once

#include "frame/frame_globals.h"

#include <cstdint>

#include "input/mice.h"
#include "platform/events.h"

namespace tdl {

// Start-up, first: registers the two pointer functions for binding from the system's user
// interface library ("GetPointerTouchInfo" from "user32.dll", "EnableMouseInPointer" from
// "User32.dll"). Once per process; later calls do nothing.
void registerPointerFunctions();
// Start-up: binds every registered library function (resolveAllDeclares); then, when
// "EnableMouseInPointer" was bound, the log line "Win8+ mouse as pointer" and the call with
// TRUE, so mouse input arrives as pointer messages too; else the line about it on standard
// error.
void bindPointerFunctions();

// Modes of handlePointerMessage.
constexpr int32_t POINTER_PRESSED = 1;
constexpr int32_t POINTER_RELEASED = -1;
constexpr int32_t POINTER_MOVED = 0; // any value other than 1 and -1

// Handles one message the pump took for the engine window and returns the window
// procedure's result (the default result for messages it leaves to the system).
int64_t windowProc(const EngineMessage& message);

// The pump's handler of each message it takes for the engine window (installed at
// start-up, graphics/present.h): a MSG_CHAR's character is queued first (pushTypedChar,
// input/char_queue.h), then the message goes to windowProc.
void handleEngineMessage(const EngineMessage& message);

// The pointer update for pointer id = low word of wParam: finds the slot the id holds, else
// the first free one (none: nothing happens); a press claims it (down 1), a release frees it
// (down 0, id 0), a move changes neither; in every mode the pointer's position, asked of the
// system and turned into client pixels of mainWindow, is stored. Id 0 does nothing.
void handlePointerMessage(int32_t mode, uint64_t wParam);

// Calls the game's "TDL_WIN32_MSG" without arguments when it has one; the name is looked up
// once, with a cache of its own (not the frame step's).
void callWin32MessageHook();

} // namespace tdl
