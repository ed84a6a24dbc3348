// The set-up and tear-down of the runtime's process-wide values: the numbered file channels,
// the loop SUB names and the virtual-screen state of the screen commands.
#pragma once

#include <cstdint>

namespace tdl {

// Set-up (initialise non-zero) and tear-down (0) of the runtime's process-wide values.
// Set-up: every file channel closed (all fields 0), the loop SUB names empty and the virtual
// screen off. Tear-down: the loop SUB names destroyed, then each channel from 7 down to 0
// closed and cleared (a file handle is closed; a memory block is only forgotten, never freed).
void initRuntimeGlobals(int32_t initialise);

// The program entry's first step: writes to a closed pipe made harmless (ignoreBrokenPipes),
// the set-up now, and the tear-down put on the C runtime's exit list, so it runs when the
// process exits after the run. Once per process; later calls do nothing.
void setUpRuntimeGlobalsForRun();

} // namespace tdl
