// The end-of-run switches and the handlers frame installs (see end_of_run_hooks.h).
#include "runtime/end_of_run_hooks.h"

#include "runtime/sub_calls.h"

#include <cstdio>
#include <cstdlib>

namespace tdl {

bool endOfRunUnderWay = false;
int32_t allowEscape = 1;

namespace {

// Set just before the game's quit function is called, so it runs at most once per process.
bool quitCallbackCalled = false;

// The end of the run of a program without engine objects.
void endRunWithoutEngine() {
    if (endOfRunUnderWay) return;
    endOfRunUnderWay = true;
    callQuitSubOnce();
    exitAfterEndOfRun();
}

EndOfRunHandlers handlers{endRunWithoutEngine, callQuitSubOnce};

} // namespace

int32_t setAllowEscape(int32_t flag) {
    allowEscape = flag != 0 ? 1 : 0;
    return allowEscape;
}

int32_t getAllowEscape() {
    return allowEscape != 0 ? 1 : 0;
}

void installEndOfRunHandlers(const EndOfRunHandlers& installed) {
    handlers = installed;
}

void requestEndOfRun() {
    if (endOfRunUnderWay) return;
    handlers.endRun();
}

void requestShutdown() {
    handlers.shutdown();
}

void callQuitSubOnce() {
    if (quitCallbackCalled) return;
    quitCallbackCalled = true;
    callSubByName(StringValue(SUB_ON_QUIT));
}

void exitAfterEndOfRun(int status) {
    std::fputs("exit\n", stdout);
    std::fflush(stdout);
    std::exit(status);
}

} // namespace tdl
