// Runtime errors and the four text channels of the runtime. The standard streams are the C
// library's; the debugger output is the platform's.
#include "runtime/runtime_errors.h"

#include "runtime/end_of_run_hooks.h"
#include "platform/debug_output.h"
#include "runtime/sub_calls.h"

#include <cstdio>
#include <cstring>

namespace tdl {

int32_t lastErrorCode = 0;
int32_t errorSourceLine = 0;
int32_t currentSourceLine = 0;

namespace {

const char* errorCodeText(int32_t code) {
    switch (code) {
    case ERR_NONE:
        return "success";
    case ERR_NO_SUCH_FILE:
        return "no such file";
    case ERR_OUT_OF_MEMORY:
        return "out of memory";
    case ERR_OUT_OF_BOUNDS:
        return "out of bounds";
    case ERR_OUT_OF_DATA:
        return "out of data";
    default:
        return "unknown error"; // 8 and 21 have no text of their own
    }
}

// Size of the C runtime line buffer of readStdinLine: 4094 characters, "\n" and the zero.
constexpr int STDIN_LINE_BUFFER = 4095;

} // namespace

int32_t raiseRuntimeError(int32_t code) {
    if (code == 0) return 0;
    lastErrorCode = code;
    errorSourceLine = currentSourceLine;
    char line[32];
    int n = std::snprintf(line, sizeof line, "error: %x\n", static_cast<uint32_t>(code));
    std::fwrite(line, 1, static_cast<size_t>(n), stdout);
    std::fflush(stdout);
    return code;
}

void clearLastError() {
    lastErrorCode = 0;
}

StringValue lastErrorText() {
    char text[64];
    std::snprintf(text, sizeof text, "%.4d %s", lastErrorCode, errorCodeText(lastErrorCode));
    return StringValue(text);
}

void assertTrue(int32_t value) {
    if (value != 0) return;
    debugOutput(StringValue("Assertion: Value = 0\n"));
    raiseRuntimeError(ERR_ASSERTION);
    requestEndOfRun();
}

void endCommand() {
    runLoopSub(StringValue());
    raiseRuntimeError(ERR_NONE);
    requestEndOfRun();
}

void debugOutput(StringValue text) {
    if (!debuggerAttached()) return;
    StringValue line = cStringPlusString("TX", text);
    writeDebugOutput(line.buf);
}

void printToStdout(StringValue text) {
    std::fwrite(text.buf, 1, static_cast<size_t>(text.length), stdout);
    std::fflush(stdout);
}

void printToStderr(StringValue text) {
    std::fwrite(text.buf, 1, static_cast<size_t>(text.length), stderr);
    std::fflush(stderr);
}

StringValue readStdinLine() {
    char line[STDIN_LINE_BUFFER];
    if (std::fgets(line, sizeof line, stdin) == nullptr) return StringValue();
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
        line[--length] = 0;
        // Standard input is binary on Linux: a line from a Windows text file keeps its CR.
        if (length > 0 && line[length - 1] == '\r') line[--length] = 0;
    }
    return StringValue(line);
}

} // namespace tdl
