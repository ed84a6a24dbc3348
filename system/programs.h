// Commands that reach outside the engine: running another program (optionally waiting for
// it), running one and ending, opening a document or URL with the desktop, and reading and
// setting environment variables.
#pragma once

#include "runtime/string_value.h"

namespace tdl {

// Starts the command line (split by the Windows rules and started directly, never through
// a shell) and, when wait is not 0, blocks until it ends. Returns 1 when the program
// started, 0 when not; exitCode receives its exit code when waited for, else 0. The engine
// window is given the focus again afterwards. `show` has no effect on this platform.
double runExternalProgram(StringValue command, double wait, double show, double& exitCode);

// Shuts the engine down, starts the command line without waiting and ends the process with
// code 0 through the C runtime's exit. Does not return.
void runProgramAndExit(StringValue command);

// Hands the path, as one argument, to the desktop's opener. While allowEscape is set the
// engine is shut down first and the run ends afterwards (so this does not return then).
void shellOpen(StringValue path);

// The variable's value ("" when unset), or for an empty name every "NAME=value" entry of
// the environment, each followed by "\n".
StringValue getEnvironmentText(StringValue name);

// Sets the entry name + "=" + value, taken apart at its first "=" as the C runtime does; an
// empty value removes the variable. Failures are silent.
void putEnvironmentVariable(StringValue name, StringValue value);

} // namespace tdl
