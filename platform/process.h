// Process service: the process's own command line as one Windows-style text. Starting
// other programs belongs to this service too and is declared in its own section below.
#pragma once

#include <string>
#include <vector>

namespace tdl {

// ---- Command line ----

// Joins arguments into one command line by the Windows rules, blank-separated: an argument
// that is empty or holds a blank, a tab or a double quote is enclosed in double quotes, and
// inside such an argument each run of backslashes before a double quote (or before the
// closing quote) is doubled and the double quote itself escaped with a backslash; other
// arguments, and backslashes not followed by a quote, are copied unchanged. Splitting the
// result by the Windows rules gives the arguments back.
std::string joinCommandLine(const std::vector<std::string>& arguments);

// The command line of this process (program path and arguments, as it was started), from
// /proc/self/cmdline joined by joinCommandLine. Empty when it cannot be read.
std::string processCommandLine();

// ---- Starting programs ----

} // namespace tdl
