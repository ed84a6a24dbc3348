// Tests of calls by name over a fake SUB table: exact lookups, the callback rules, the loop
// SUB state machine (switching, stopping, unknown names), pause and resume, and the command
// line and program name texts.
#include "runtime/sub_calls.h"

#include "runtime/debugger_testlib.h"
#include "testing/text_values.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tdl {
namespace {

using testing::text;

// What the fake SUBs did, in order.
std::vector<std::string> calls;
// Shared by subA and subB and never reset when the loop switches, so the count runs on across
// SUBs: A makes calls 1 to 3 and B makes calls 4 and 5. SetUp sets it back to 0 for each test.
int loopCalls = 0;

void subA() {
    ++loopCalls;
    calls.push_back("A" + std::to_string(loopCalls));
    // On its third call A names B while it is the running loop SUB. runLoopSub only stores B as
    // pending and empties the current name, so control comes back here first. The do-while then
    // ends because the current name is empty, and B is looked up afterwards.
    if (loopCalls == 3) {
        runLoopSub(StringValue("B"));
        calls.push_back("A returned from the switch");
    }
}
void subB() {
    ++loopCalls;
    calls.push_back("B" + std::to_string(loopCalls));
    // Naming the empty text from inside B makes the pending name empty. When B returns, the loop
    // takes over that empty name and runLoopSub returns.
    if (loopCalls == 5) {
        runLoopSub(StringValue());
        calls.push_back("B returned from the stop");
    }
}
// Switches to a name no SUB has.
void subToUnknown() {
    calls.push_back("U");
    // The unknown name becomes pending. When this call returns, its lookup fails, the current name
    // is cleared and the loop ends, so "U" is recorded once.
    runLoopSub(StringValue("NO_SUCH_SUB"));
}
// Names itself again once, which keeps it running, then stops.
void subRenamesItself() {
    calls.push_back("R" + std::to_string(++loopCalls));
    // Naming the running SUB itself makes "R" pending. After the call the loop looks "R" up again
    // and runs it a second time. The second call names "" and ends the loop.
    if (loopCalls == 1) runLoopSub(currentLoopSubName);
    if (loopCalls == 2) runLoopSub(StringValue(""));
}
void onPause() {
    calls.push_back("pause seen " + std::to_string(isPaused));
    // notifyPause sets isPaused to the new state again after the callback returns, so this 7 is
    // overwritten.
    isPaused = 7; // must not last
}
void onResume() {
    calls.push_back("resume seen " + std::to_string(isPaused));
}
void first() {
    calls.push_back("first");
}
void second() {
    calls.push_back("second");
}

// "TWICE" appears in two rows to show that the first row wins. "Case" tests case and length. The
// null row ends the table, so the "NEVER_REACHED" row after it is never searched. fakeTable + 9 is
// that end row on its own.
const SubNameEntry fakeTable[] = {
    {subA, "A"},
    {subB, "B"},
    {subToUnknown, "U"},
    {subRenamesItself, "R"},
    {onPause, "TDL_ON_PAUSE"},
    {onResume, "TDL_ON_RESUME"},
    {first, "TWICE"},
    {second, "TWICE"},
    {first, "Case"},
    {nullptr, "NEVER_REACHED"},
    {second, "NEVER_REACHED"},
};

class SubCallsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedTable = subNameTable;
        subNameTable = fakeTable;
        calls.clear();
        loopCalls = 0;
        isPaused = 0;
        autoPauseEnabled = 1;
    }
    // Restores the real table and empties both loop names, so a test that fails inside a loop
    // leaves no name behind for the next test.
    void TearDown() override {
        subNameTable = savedTable;
        stringDestroy(currentLoopSubName);
        stringDestroy(pendingLoopSubName);
        isPaused = 0;
        autoPauseEnabled = 1;
    }
    const SubNameEntry* savedTable = nullptr;
};

