// The end of the run as the code below frame reaches it: the switches the end of the run
// reads, and the end routine and shutdown sequence that frame installs at start-up
// (frame/end_of_run.h). A fatal error ends the run through requestEndOfRun.
#pragma once

#include "runtime/runtime_globals.h"

#include <cstdint>

namespace tdl {

// allowEscape := 1 for a non-zero flag, else 0; returns the new value.
int32_t setAllowEscape(int32_t flag);
int32_t getAllowEscape();

// The end routine and the shutdown sequence of the layer that owns the engine objects.
struct EndOfRunHandlers {
    void (*endRun)();   // ends the run once and the process with code 0; does not return
                        // unless the run is already ending
    void (*shutdown)(); // tears the engine down; does not end the process
};

// Frame installs its end routine (endApplication) and shutdown sequence (shutdownEngine)
// at start-up. Until then, as in a program without engine objects, the end of the run is
// the game's quit function once, then exitAfterEndOfRun; the shutdown is the quit
// function once.
void installEndOfRunHandlers(const EndOfRunHandlers& handlers);

// Ends the run through the installed end routine. Returns at once, doing nothing, while the
// run is already ending; otherwise does not return.
void requestEndOfRun();
// Runs the installed shutdown sequence.
void requestShutdown();

// Calls the game's "TDL_ON_QUIT" the first time only in the process: every shutdown begins
// with it, while the engine objects still exist.
void callQuitSubOnce();

// The last step of the end of the run: "exit" on standard output, flushed, then the process
// exits with `status` (0: the run ended as the game asked) through the C runtime (exit
// functions and static destructors run).
[[noreturn]] void exitAfterEndOfRun(int status = 0);

} // namespace tdl
