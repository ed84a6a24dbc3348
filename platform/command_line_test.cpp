// Tests of this process's command line: the Windows quoting rules (checked against the
// Windows split too), and the line of a real process started with awkward arguments.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tdl {
namespace {

// When this binary is started with TDL_PRINT_COMMAND_LINE set, it prints its command line
// and exits before any test runs: the test below starts itself that way.
const bool printsCommandLine = [] {
    if (std::getenv("TDL_PRINT_COMMAND_LINE") == nullptr) return false;
    std::fputs(processCommandLine().c_str(), stdout);
    std::fflush(stdout);
    _exit(0);
}();

TEST(CommandLine, ArgumentsAreQuotedByTheWindowsRules) {
    struct Case {
        std::vector<std::string> arguments;
        const char* line;
    } cases[] = {
        {{"prog"}, "prog"},
        {{"prog", "a", "b"}, "prog a b"},
        {{"C:\\Games\\tile link.exe", "-x"}, "\"C:\\Games\\tile link.exe\" -x"},
        {{"C:\\My Games\\", "x"}, "\"C:\\My Games\\\" x"},
        {{"prog", ""}, "prog \"\""},
        {{"prog", "tab\there"}, "prog \"tab\there\""},
        {{"prog", "say \"hi\""}, "prog \"say \\\"hi\\\"\""},
        {{"prog", "a\\\"b"}, "prog \"a\\\\\\\"b\""},
        {{"prog", "dir\\ with\\"}, "prog \"dir\\ with\\\\\""},
        {{"prog", "plain\\path\\"}, "prog plain\\path\\"},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinCommandLine(c.arguments), c.line);
}

TEST(CommandLine, ARealProcessSeesItsOwnArguments) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        setenv("TDL_PRINT_COMMAND_LINE", "1", 1);
        const char* argv[] = {"tile_link", "two words", "", "q\"uote", nullptr};
        execv("/proc/self/exe", const_cast<char* const*>(argv));
        _exit(127);
    }
    close(out[1]);
    std::string printed;
    char chunk[256];
    ssize_t got;
    while ((got = read(out[0], chunk, sizeof chunk)) > 0)
        printed.append(chunk, got);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(printed, "tile_link \"two words\" \"\" \"q\\\"uote\"");
    EXPECT_FALSE(printsCommandLine);
}

} // namespace
} // namespace tdl
