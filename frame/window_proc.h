// The engine window's message procedure: focus changes pause and resume the game, a close
// request ends the run, pointer messages fill the touch-slot table the mouse reads, and the
// screen saver is held off; plus the producer side of the typed-character queue.
#pragma once

#include <cstdint>

#include "platform/events.h"

namespace tdl {

// One touch point (or the mouse in pointer mode), in client pixels of the engine window.
struct TouchSlot {
    int32_t x = 0;         // last horizontal position
    int32_t y = 0;         // last vertical position
    int32_t down = 0;      // 1 while the pointer is pressed, else 0
    int32_t pointerId = 0; // the system's pointer id owning the slot; 0 = free
};

constexpr int TOUCH_SLOT_COUNT = 32;

// Slot i serves mouse record i when the system gives more than one mouse record. All zero
// from static initialisation.
extern TouchSlot touchSlots[TOUCH_SLOT_COUNT];

// The functions bound by name from "user32.dll" at start-up (registered by this module's
// static initialiser, resolved by the start-up's binding pass); null until then, and for good
// when the system lacks them.
extern GetPointerTouchInfoFunction getPointerTouchInfoBound;
extern EnableMouseInPointerFunction enableMouseInPointerBound;

// Modes of handlePointerMessage.
constexpr int32_t POINTER_PRESSED = 1;
constexpr int32_t POINTER_RELEASED = -1;
constexpr int32_t POINTER_MOVED = 0; // any value other than 1 and -1

// Handles one message the pump took for the engine window and returns the window
// procedure's result (the default result for messages it leaves to the system).
int64_t windowProc(const EngineMessage& message);

// Queues one typed character (a signed byte widened to int); the pump calls it for each
// MSG_CHAR before the message reaches windowProc. 13 becomes 10; 0 and the control
// characters other than 8, 9 and 10 are dropped, and so is every character while 16 are
// waiting or no input object exists: those return the argument. Returns the queued byte, or
// 0 when the queue could not grow (its block is released and it is left empty).
int32_t pushTypedChar(int32_t character);

// Copies a slot's position and pressed state; an index outside 0..31 gives zeros.
void readTouchSlot(int32_t index, int32_t& x, int32_t& y, int32_t& down);

// The pointer update for pointer id = low word of wParam: finds the slot the id holds, else
// the first free one (none: nothing happens); a press claims it (down 1), a release frees it
// (down 0, id 0), a move changes neither; in every mode the pointer's position, asked of the
// system and turned into client pixels of mainWindow, is stored. Id 0 does nothing.
void handlePointerMessage(int32_t mode, uint64_t wParam);

// Calls the game's "TDL_WIN32_MSG" without arguments when it has one; the name is looked up
// once, with a cache of its own (not the frame step's).
void callWin32MessageHook();

} // namespace tdl
