// Calls by name: the game's table of SUBs, the callbacks the engine looks up in it, the loop
// SUB that the engine calls over and over, pause and resume on focus changes, and the two
// process-wide texts the game reads (command line, program name).
#pragma once

#include "runtime/runtime_globals.h"
#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// A SUB of the game: no arguments, no result.
using SubFunction = void (*)();

// One row of the game's table of SUBs by name.
struct SubNameEntry {
    SubFunction sub;  // null in the row that ends the table
    const char* name; // the SUB's name, case-sensitive
};

// Names of the callbacks the engine looks for.
constexpr char SUB_ON_LOOP[] = "TDL_ON_LOOP";
constexpr char SUB_ON_QUIT[] = "TDL_ON_QUIT";
constexpr char SUB_ON_PAUSE[] = "TDL_ON_PAUSE";
constexpr char SUB_ON_RESUME[] = "TDL_ON_RESUME";
constexpr char SUB_WIN32_MSG[] = "TDL_WIN32_MSG";

// The first row whose name has exactly the name's length and bytes; null when none.
SubFunction findSubByName(StringValue name);

// Calls the named SUB and returns 1; 0 when the table has none. A missing SUB other than
// "TDL_ON_QUIT" and "TDL_WIN32_MSG" sends "CALLBYNAME \"name\" *** failed ***\n" through
// debugOutput.
int32_t callSubByName(StringValue name);

// Makes the named SUB the loop SUB. When none runs: calls it over and over until a call
// returns with the loop stopped, then takes over the name given meanwhile (the empty name
// or an unknown one ends the loop) and returns when the loop is over. Called from inside a
// running loop SUB: the name becomes pending and the call returns at once; the running SUB
// carries on until it returns.
void runLoopSub(StringValue name);

// The window lost (non-zero) or gained (0) the focus: isPaused becomes 1 only while
// auto-pause is on; a change calls "TDL_ON_PAUSE" or "TDL_ON_RESUME", which see the new
// state (a change they make to isPaused does not last).
void notifyPause(int32_t inactive);

// Switches pausing on focus loss on (non-zero) or off; switching it off while paused
// resumes the game and calls "TDL_ON_RESUME".
void setAutoPause(int32_t enabled);

// The process command line (program path and arguments), stored by the program entry from
// processCommandLine (platform/process.h). Created empty on first use, destroyed at exit.
StringValue& getCommandLineRef();
// Replaces its text (the old text is released).
void setCommandLine(const char* text);
StringValue copyCommandLine();

// The program name, written by the game's project settings; the window title. Created empty
// on first use, destroyed at exit.
StringValue& getProgramNameRef();

} // namespace tdl
