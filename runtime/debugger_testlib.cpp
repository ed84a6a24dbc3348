// Test helper: tracing by the parent process stands in for an attached debugger.
#include "runtime/debugger_testlib.h"

#include <sys/ptrace.h>

#include <cstdlib>

namespace tdl {

void becomeTraced() {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) std::exit(3);
}

} // namespace tdl
