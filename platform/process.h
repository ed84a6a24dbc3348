// Processes and the environment: the program's own path and command line, starting other
// programs without a shell (command lines split by the Windows rules), waiting for them, opening
// documents with the desktop, and reading and changing environment variables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tdl {

// ---- The running program ------------------------------------------------------------------

// Full path of the running executable ("/proc/self/exe"); empty when it cannot be read.
std::string programPath();
// Folder of the running executable, without a closing '/'; empty when unknown.
std::string programFolder();
// Makes the folder the process's working directory; false when that fails.
bool changeWorkingFolder(const char* folder);
// From now on a write to a pipe or socket whose reader has gone fails (EPIPE) instead of
// ending the process by SIGPIPE, so text for a closed standard stream is lost and nothing
// else happens. Programs started below get the default handling back.
void ignoreBrokenPipes();

// ---- Command line -------------------------------------------------------------------------

// Joins arguments into one command line by the Windows rules, blank-separated: an argument
// that is empty or holds a blank, a tab or a double quote is enclosed in double quotes, and
// inside such an argument each run of backslashes before a double quote (or before the
// closing quote) is doubled and the double quote itself escaped with a backslash; other
// arguments, and backslashes not followed by a quote, are copied unchanged. The program name
// (the first argument) is only enclosed in quotes, since Windows reads it without escapes.
// splitCommandLine gives the arguments back (a program name cannot hold a double quote).
std::string joinCommandLine(const std::vector<std::string>& arguments);

// The command line of this process (program path and arguments, as it was started), from
// /proc/self/cmdline joined by joinCommandLine. Empty when it cannot be read.
std::string processCommandLine();

// ---- Starting programs --------------------------------------------------------------------

// Splits a command line the way a Windows program sees it: the program name is the first
// token up to a blank or tab, or everything between a leading pair of quotes (backslashes
// are plain characters there); the arguments after it follow the C runtime rules (quotes
// group blanks, "" inside quotes is one quote, 2n backslashes before a quote give n
// backslashes and a grouping quote, 2n+1 give n backslashes and a literal quote, other
// backslashes are plain). An empty or blank line gives no words.
std::vector<std::string> splitCommandLine(const char* commandLine);

// Process id of a started program; 0 means none.
using ProcessId = int32_t;

// Starts argv[0] (searched on PATH unless it holds a '/') with argv as its arguments,
// directly, never through a shell. The child gets the engine's environment and working
// folder, standard input, output and error, default signal handling, and no other open
// descriptor of the engine. Returns 0 when it could not be started: an empty argv, a
// program that does not exist or cannot be executed.
// When `willWait` is false nobody will wait: the child is reaped in the background when it
// ends, so it never lingers as a zombie.
ProcessId startProcess(const std::vector<std::string>& argv, bool willWait);

// Starts argv like startProcess with willWait, its standard output going into a pipe whose
// reading end (close-on-exec) is left in outputFd; the caller reads it to its end, closes it
// and waits for the process. 0 (and outputFd -1) when the program could not be started.
ProcessId startProcessReadingOutput(const std::vector<std::string>& argv, int& outputFd);

// Blocks until a process started with willWait ends and gives its exit status: the exit
// code (0..255 on this platform), or 128 + the signal number when a signal ended it.
// False when the id is not a child that can be waited for.
bool waitForProcess(ProcessId process, uint32_t& exitCode);

// Hands a document, folder or URL to the desktop's opener (xdg-open) as one argument, not
// waited for; a path led by '-' is passed as "./" + path, so that it can only be a path.
// True when the opener could be started; the outcome of opening is not known.
bool openWithDesktop(const char* path);

// ---- Environment --------------------------------------------------------------------------

// Value of a variable, or null when it is not set.
const char* readEnvironmentVariable(const char* name);
// Sets a variable; an empty value removes it. A name that is empty or holds '=' is refused.
// Returns whether the environment now has the requested state.
bool setEnvironmentVariable(const char* name, const char* value);
// Every entry of the environment ("NAME=value") in the C runtime's order.
std::vector<std::string> environmentEntries();

} // namespace tdl
