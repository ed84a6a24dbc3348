// The input folder's engine-wide variables, in one place: each with its meaning, its unit and
// the thread that owns it, with the size of the touch-slot table. The input headers include
// this one; each variable is defined beside the code that owns it.
#pragma once

#include <cstdint>

namespace tdl {

struct InputState;
struct KeyboardLayout;
struct TouchSlot;

// Touch slots the window procedure fills from pointer messages.
constexpr int TOUCH_SLOT_COUNT = 32;

// The one input object; made by start-up, null before it and after shutdown; main thread.
extern InputState* inputState;
// Key reads since the last keyboard poll (the frame step's poll resets it); main thread.
extern int32_t keyPollCounter;
// How the system delivers mouse input (POINTER_MODE_*), settled on first use; main thread.
extern int32_t pointerMode;
// Slot i serves mouse record i with several mice (client pixels), zero at start; main thread.
extern TouchSlot touchSlots[TOUCH_SLOT_COUNT];
// The keyboard layout that the scan-code-to-character conversion keeps; main thread.
extern KeyboardLayout keptKeyboardLayout;
// True once keptKeyboardLayout was taken; main thread.
extern bool keyboardLayoutKept;

} // namespace tdl
