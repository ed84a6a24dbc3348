// Listing the current folder into a string array: the wildcard match of file names, the
// case-insensitive order of the listing, and the listing itself (folders first, then the
// files the pattern matches, each group sorted). Main thread only.
#pragma once

#include "runtime/array_value.h"
#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// 1 when the whole text matches the whole pattern: "*.*" matches everything, also names
// without a dot; "*" matches any run of characters, the empty one included; "?" exactly one
// character that is not '.'; any other character itself, A-Z and a-z alike. Null reads as "".
int32_t matchWildcard(const char* pattern, const char* text);

// The order of the two texts with A-Z read as a-z, compared as unsigned bytes up to the
// first zero byte: negative, 0 or positive (the difference of the first differing bytes).
int32_t compareNoCase(const StringValue& a, const StringValue& b);

// Sorts count names into ascending compareNoCase order with the result sortStringRange
// (runtime/string_arrays.h) gives. That quicksort takes time in the square of the count on
// names that come already ordered or reversed, as some file systems list a folder; when no
// two names compare equal the order is the one sorted order and an n log n sort finds it.
// Names equal but for case are left where that quicksort puts them, which depends on where
// they started, so a list holding such names is sorted by it.
void sortNamesNoCase(StringValue* names, uint32_t count);

// Lists the current folder into out: every folder (".", ".." included), then every file whose
// bare name matchWildcard accepts for pattern, each group in compareNoCase order. Returns the
// number of files + 65536 * the number of folders (in 32-bit arithmetic). A folder that
// cannot be listed, on the first try and on one retry, gives an empty array and 0. Records
// no error.
int32_t getFileList(const char* pattern, StringArray& out);

} // namespace tdl
