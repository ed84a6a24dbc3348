// Keyboard reads of the input object: the fallback key map, the once-per-frame poll and
// the key-state read that games call, which polls again every 129th read on its own.
#pragma once
#include "input/input_globals.h"
#include "input/input_state.h"

#include <cstdint>

namespace tdl {

// Reads between two polls that isKeyDown allows before it polls on its own.
constexpr int32_t KEY_READS_PER_POLL = 128;

// identity: keyMap[i] = i; otherwise the German-layout scan code -> virtual-key table,
// 255 (no key) for every code it does not list.
void buildKeyMap(InputState& state, bool identity);

// Refreshes keyState from the keyboard while the input window has keyboard focus; keeps
// the state of the last poll otherwise.
void pollKeyboard(InputState& state);

// 1 while the key with this code (low 8 bits) is down, else 0; counts toward the poll.
int32_t isKeyDown(uint32_t code);

// The same read without counting toward the poll counter (the frame step's Escape test).
int32_t readKeyState(const InputState& state, uint32_t code);

} // namespace tdl
