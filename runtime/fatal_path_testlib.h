// Helpers for tests of the fatal paths, which run in a child process (death tests).
#pragma once

namespace tdl {

// Joins standard output to standard error, so that one death test sees the "error: " line
// of standard output and the reports of standard error in the order they were written.
void joinStdoutToStderr();

} // namespace tdl

namespace tdl {

// While alive, the end of the run counts as under way, so requestEndOfRun returns at once
// and the fatal sites must carry on safely.
struct EndOfRunUnderWay {
    EndOfRunUnderWay();
    ~EndOfRunUnderWay();
    bool previous;
};

} // namespace tdl
