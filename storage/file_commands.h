// The game's file-system commands: existence tests, deleting, making and changing folders,
// the current folder, copying a file (archive entries and memory-file names included), and a
// file's size and last-write time. Main thread only.
#pragma once

#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// 1 for every memory-file name, live block or not; otherwise 1 when name exists and is not
// a folder. Records no error.
int32_t fileExists(const char* name);

// 1 when path exists and is a folder. Records no error.
int32_t directoryExists(const char* path);

// Removes a folder (only when empty) or a file; a link is removed itself, never what it
// points to. Non-zero on success. Records no error.
int32_t deleteFileOrDirectory(const char* path);

// Creates one folder (its parent must exist); 1 or 0. Records no error.
int32_t makeDirectory(const char* path);

// Turns every '\' of text into '/' in place; returns its length. Null gives 0.
int32_t convertBackslashesToSlashes(char* text);

// The current folder with '/' separators and a trailing '/'; empty when it cannot be read.
StringValue currentDirectoryPath();

// Clears lastErrorCode, turns every '/' of path into '\' (the caller's text keeps the
// change) and makes it the current folder: 1, or error 3 and 0.
int32_t changeDirectory(StringValue& path);

// Clears lastErrorCode and copies source, looked up through the media archive slot, to
// destination, which is replaced. A source that is neither a file nor an archive entry does
// nothing and raises nothing; a source or destination that cannot be opened raises error 3;
// a failed block read or write removes the destination and raises nothing.
void copyFileCommand(const StringValue& source, const char* destination);

// Clears lastErrorCode; the byte size of a file or of a memory-file name's stated size. An
// empty name or one that cannot be opened raises error 3 and gives 0.
int64_t fileSizeCommand(const char* name);

// Clears lastErrorCode; the file's last-write time in local time as "YYYY-MM-DD hh:mm:ss".
// A memory-file name, a file that cannot be opened, and a time the 32-bit seconds since
// 1970 cannot hold (before 1970-01-01 00:00:01 UTC or after 2106) give an empty text and
// raise error 3.
StringValue getFileTimeText(const char* name);

} // namespace tdl
