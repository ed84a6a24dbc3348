// Running programs, the desktop opener and the environment, over the platform's process
// service; shutting down and ending the run through the handlers the application frame
// installs (runtime/end_of_run_hooks.h).
#include "system/programs.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/display_modes.h"
#include "graphics/graphics_object.h"
#include "platform/process.h"
#include "platform/window.h"
#include "runtime/end_of_run_hooks.h"

namespace tdl {

double runExternalProgram(StringValue command, double wait, double show, double& exitCode) {
    (void)show; // a started program's window is its own business here
    double result = 1.0;
    exitCode = 0.0;
    const bool waitForIt = wait != 0.0;
    // A fullscreen game leaves fullscreen before the program starts.
    if (graphicsEngine != nullptr) enterWindowedMode(*graphicsEngine);
    const ProcessId process = startProcess(splitCommandLine(command.buf), waitForIt);
    if (process == 0) {
        result = 0.0;
    } else if (waitForIt) {
        uint32_t code = 0;
        if (waitForProcess(process, code)) exitCode = static_cast<double>(code);
    }
    focusWindow(getMainWindowHandle());
    return result;
}

void runProgramAndExit(StringValue command) {
    requestShutdown();
    double ignored = 0.0;
    runExternalProgram(command, 0.0, 1.0, ignored);
    std::exit(0);
}

void shellOpen(StringValue path) {
    if (allowEscape != 0) requestShutdown();
    openWithDesktop(path.buf);
    if (allowEscape != 0) requestEndOfRun();
}

StringValue getEnvironmentText(StringValue name) {
    StringValue answer;
    if (name.length > 0) {
        const char* value = readEnvironmentVariable(name.buf);
        if (value != nullptr) stringAssignCString(answer, value);
        return answer;
    }
    for (const std::string& entry : environmentEntries()) {
        stringAppendCString(answer, entry.c_str());
        stringAppendChar(answer, '\n');
    }
    return answer;
}

void putEnvironmentVariable(StringValue name, StringValue value) {
    // The entry as one text, taken apart where the C runtime would: at its first '='.
    std::string entry(name.buf);
    entry += '=';
    entry += value.buf;
    const size_t equals = entry.find('=');
    setEnvironmentVariable(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1);
}

} // namespace tdl
