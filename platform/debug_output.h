// Debugger service: whether a debugger is attached to the process, and the debugger output,
// which is standard error only while one is attached (so standard error stays exact
// otherwise).
#pragma once

namespace tdl {

// True while a tracer is attached to the process (TracerPid in /proc/self/status is not 0).
// Read afresh at every call, since a debugger may attach or detach at any time.
bool debuggerAttached();

// Sends the text, unchanged and with no line end added, to the debugger output: written to
// standard error and flushed while a debugger is attached, dropped otherwise. Null is
// nothing.
void writeDebugOutput(const char* text);

} // namespace tdl
