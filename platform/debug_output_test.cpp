// Tests of the debugger service: the tracer test and the debugger output, which reaches
// standard error only while a tracer is attached. A forked child asks its parent to trace it
// (PTRACE_TRACEME), which is all a debugger attach changes for these calls.
#include "platform/debug_output.h"

#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <unistd.h>

namespace tdl {
namespace {

// In a death-test child: makes the test process the child's tracer, or ends the child with
// code 3 when the system forbids tracing.
void becomeTraced() {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) std::exit(3);
}

TEST(DebugOutput, NothingReachesStderrWithoutADebugger) {
    ASSERT_FALSE(debuggerAttached());
    testing::internal::CaptureStderr();
    writeDebugOutput("TXhello\n");
    writeDebugOutput(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(DebugOutputDeathTest, AnAttachedDebuggerSeesTheTextOnStderr) {
    EXPECT_EXIT(
        {
            becomeTraced();
            if (!debuggerAttached()) std::exit(2);
            writeDebugOutput("TXhello ");
            writeDebugOutput("world\n");
            _exit(0); // no exit-time leak check: it cannot run under a tracer
        },
        testing::ExitedWithCode(0), "^TXhello world\n$");
}

} // namespace
} // namespace tdl
