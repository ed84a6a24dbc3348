// DATA tables of the compiled game and the RESTORE and READ commands: READ takes the next
// item of the current table as an integer, a double or a text, converting between numbers
// and text where the item's kind and the target differ.
#pragma once

#include "runtime/runtime_globals.h"

#include <cstdint>

#include "runtime/string_value.h"

namespace tdl {

// One DATA value as the compiled game lays it out: a number (text null) or a text.
struct DataItem {
    double value;     // the number, for a numeric item
    const char* text; // constant C string of a text item; null for a numeric item
};

// One DATA table; owned by the compiled game, never freed. The engine moves readIndex only.
struct DataBlock {
    const DataItem* items; // first item
    int32_t count;         // number of items
    int32_t readIndex;     // the next item to read, 0 after RESTORE
};

// RESTORE: rewinds the block and makes it current; returns it.
DataBlock* restoreData(DataBlock* block);

// READ into a variable. With no current block or no item left the run ends with the
// out-of-data error; the target is left unchanged (and the read index does not move).
void readDataInt(int32_t* target);
void readDataFloat(double* target);
void readDataString(StringValue& target);

} // namespace tdl
