// The engine window's message procedure, as far as the frame needs it now: activation
// changes pause and resume the game and mark the title; closing the window ends the run.
#pragma once

#include <cstdint>

#include "platform/events.h"

namespace tdl {

// Handles one message the pump took for the engine window.
void windowProc(const EngineMessage& message);

// Appends a typed character to the input object's queue; the pump calls it for each
// MSG_CHAR before the message reaches windowProc. Without an input object it drops it.
void pushTypedChar(int8_t character);

} // namespace tdl
