// The input steps of start-up, the frame step, the idle wait and shutdown: the input object,
// the per-frame keyboard and mouse poll, and the activity tests of the idle wait. frame/
// calls them in its fixed order. Main thread only.
#pragma once

#include <cstdint>

namespace tdl {

// Start-up: a new, empty input object into inputState (its devices are opened later, by
// initInput).
void createInputObject();

// Frame step and idle wait: keyPollCounter 0 and the keyboard polled, then the mouse state
// read with reset once per mouse record (on the active record), so every reference point
// moves to the current position. Nothing without an input object.
void pollKeyboardAndMice();

// Wait passes of the blocking waits: keyPollCounter 0 and the keyboard polled, the mice left
// alone. Nothing without an input object.
void pollKeyboardStep();

// Idle wait: the four values of the mouse-state command (x, y, buttons 1 and 2).
void readMouseSnapshot(int32_t values[4]);
// Idle wait: true when a game controller shows activity (a button down, an axis or the hat
// off centre). No controllers are read in this engine yet: always false.
bool controllerActive();

// Shutdown: the input object's devices and queues released and the object freed; inputState
// null. Nothing without an input object.
void destroyInputObject();

} // namespace tdl
