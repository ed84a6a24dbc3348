// Runtime errors and diagnostic text: the error codes and their texts, the process-wide
// error state, raising and clearing, the assertion and END commands, and the debugger,
// standard output, standard error and standard input text channels.
#pragma once

#include "runtime/runtime_globals.h"
#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// Error codes. A fatal failure is raiseRuntimeError (code) followed by requestEndOfRun,
// which ends the run through frame's endApplication (runtime/end_of_run_hooks.h).
constexpr int32_t ERR_NONE = 0;             // "success"; raising it records nothing
constexpr int32_t ERR_NO_SUCH_FILE = 3;     // a file or resource cannot be found or used
constexpr int32_t ERR_OUT_OF_MEMORY = 7;    // no memory, or a number out of its range
constexpr int32_t ERR_APPEND_MULTI_DIM = 8; // append to a string array with a 2nd dimension
constexpr int32_t ERR_OUT_OF_BOUNDS = 9;    // an array index out of bounds
constexpr int32_t ERR_OUT_OF_DATA = 20;     // READ past the DATA
constexpr int32_t ERR_ASSERTION = 21;       // an assertion failed

// Records a non-zero code with the current source line and prints "error: " + the code in
// lower-case hexadecimal (a negative code as its 32-bit two's complement) + "\n" on
// standard output in one piece, flushed. Code 0 does nothing. Returns the code; never ends
// the run itself.
int32_t raiseRuntimeError(int32_t code);

// lastErrorCode := 0.
void clearLastError();

// "%.4d %s" of lastErrorCode and its text: "0000 success", "0003 no such file",
// "-0005 unknown error", ...
StringValue lastErrorText();

// The assertion command: a non-zero value does nothing; 0 sends
// "Assertion: Value = 0\n" to an attached debugger, raises ERR_ASSERTION and ends the run.
void assertTrue(int32_t value);

// END: stops the loop SUB, raises ERR_NONE (so the last error stays for the end report) and
// ends the run.
void endCommand();

// Sends "TX" + the text to the debugger output while a debugger is attached; no line end
// is added.
void debugOutput(StringValue text);

// Write the text unchanged (every byte of its length, no line end added), then flush.
void printToStdout(StringValue text);
void printToStderr(StringValue text);

// One line of standard input without its line end ("\n" or "\r\n"). At most 4094
// characters are taken; the rest of a longer line comes with the next call. Empty at the
// end of input or when nothing can be read.
StringValue readStdinLine();

} // namespace tdl
