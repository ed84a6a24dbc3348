// Helpers for tests of the fatal paths.
#include "runtime/fatal_path_testlib.h"

#include <cstdio>
#include <unistd.h>

namespace tdl {

void joinStdoutToStderr() {
    std::fflush(stdout);
    dup2(2, 1);
}

} // namespace tdl
