// Helpers for tests of the fatal paths.
#include "runtime/fatal_path_testlib.h"

#include <cstdio>
#include <unistd.h>

#include "runtime/end_of_run_hooks.h"

namespace tdl {

void joinStdoutToStderr() {
    std::fflush(stdout);
    dup2(2, 1);
}

EndOfRunUnderWay::EndOfRunUnderWay() : previous(endOfRunUnderWay) {
    endOfRunUnderWay = true;
}
EndOfRunUnderWay::~EndOfRunUnderWay() {
    endOfRunUnderWay = previous;
}

} // namespace tdl
