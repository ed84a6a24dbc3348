// Test helper shared by the tests of every folder: runs a piece of a test in a child process
// whose files cannot grow past a size limit, the way a full disk refuses writes.
#pragma once

#include <cstdint>
#include <functional>

namespace tdl::testing {

// Runs body in a forked child whose writes may not make any file larger than limitBytes
// (RLIMIT_FSIZE; SIGXFSZ ignored, so such a write fails with EFBIG instead of killing the
// child). Returns body's result; false when the child could not be run or did not exit
// normally. The child ends with _exit, so nothing of the test binary's own shutdown runs
// in it; body must not rely on GoogleTest assertions (their failures stay in the child).
bool runUnderFileSizeLimit(uint64_t limitBytes, const std::function<bool()>& body);

} // namespace tdl::testing
