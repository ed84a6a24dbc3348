// The diagnostic log "ErrorLog.txt" in the temporary folder: where it lives and how one
// text is appended to it.
#pragma once

#include <string>

namespace tdl {

constexpr char ERROR_LOG_FILE_NAME[] = "ErrorLog.txt";
// Opens tried, one right after another, before an append gives up.
constexpr int ERROR_LOG_OPEN_ATTEMPTS = 5;

// The log's path, computed afresh: the temporary folder with '\' turned into '/' and a '/'
// added when missing, then "ErrorLog.txt". Empty when the temporary folder is unknown.
std::string errorLogPath();

// Appends the text's bytes unchanged (no line end added; null appends "NULL") to the log.
// Each attempt opens the log for appending without sharing and without following a link;
// the write is made once, on the first open that succeeds. Nothing is written when the
// temporary folder is a memory-file name or every attempt fails. Never reports failure and
// never touches the runtime error code.
void appendErrorLog(const char* text);

} // namespace tdl
