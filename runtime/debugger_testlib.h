// Test helper: makes the current process look like it runs under a debugger.
#pragma once

namespace tdl {

// In a death-test child: asks the parent (the test process) to trace this process, which is
// what an attached debugger looks like to debuggerAttached. Ends the child with code 3 when
// the system forbids tracing. Leak checks cannot run at exit under a tracer, so a traced
// child that must exit cleanly in a sanitizer build ends with _exit.
void becomeTraced();

} // namespace tdl
