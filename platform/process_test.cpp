// Starting programs: the Windows command-line split, exit codes, programs that cannot start,
// shell syntax that must stay plain text, descriptor hygiene, reaping, the desktop opener
// and the environment.
#include "platform/process.h"

#include <gtest/gtest.h>

#include "testing/scratch_folder.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tdl {
namespace {

using testing::ScopedEnvironmentVariable;
using testing::ScratchFolder;

using Words = std::vector<std::string>;

// Each case pairs a command line with the words it must split into. The program name ends at
// whitespace, or at its closing quote, and keeps backslashes and quotes as written, so pro\"g
// stays whole. In later words backslashes count only before a quote. Two backslashes and a quote
// give one backslash and toggle quoting. Three give one backslash and a literal quote. A doubled
// quote inside quotes gives one literal quote. An unclosed quote runs to the end of the line.
TEST(CommandLineSplit, WindowsRules) {
    struct Case {
        const char* line;
        Words words;
    };
    const Case cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"prog", {"prog"}},
        {"  prog  a\tb  ", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" arg", {"C:\\Program Files\\x.exe", "arg"}},
        {"\"unterminated name", {"unterminated name"}},
        {"pro\\\"g a", {"pro\\\"g", "a"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog a\\\\b", {"prog", "a\\\\b"}},
        {"prog a\\\"b", {"prog", "a\"b"}},
        {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},
        {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},
        {"prog \"a\"\"b\"", {"prog", "a\"b"}},
        {"prog \"\" x", {"prog", "", "x"}},
        {"prog a\"b c\"d e", {"prog", "ab cd", "e"}},
        {"prog \"trailing\\\\\"", {"prog", "trailing\\"}},
        {"prog \"open quote", {"prog", "open quote"}},
    };
    // Streaming the input line into the failure message names the case that failed.
    for (const Case& c : cases)
        EXPECT_EQ(splitCommandLine(c.line), c.words) << c.line;
    EXPECT_TRUE(splitCommandLine(nullptr).empty());
}

// Starts argv, waits for it and returns its exit code. The code starts at 12345, so a wait that
// reports success without writing it shows as a wrong value. An id of 0 means the program did not
// start.
uint32_t runAndWait(const Words& argv) {
    const ProcessId id = startProcess(argv, true);
    EXPECT_NE(id, 0);
    uint32_t code = 12345;
    EXPECT_TRUE(waitForProcess(id, code));
    return code;
}

TEST(StartProcess, ExitCodesAndSignals) {
    EXPECT_EQ(runAndWait({"sh", "-c", "exit 3"}), 3u);
    EXPECT_EQ(runAndWait({"sh", "-c", "exit 255"}), 255u);
    EXPECT_EQ(runAndWait({"true"}), 0u);
    // A shell killed by signal 9 is reported as 128 plus the signal number, 137, as shells report
    // it.
    EXPECT_EQ(runAndWait({"sh", "-c", "kill -9 $$"}), 128u + 9u);
}

// Each way of failing to start returns id 0: no words, an empty name, a name not on PATH, a
// missing absolute path, and an existing file without execute permission.
TEST(StartProcess, ProgramsThatCannotStart) {
    EXPECT_EQ(startProcess({}, true), 0);
    EXPECT_EQ(startProcess({""}, true), 0);
    EXPECT_EQ(startProcess({"tdl-no-such-program-xyz"}, true), 0);
    EXPECT_EQ(startProcess({"/nonexistent/folder/prog"}, false), 0);
    EXPECT_EQ(startProcess({"/etc/hostname"}, true), 0); // exists, not executable
    uint32_t code = 7;
    // Waiting on id 0 fails and leaves the caller's code untouched.
    EXPECT_FALSE(waitForProcess(0, code));
    EXPECT_EQ(code, 7u);
}

// Each line is split by the Windows rules and run directly, so semicolons, substitutions,
// backticks, && and pipes reach the program as plain words. None of the touch commands may run.
// The last line names a program touch;rm that does not exist, so its id is 0 and there is nothing
// to wait for.
TEST(StartProcess, ShellSyntaxIsPlainText) {
    ScratchFolder dir;
    const std::string d = dir.path();
    const std::string lines[] = {
        "true x; touch " + d + "/semicolon",
        "true $(touch " + d + "/subst) `touch " + d + "/backtick`",
        "true \"\"; touch " + d + "/quoted\"\" && touch " + d + "/and | touch " + d + "/pipe",
        "true '; touch " + d + "/single'",
        "touch;rm " + d + "/x",
    };
    for (const std::string& line : lines) {
        const ProcessId id = startProcess(splitCommandLine(line.c_str()), true);
        uint32_t code = 0;
        if (id != 0) waitForProcess(id, code);
    }
    for (const char* name :
         {"semicolon", "subst", "backtick", "quoted", "and", "pipe", "single'", "x"})
        EXPECT_FALSE(dir.has(name)) << name;
    // The words really reach the program unchanged.
    const ProcessId id =
        startProcess(splitCommandLine(("touch \"" + d + "/a;b $(c)\"").c_str()), true);
    // The quoted word holds a semicolon, $( and a space, yet touch receives it as one argument and
    // creates a file with exactly that name.
    uint32_t code = 1;
    ASSERT_TRUE(waitForProcess(id, code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(dir.has("a;b $(c)"));
}

// The descriptor is opened without O_CLOEXEC, so only startProcess can keep it from the child. In
// the child, /proc/self/fd lists its own descriptors. The held one must be missing (exit 1), while
// standard error, descriptor 2, must remain (exit 0).
TEST(StartProcess, EngineDescriptorsAreNotInherited) {
    ScratchFolder dir;
    const int fd = open((dir.path() + "/held").c_str(), O_CREAT | O_WRONLY, 0600); // no O_CLOEXEC
    ASSERT_GE(fd, 3);
    const std::string probe = "test -e /proc/self/fd/" + std::to_string(fd);
    EXPECT_EQ(runAndWait({"sh", "-c", probe}), 1u);
    EXPECT_EQ(runAndWait({"sh", "-c", "test -e /proc/self/fd/2"}), 0u);
    close(fd);
}

// Signal 0 only checks that the id still names a process, and a zombie still counts, so false
// means the child has exited and been reaped.
bool zombieOrAlive(ProcessId id) {
    return kill(id, 0) == 0;
}

// The child is started with false and never waited on here. Polling every 5 ms for up to 60
// seconds gives it time to finish and be collected.
TEST(StartProcess, UnwaitedChildrenAreReaped) {
    const ProcessId id = startProcess({"true"}, false);
    ASSERT_NE(id, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (zombieOrAlive(id) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(zombieOrAlive(id));
}

// What a stand-in opener, first on PATH, received for the document: "count|first argument".
std::string argumentsOfOpener(const std::string& document) {
    ScratchFolder dir;
    const std::string script = dir.path() + "/xdg-open";
    {
        // The fake opener writes "count|first argument" to a temporary file and then renames it,
        // so the polling loop below never reads a half-written args file.
        std::ofstream out(script);
        out << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" << dir.path() << "/args.tmp'\nmv '"
            << dir.path() << "/args.tmp' '" << dir.path() << "/args'\n";
    }
    chmod(script.c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Prepending the scratch folder makes this fake xdg-open the one found on PATH. PATH is
    // restored right after the call.
    setenv("PATH", (dir.path() + ":" + oldPath).c_str(), 1);
    EXPECT_TRUE(openWithDesktop(document.c_str()));
    setenv("PATH", oldPath.c_str(), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The opener may run after openWithDesktop returns, so the file is awaited for up to 60
    // seconds. If it never appears, the result is empty and the comparison fails.
    while (!dir.has("args") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(dir.path() + "/args");
    std::string line;
    std::getline(in, line);
    return line;
}

// A count of 1 shows the document was never split. A relative name starting with '-' arrives as ./
// plus the name, e.g. --version becomes ./--version, so it cannot be read as an option. Absolute
// paths, inner dashes and URLs arrive unchanged.
TEST(OpenWithDesktop, PathIsOneArgumentAndNeverAnOption) {
    const struct {
        const char* document;
        const char* received;
    } cases[] = {
        {"my file; rm -rf $(x) \"q\".txt", "my file; rm -rf $(x) \"q\".txt"},
        {"--version", "./--version"},
        {"-x file.txt", "./-x file.txt"},
        {"/tmp/-leading.txt", "/tmp/-leading.txt"},
        {"a-b.txt", "a-b.txt"},
        {"https://example.org/-x", "https://example.org/-x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(argumentsOfOpener(c.document), std::string("1|") + c.received) << c.document;
}

// Values may hold spaces and '='. The entry list must contain NAME=value exactly once, and a child
// started afterwards must see that value.
TEST(Environment, SetReadRemoveAndList) {
    EXPECT_TRUE(setEnvironmentVariable("TDL_ENV_TEST", "value one"));
    ASSERT_NE(readEnvironmentVariable("TDL_ENV_TEST"), nullptr);
    EXPECT_STREQ(readEnvironmentVariable("TDL_ENV_TEST"), "value one");
    EXPECT_TRUE(setEnvironmentVariable("TDL_ENV_TEST", "a=b"));
    EXPECT_STREQ(readEnvironmentVariable("TDL_ENV_TEST"), "a=b");
    int listed = 0;
    for (const std::string& entry : environmentEntries())
        listed += entry == "TDL_ENV_TEST=a=b";
    EXPECT_EQ(listed, 1);
    // A child sees the engine's environment.
    EXPECT_EQ(runAndWait({"sh", "-c", "test \"$TDL_ENV_TEST\" = a=b"}), 0u);

    // Setting an empty value removes the variable: reading it then gives null, and no entry starts
    // with its name.
    EXPECT_TRUE(setEnvironmentVariable("TDL_ENV_TEST", ""));
    EXPECT_EQ(readEnvironmentVariable("TDL_ENV_TEST"), nullptr);
    for (const std::string& entry : environmentEntries())
        EXPECT_NE(entry.rfind("TDL_ENV_TEST=", 0), 0u);
    EXPECT_TRUE(setEnvironmentVariable("TDL_ENV_TEST", nullptr));

    // An empty name or one containing '=' is refused, and reading an empty name gives null.
    EXPECT_FALSE(setEnvironmentVariable("", "x"));
    EXPECT_FALSE(setEnvironmentVariable("A=B", "x"));
    EXPECT_EQ(readEnvironmentVariable(""), nullptr);
}

// programFolder is programPath without its last slash and file name.
TEST(ProgramPath, NamesThisTestBinary) {
    const std::string path = programPath();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find("platform_tests"), std::string::npos);
    EXPECT_EQ(programFolder() + "/platform_tests", path);
}

} // namespace
} // namespace tdl
