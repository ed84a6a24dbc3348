// Test support: tests of this test binary run again in a child process of their own, if
// asked under a virtual X server of its own, waited for within a time limit. For tests that
// need state only a fresh process has, and for the real display path.
#pragma once

#include <string>
#include <vector>

namespace tdl::testing {

struct ChildTestRun {
    // The child's --gtest_filter (disabled tests included); empty: the running test.
    std::string filter;
    // Changes to the child's environment, in order: "NAME=value" sets, "NAME" removes.
    std::vector<std::string> environment;
    // A virtual X server (Xvfb) of width x height for the child alone: the child gets its
    // DISPLAY and SDL_VIDEODRIVER=x11, and the server is stopped when the child has ended.
    bool ownXvfb = false;
    int xvfbWidth = 1024;
    int xvfbHeight = 768;
    int timeoutSeconds = 120; // then the child is killed
};

// Exit codes of runChildTests other than the child's own.
constexpr int CHILD_KILLED = -1;      // killed by a signal, or at the time limit
constexpr int CHILD_NOT_STARTED = -2; // the child, or its X server, could not be started

// Runs the child and waits for it; its output goes where this process's goes. Returns its
// exit code (0: every test it ran passed) or one of the codes above.
int runChildTests(const ChildTestRun& run);

// Whether a virtual X server can be started here.
bool xvfbInstalled();

// For a test that needs a process of its own. In the test's own process: runs the test in a
// child (run.filter is ignored), adds a failure unless the child passed, and returns true;
// the caller then returns. In that child: returns false, and the test's body goes on there.
bool ranInFreshProcess(ChildTestRun run = {});

} // namespace tdl::testing
