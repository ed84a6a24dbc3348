// The scripted dialog program of the tests (see the header).
#include "platform/dialog_script_testlib.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace tdl {

namespace {
// Puts a variable back to the value saved earlier, or removes it when it was unset before.
void restore(const char* name, bool had, const std::string& value) {
    if (had)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}
} // namespace

// Saves PATH, DISPLAY and TINDREL_NONINTERACTIVE before changing them so the destructor can put
// them back; an unset PATH is saved as empty and later restored as empty rather than removed.
DialogScript::DialogScript(bool alone) {
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    const char* display = std::getenv("DISPLAY");
    hadDisplay_ = display != nullptr;
    if (hadDisplay_) savedDisplay_ = display;
    const char* nonInteractive = std::getenv("TINDREL_NONINTERACTIVE");
    hadNonInteractive_ = nonInteractive != nullptr;
    if (hadNonInteractive_) savedNonInteractive_ = nonInteractive;
    const std::string dir = folder.root.string();
    setenv("PATH", alone ? dir.c_str() : (dir + ":" + savedPath_).c_str(), 1);
    // Any display name will do: the script never connects to it.
    if (!hadDisplay_) setenv("DISPLAY", ":97", 1);
    // Removed for the whole life of the object, so the non-interactive setting is off.
    unsetenv("TINDREL_NONINTERACTIVE");
}

DialogScript::~DialogScript() {
    setenv("PATH", savedPath_.c_str(), 1);
    restore("DISPLAY", hadDisplay_, savedDisplay_);
    restore("TINDREL_NONINTERACTIVE", hadNonInteractive_, savedNonInteractive_);
}

// Writes the answer to "<program>.answer" and a script that empties the log, appends each argument
// on its own line, prints the answer file line by line (a last line with no line end is still
// printed, with one added), then ends as chosen.
void DialogScript::install(const std::string& program, const std::string& answer, Ending ending) {
    std::ofstream(folder.at(program + ".answer"), std::ios::binary) << answer;
    const std::string script = folder.at(program);
    {
        std::ofstream out(script, std::ios::binary);
        // Shell built-ins only: PATH may hold nothing else.
        out << "#!/bin/sh\n"
            << ": > '" << folder.at("log") << "'\n"
            << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << folder.at("log") << "'; done\n"
            << "while IFS= read -r line || [ -n \"$line\" ]; do printf '%s\\n' \"$line\"; done < '"
            << folder.at(program + ".answer") << "'\n";
        switch (ending) {
        case Ending::Exit0:
            out << "exit 0\n";
            break;
        case Ending::Exit1:
            out << "exit 1\n";
            break;
        case Ending::Killed:
            out << "kill -9 $$\n";
            break;
        }
    }
    // Without the execute bits the script could not be started through PATH.
    chmod(script.c_str(), 0755);
}

std::vector<std::string> DialogScript::arguments() const {
    std::vector<std::string> args;
    std::ifstream in(folder.at("log"));
    for (std::string line; std::getline(in, line);)
        args.push_back(line);
    return args;
}

// Every run creates the log, even with no arguments, so its existence marks a start.
bool DialogScript::started() const {
    std::ifstream in(folder.at("log"));
    return in.good();
}

// After this, started() is false until an installed program runs again.
void DialogScript::clearLog() {
    std::remove(folder.at("log").c_str());
}

} // namespace tdl
