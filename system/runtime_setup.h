// The static set-up and tear-down of the runtime's process-wide values: the numbered file
// channels, the loop SUB names and the virtual-screen state of the screen commands.
#pragma once

#include <cstdint>

namespace tdl {

// Static set-up (initialise non-zero) and tear-down (0) of the runtime's process-wide values,
// run before the program entry and after its end by a static object of the program entry
// (frame/entry.cpp). Set-up: every file channel closed (all fields 0), the loop SUB names
// empty and the virtual screen off. Tear-down: the loop SUB names destroyed, then each
// channel from 7 down to 0 closed and cleared (a file handle is closed; a memory block is
// only forgotten, never freed).
void initRuntimeGlobals(int32_t initialise);

} // namespace tdl