TEST_F(SubCallsTest, LookupsAreExactAndTheFirstRowWins) {
    EXPECT_EQ(findSubByName(StringValue("A")), &subA);
    EXPECT_EQ(findSubByName(StringValue("TWICE")), &first);
    // These miss for different reasons: other letter case, an extra space, the empty text, a name
    // that only appears after the end row, and a prefix whose length differs.
    for (const char* miss : {"a", "CASE", "Case ", " Case", "", "NEVER_REACHED", "TWIC"})
        EXPECT_EQ(findSubByName(StringValue(miss)), nullptr) << '"' << miss << '"';
    // A text with a zero byte inside never matches a C string name.
    StringValue withZero("Case");
    // The length becomes 5 while strlen of "Case" is 4, so the length check rejects it before any
    // bytes are compared.
    stringAppendChar(withZero, 0);
    EXPECT_EQ(findSubByName(withZero), nullptr);
    EXPECT_EQ(callSubByName(StringValue("TWICE")), 1);
    EXPECT_EQ(callSubByName(StringValue("nothing")), 0);
    // The unknown "nothing" returns 0 and calls no SUB, so only TWICE's first row left a record.
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST_F(SubCallsTest, ALoopSubNamedWhileOneRunsTakesOverAfterTheRunningCall) {
    runLoopSub(StringValue("A"));
    const std::vector<std::string> expected = {
        "A1", "A2", "A3", "A returned from the switch", "B4", "B5", "B returned from the stop"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(currentLoopSubName.length, 0);
}

TEST_F(SubCallsTest, EmptyAndUnknownNamesEndOrNeverStartTheLoop) {
    runLoopSub(StringValue());
    runLoopSub(StringValue("NO_SUCH_SUB"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(currentLoopSubName.length, 0);
    // After an unknown name, a known one runs.
    runLoopSub(StringValue("U"));
    EXPECT_EQ(calls, std::vector<std::string>{"U"});
    EXPECT_EQ(currentLoopSubName.length, 0);
    calls.clear();
    runLoopSub(StringValue("R"));
    EXPECT_EQ(calls, (std::vector<std::string>{"R1", "R2"}));
}

TEST_F(SubCallsTest, PauseCallbacksRunOnChangesOnlyAndSeeTheNewState) {
    // Pause state here goes 0 to 1 (callback sees 1), stays 1 for 5 (no callback), goes to 0
    // (callback sees 0), then stays 0 (no callback).
    notifyPause(1);
    EXPECT_EQ(isPaused, 1) << "a change made by the callback does not last";
    notifyPause(5);
    notifyPause(0);
    notifyPause(0);
    EXPECT_EQ(isPaused, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"pause seen 1", "resume seen 0"}));

    calls.clear();
    // With auto-pause off the new state is always 0, so losing the focus changes nothing and calls
    // nothing.
    autoPauseEnabled = 0;
    notifyPause(1);
    EXPECT_EQ(isPaused, 0);
    EXPECT_TRUE(calls.empty());

    setAutoPause(7);
    EXPECT_EQ(autoPauseEnabled, 1);
    EXPECT_EQ(isPaused, 0) << "switching auto-pause on never pauses by itself";
    notifyPause(1);
    // isPaused is 1 from the notifyPause(1) just above. Switching auto-pause off sets it to 0
    // before TDL_ON_RESUME is called, which is why the callback records "resume seen 0". The
    // second setAutoPause(0) finds isPaused already 0 and calls nothing.
    setAutoPause(0);
    EXPECT_EQ(isPaused, 0);
    EXPECT_EQ(autoPauseEnabled, 0);
    setAutoPause(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"pause seen 1", "resume seen 0"}));
}

TEST_F(SubCallsTest, MissingCallbacksAreSilentOrReportedToTheDebugger) {
    // The first row has a null sub, so every lookup ends at once without a match.
    subNameTable = fakeTable + 9; // a table holding only the end row
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(callSubByName(StringValue("TDL_ON_QUIT")), 0);
    notifyPause(1);
    EXPECT_EQ(isPaused, 1) << "the state change stands without a callback";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no debugger attached";

    // isPaused is 1 from the notifyPause(1) above, so notifyPause(0) in the child is a change and
    // looks for the missing TDL_ON_RESUME. The pattern expects only that report and the one for
    // "Other", in order. The quit and message-hook names stay silent. _exit ends the child without
    // running exit handlers.
    EXPECT_EXIT(
        {
            becomeTraced();
            callSubByName(StringValue("TDL_ON_QUIT"));
            callSubByName(StringValue("TDL_WIN32_MSG"));
            notifyPause(0);
            callSubByName(StringValue("Other"));
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^TXCALLBYNAME \"TDL_ON_RESUME\" \\*\\*\\* failed \\*\\*\\*\n"
        "TXCALLBYNAME \"Other\" \\*\\*\\* failed \\*\\*\\*\n$");
}

TEST(ProcessTexts, CommandLineAndProgramName) {
    EXPECT_EQ(&getCommandLineRef(), &getCommandLineRef());
    setCommandLine("tile_link \"a b\"");
    EXPECT_EQ(text(getCommandLineRef()), "tile_link \"a b\"");
    // The copy keeps the old text after setCommandLine replaces the stored one.
    StringValue copy = copyCommandLine();
    setCommandLine("");
    EXPECT_EQ(text(copy), "tile_link \"a b\"");
    EXPECT_EQ(getCommandLineRef().length, 0);
    // A null C string leaves the command line empty.
    setCommandLine(nullptr);
    EXPECT_EQ(getCommandLineRef().length, 0);
    stringAssignCString(getProgramNameRef(), "tile_link");
    EXPECT_EQ(text(getProgramNameRef()), "tile_link");
    EXPECT_NE(&getProgramNameRef(), &getCommandLineRef());
}

} // namespace
} // namespace tdl
