// The end of a run and the shutdown sequence, with the game's source position beside them.
// The code below frame reaches both through the handlers of runtime/end_of_run_hooks.h,
// which start-up installs (installFrameHooks, frame/startup.h).
#pragma once

#include "frame/frame_globals.h"
#include "runtime/end_of_run_hooks.h"

#include <cstdint>

namespace tdl {

// Ends the run: in debug mode (debugModeSetting) the end report in the log ("-End On Line\n",
// then lastErrorCode, errorSourceLine - 1, currentSourceLine and currentSourceModule, one
// "%d\n" line each), then shutdownEngine, then "exit" on standard output, then the process exits
// with code 0 through the C runtime (exit functions and static destructors run). Does not return,
// except when the run is already ending (a call made during the end of the run, for
// instance from the game's quit callback), which returns at once without doing anything.
void endApplication();

// The end of a run whose start-up failed (no display could be made): the same end as
// endApplication, but the process exits with code 1, so whoever started the program sees
// that it did not run.
void endApplicationAfterFailedStart();

// The shutdown sequence: calls the game's "TDL_ON_QUIT" once per process, then, while a
// graphics object exists, tears the engine objects down in the fixed shutdown order,
// logging "Shut down TDL\n" before and "tdl is shut down\n" after. Safe to call again: a
// second call finds no graphics object and stops after the quit step. Does not end the
// process.
void shutdownEngine();

// Stores the game's current module and line (currentSourceLine, runtime/runtime_errors.h),
// which runtime errors record and the end report prints.
void setSourceLine(int32_t module, int32_t line);

} // namespace tdl
