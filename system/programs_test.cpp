// Running programs through the commands: started, waited-for exit codes, programs that do
// not start, shell syntax kept as text, run-and-exit, the desktop opener with and without
// the Escape switch, and environment round trips.
#include "system/programs.h"

#include <gtest/gtest.h>

#include "testing/scratch_folder.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "runtime/end_of_run_hooks.h"
#include "graphics/graphics_object.h"
#include "testing/text_values.h"

namespace tdl {
namespace {

using testing::ScopedEnvironmentVariable;
using testing::ScratchFolder;

using testing::text;

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Run-and-exit and the opener do not wait for the program they start, so the checks poll every 5
// ms for up to 60 s. The result is taken from one last look, so a file that appears just at the
// deadline still counts.
bool waitFor(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!exists(path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return exists(path);
}

TEST(Programs, StartedWaitedAndNotStarted) {
    double code = 99;
    // Split by the Windows rules, the quoted part stays one argument, so sh receives the script
    // "exit 3". Because the call waits, exitCode comes back as 3.
    EXPECT_EQ(runExternalProgram("sh -c \"exit 3\"", 1, 1, code), 1.0);
    EXPECT_EQ(code, 3.0);
    // An exit code of -1 is 255 here: exit statuses have 8 bits on this platform.
    EXPECT_EQ(runExternalProgram("bash -c \"exit -1\"", 1, 0, code), 1.0);
    EXPECT_EQ(code, 255.0);
    code = 99;
    // With wait 0 the call returns as soon as the program starts. exitCode keeps the 0 set on
    // entry, not the 99 it held or the script's 3.
    EXPECT_EQ(runExternalProgram("sh -c \"sleep 0.2; exit 3\"", 0, 1, code), 1.0);
    EXPECT_EQ(code, 0.0);
    code = 99;
    // A program that cannot be started gives process 0, so the result is 0. exitCode is still
    // reset from 99 to 0.
    EXPECT_EQ(runExternalProgram("tdl-no-such-program-xyz arg", 1, 1, code), 0.0);
    EXPECT_EQ(code, 0.0);
    // An empty command starts nothing and the result is 0.
    EXPECT_EQ(runExternalProgram("", 1, 1, code), 0.0);
}

TEST(Programs, RunningAProgramLeavesFullscreenFirst) {
    // This object is installed as graphicsEngine, so the enterWindowedMode call in
    // runExternalProgram acts on it and clears its fullscreen flag.
    auto g = std::make_unique<OpenGLLumora>();
    g->fullscreen = 1;
    graphicsEngine = g.get();
    double code = -1.0;
    EXPECT_EQ(runExternalProgram(StringValue("true"), 1.0, 1.0, code), 1.0);
    // The global is cleared before the checks, so no later test sees a pointer to this object once
    // it is destroyed.
    graphicsEngine = nullptr;
    EXPECT_EQ(g->fullscreen, 0);
    EXPECT_EQ(code, 0.0);
}

TEST(Programs, CommandTextCannotRunMoreCommands) {
    ScratchFolder dir;
    double code = 0;
    // Through a shell, this line would run three more touch commands: after ';', inside $( ) and
    // inside backquotes. Started directly, they are only arguments to true, so none of a, b or c
    // appears.
    const std::string line = "true; touch " + dir.path() + "/a $(touch " + dir.path() +
                             "/b) \"`touch " + dir.path() + "/c`\"";
    runExternalProgram(line.c_str(), 1, 1, code);
    EXPECT_FALSE(exists(dir.path() + "/a"));
    EXPECT_FALSE(exists(dir.path() + "/b"));
    EXPECT_FALSE(exists(dir.path() + "/c"));
    // The quotes keep "x; y" as one argument, so touch makes a file whose name contains the
    // semicolon and the space.
    EXPECT_EQ(runExternalProgram(("touch \"" + dir.path() + "/x; y\"").c_str(), 1, 1, code), 1.0);
    EXPECT_TRUE(exists(dir.path() + "/x; y"));
}

TEST(Programs, RunAndExitStartsTheProgramAndEnds) {
    ScratchFolder dir{ScratchFolder::SharedWithChildren{}};
    const std::string marker = dir.path() + "/started";
    // The child ends through exit(0) without waiting for touch, so the parent has to poll for the
    // marker instead of checking it at once.
    EXPECT_EXIT(runProgramAndExit(("touch " + marker).c_str()), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(waitFor(marker));
}

// A stand-in opener on PATH that records its arguments (also those of a death test's child).
struct FakeOpener {
    ScratchFolder dir{ScratchFolder::SharedWithChildren{}};
    // dir is declared before path, so the folder exists when the new PATH is built from it.
    // Putting the folder first makes the script written there the xdg-open that is found.
    ScopedEnvironmentVariable path{"PATH", (dir.path() + ":" + searchPath()).c_str()};
    static std::string searchPath() {
        const char* path = std::getenv("PATH");
        return path ? path : "";
    }
    FakeOpener() {
        const std::string script = dir.path() + "/xdg-open";
        // The script writes "count|first argument" to args.tmp and then renames it to args. A
        // reader polling for args therefore never sees a half-written line.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" << dir.path()
                              << "/args.tmp'\nmv '" << dir.path() << "/args.tmp' '" << dir.path()
                              << "/args'\n";
        // The executable bits let the script be started by name from PATH.
        chmod(script.c_str(), 0755);
    }
    std::string arguments() {
        // If the opener never ran, there is no args file. After the wait the result is "", which
        // fails the caller's comparison.
        if (!waitFor(dir.path() + "/args")) return "";
        std::ifstream in(dir.path() + "/args");
        std::string line;
        std::getline(in, line);
        return line;
    }
};

TEST(Programs, ShellOpenWithoutEscapeGoesOn) {
    FakeOpener opener;
    // allowEscape is process-wide, so it is saved here and put back before the check.
    const int32_t saved = allowEscape;
    allowEscape = 0;
    shellOpen("my doc; rm -rf $(x).txt");
    allowEscape = saved;
    // "1|" plus the whole text shows that the path, with its spaces, ';' and $( ), reached the
    // opener as a single argument and unexpanded.
    EXPECT_EQ(opener.arguments(), "1|my doc; rm -rf $(x).txt");
}

TEST(Programs, ShellOpenWithEscapeEndsTheRun) {
    FakeOpener opener;
    allowEscape = 1;
    // With allowEscape set, shellOpen ends the run with code 0, so it runs as a death test. The
    // opener started in the child still writes args, which the parent reads afterwards.
    EXPECT_EXIT(shellOpen("http://example.invalid/a b"), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(opener.arguments(), "1|http://example.invalid/a b");
}

TEST(Programs, EnvironmentRoundTrips) {
    putEnvironmentVariable("TDL_PROGRAMS_TEST", "some value");
    EXPECT_EQ(text(getEnvironmentText("TDL_PROGRAMS_TEST")), "some value");
    const std::string all = text(getEnvironmentText(""));
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), '\n');
    // Line ends on both sides match a whole entry, not one that merely contains this text.
    EXPECT_NE(all.find("\nTDL_PROGRAMS_TEST=some value\n"), std::string::npos);

    // The entry is taken apart at its first '=', as the C runtime does.
    putEnvironmentVariable("TDL_PROGRAMS_A=B", "C");
    // Traced: the entry is "TDL_PROGRAMS_A=B=C". Its first '=' comes right after TDL_PROGRAMS_A,
    // so that is the name and "B=C" is the value.
    EXPECT_EQ(text(getEnvironmentText("TDL_PROGRAMS_A")), "B=C");

    // An empty value removes the variable, so it is read back as "" and is missing from the full
    // listing too.
    putEnvironmentVariable("TDL_PROGRAMS_TEST", "");
    EXPECT_EQ(text(getEnvironmentText("TDL_PROGRAMS_TEST")), "");
    EXPECT_EQ(text(getEnvironmentText("")).find("TDL_PROGRAMS_TEST="), std::string::npos);
    putEnvironmentVariable("TDL_PROGRAMS_A", "");
    EXPECT_EQ(text(getEnvironmentText("TDL_PROGRAMS_NEVER_SET")), "");
    // The entry here is "=x", whose first '=' is at position 0, so the name taken apart from it is
    // empty.
    putEnvironmentVariable("", "x"); // no name: nothing happens
}

} // namespace
} // namespace tdl
