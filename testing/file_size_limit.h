// Test support: runs a piece of a test in a child process whose files cannot grow past a
// size limit, the way a full disk refuses writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tdl::testing {

// Runs body in a forked child whose writes may not make any file larger than limitBytes
// (RLIMIT_FSIZE; SIGXFSZ ignored, so such a write fails with EFBIG instead of killing the
// child). Returns body's result; false when the child could not be run or did not exit
// normally. The child ends with _exit, so nothing of the test binary's own shutdown runs
// in it; body must not rely on GoogleTest assertions (their failures stay in the child).
bool runUnderFileSizeLimit(uint64_t limitBytes, const std::function<bool()>& body);

// The full-disk check of a saver: puts an old file of limitBytes + 1000 bytes at path, then
// runs save(path) under a limit of limitBytes (so a save of more than that cannot be written
// whole). True when the save reported failure, path still holds exactly the old bytes and
// its folder holds the same names as before (no partial or temporary file left).
bool failedSaveKeepsOldFile(const std::string& path, uint64_t limitBytes,
                            const std::function<bool(const char*)>& save);

} // namespace tdl::testing
