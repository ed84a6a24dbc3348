// Tests of runtime errors and the text channels: the "error: " lines, the error state, the
// error texts, the assertion and END commands (fatal, so run in death-test children), the
// debugger text, and standard input lines.
#include "runtime/runtime_errors.h"

#include "runtime/debugger_testlib.h"
#include "runtime/sub_calls.h"
#include "testing/scratch_folder.h"
#include "testing/text_values.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace tdl {
namespace {

using testing::ScratchFolder;
using testing::text;

// Zeroes the three process-wide error globals before and after each test, because
// raiseRuntimeError writes them and later tests read them.
class RuntimeErrorsTest : public ::testing::Test {
  protected:
    void SetUp() override { lastErrorCode = errorSourceLine = currentSourceLine = 0; }
    void TearDown() override { lastErrorCode = errorSourceLine = currentSourceLine = 0; }
};

// The code prints in hexadecimal, so 20 shows as 14 and 21 as 15. A negative code prints its
// 32-bit pattern.
TEST_F(RuntimeErrorsTest, RaisingRecordsAndPrintsLowerCaseHex) {
    struct Case {
        int32_t code;
        const char* printed;
    } cases[] = {
        {9, "error: 9\n"},
        {20, "error: 14\n"},
        {21, "error: 15\n"},
        {3, "error: 3\n"},
        {255, "error: ff\n"},
        {-1, "error: ffffffff\n"},
        {INT32_MIN, "error: 80000000\n"},
    };
    for (const Case& c : cases) {
        // Each row sets its own current line, so errorSourceLine shows the line captured at the
        // raise.
        currentSourceLine = c.code + 1000;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(raiseRuntimeError(c.code), c.code);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(lastErrorCode, c.code);
        EXPECT_EQ(errorSourceLine, c.code + 1000);
    }
    // Code 0 changes nothing and prints nothing.
    currentSourceLine = 7;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(raiseRuntimeError(0), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // After code 0 the globals still hold the last row's INT32_MIN and its line.
    EXPECT_EQ(lastErrorCode, INT32_MIN);
    EXPECT_EQ(errorSourceLine, INT32_MIN + 1000);
    clearLastError();
    EXPECT_EQ(lastErrorCode, 0);
    // clearLastError resets only the code; the recorded line stays.
    EXPECT_EQ(errorSourceLine, INT32_MIN + 1000);
}

// %.4d pads to at least four digits and puts the minus before the padding for -5. Longer numbers
// are left as they are, and codes 8 and 21 fall back to "unknown error".
TEST_F(RuntimeErrorsTest, LastErrorTextHasFourDigitsAndTheCodesText) {
    struct Case {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "0000 success"},        {3, "0003 no such file"},    {7, "0007 out of memory"},
        {8, "0008 unknown error"},  {9, "0009 out of bounds"},   {20, "0020 out of data"},
        {21, "0021 unknown error"}, {-5, "-0005 unknown error"}, {123456, "123456 unknown error"},
    };
    for (const Case& c : cases) {
        lastErrorCode = c.code;
        EXPECT_EQ(text(lastErrorText()), c.text);
    }
}

TEST_F(RuntimeErrorsTest, StreamsGetTheTextUnchanged) {
    StringValue withZero("a");
    stringAppendChar(withZero, 0);
    stringAppendCString(withZero, "b");
    ::testing::internal::CaptureStdout();
    printToStdout(withZero);
    printToStdout(StringValue());
    // All three bytes are written, the zero included, and the empty value adds nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string("a\0b", 3));
    ::testing::internal::CaptureStderr();
    printToStderr(StringValue("no line end"));
    // No debugger is attached, so nothing reaches standard error from debugOutput.
    debugOutput(StringValue("not attached\n"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no line end");
}

TEST_F(RuntimeErrorsTest, AssertionOfANonZeroValueDoesNothing) {
    ::testing::internal::CaptureStdout();
    assertTrue(-1);
    assertTrue(1);
    assertTrue(INT32_MIN);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(lastErrorCode, 0);
}

TEST_F(RuntimeErrorsTest, StdinLinesLoseTheirLineEnds) {
    ScratchFolder scratch;
    std::string longLine(5000, 'x');
    // The lines are: one ending in LF, one ending in CRLF, an empty one, one with a lone CR kept
    // inside, and one of 5000 characters. The long line comes back as 4094 and then 906
    // characters. The last line has no line end, and reads after the end of input give empty
    // texts.
    std::string path = scratch.write("stdin", "abc\nwin\r\n\ncr\ronly\n" + longLine + "\nlast");
    ASSERT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr);
    const std::string expected[] = {
        "abc",  "win", "", "cr\ronly", std::string(4094, 'x'), std::string(906, 'x'),
        "last", "",    ""};
    for (const std::string& line : expected)
        EXPECT_EQ(text(readStdinLine()), line);
}

// Death tests: the fatal commands end the process through requestEndOfRun. The child sends
// its standard output to a file in the folder it shares with the parent, which reads it
// afterwards.
class FatalCommandsDeathTest : public RuntimeErrorsTest {
  protected:
    // Standard output of the death-test child goes to a file in the shared folder. Exit code 4
    // marks a failed reopen, which the parent's ExitedWithCode(0) check then reports.
    void redirectStdout() const {
        if (std::freopen(scratch.at("stdout").c_str(), "w", stdout) == nullptr) std::exit(4);
    }
    std::string childStdout() const { return scratch.read("stdout"); }
    ScratchFolder scratch{ScratchFolder::SharedWithChildren{}};
};

// The quit callback shows the error state that the end of the run still sees.
void printErrorStateOnQuit() {
    // Prints the code and line that the end of the run sees when it calls the TDL_ON_QUIT entry.
    std::printf("quit %d %d\n", lastErrorCode, errorSourceLine);
}
// The table ends with a null entry. Assigning it to subNameTable makes printErrorStateOnQuit the
// quit callback.
const SubNameEntry quitReporterTable[] = {{printErrorStateOnQuit, "TDL_ON_QUIT"},
                                          {nullptr, nullptr}};

TEST_F(FatalCommandsDeathTest, AFailedAssertionPrintsErrorFifteenAndEndsTheRun) {
    // std::exit(5) runs only if the run did not end. The expected exit code 0 and the "^$" pattern
    // for standard error show the run ended through the assertion.
    EXPECT_EXIT(
        {
            redirectStdout();
            subNameTable = quitReporterTable;
            currentSourceLine = 12;
            assertTrue(0);
            std::exit(5);
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(childStdout(), "error: 15\nquit 21 12\nexit\n");
}

TEST_F(FatalCommandsDeathTest, EndKeepsTheLastErrorForTheEndOfTheRun) {
    EXPECT_EXIT(
        {
            redirectStdout();
            subNameTable = quitReporterTable;
            currentSourceLine = 4;
            raiseRuntimeError(ERR_NO_SUCH_FILE);
            currentSourceLine = 9;
            endCommand();
            std::exit(5);
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(childStdout(), "error: 3\nquit 3 4\nexit\n");
}

bool exitedNormally(int status) {
    // Accepts any normal exit except status 3.
    return WIFEXITED(status) && WEXITSTATUS(status) != 3;
}

TEST_F(FatalCommandsDeathTest, AnAttachedDebuggerSeesTheAssertionAndTheTexts) {
    // In the traced child the debugger texts carry the TX prefix, and the pattern is matched
    // against the child's standard error, where they arrive.
    EXPECT_EXIT(
        {
            becomeTraced();
            debugOutput(StringValue("hello\n"));
            redirectStdout();
            assertTrue(0);
        },
        exitedNormally, "^TXhello\nTXAssertion: Value = 0\n");
    // Standard output is redirected only after the hello text, so the file holds the error line
    // and the "exit" line.
    EXPECT_EQ(childStdout(), "error: 15\nexit\n");
}

} // namespace
} // namespace tdl
