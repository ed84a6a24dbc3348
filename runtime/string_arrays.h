// String and byte arrays on the ArrayValue header: their DIM (capacities in steps of 64),
// REDIM of string arrays, appending to a one-dimensional string array, sorting a range of
// texts (quicksort around the last element), and the split command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/array_value.h"
#include "runtime/string_value.h"

namespace tdl {

// Comparators of the sort: a negative, zero or positive number, truncated toward zero. The
// game's comparators give doubles; the engine's own (the listing's case-insensitive order)
// give integers.
using StringCompareFn = double (*)(const StringValue& a, const StringValue& b);
using StringCompareIntFn = int32_t (*)(const StringValue& a, const StringValue& b);

// DIM of a string array: a new block (capacity 0 means no block) when the old one is too
// small or the first size is 0 or less, otherwise the first count texts become "" and keep
// their buffers.
void dimStringArray(StringArray& array, int32_t a, int32_t b, int32_t c, int32_t d);
// DIM of a byte array by the same capacity rule; the first count bytes are 0.
void dimByteArray(ByteArray& array, int32_t a, int32_t b, int32_t c, int32_t d);
// REDIM of a string array, keeping the texts that fit in the first two dimensions.
void redimStringArray(StringArray& array, int32_t a, int32_t b, int32_t c, int32_t d);
// dim0..dim3 for n = 0..3, 0 for any other n.
int32_t stringArrayDimSize(const StringArray& array, int32_t n);

// Appends text as the new last element of a string array without a second dimension; an
// array with one raises the append error and ends the run. The text may be an element of the
// array itself and is stored through the checked access. While dim0 + 1 is below the
// capacity only dim0 and count grow by one (the later sizes and the strides stay, so a third
// or fourth dimension still admits its indices). Otherwise the array becomes one-dimensional
// of dim0 + 1 and the texts move (without copying) to a block of the DIM rule's capacity for
// dim0 + 1 or of twice the old capacity, whichever is larger, so n pushes cost time in
// proportion to n; DIM and REDIM keep the rule's capacity.
void stringArrayPush(StringArray& array, const StringValue& text);

// Exchanges the buffer, capacity and length of two texts (no text is copied).
void swapStringValues(StringValue& a, StringValue& b);
// The comparator's result truncated toward zero.
int32_t callStringComparator(const StringValue& a, const StringValue& b, StringCompareFn compare);

// Sorts first..last (both included; elements of one block) into ascending order by the
// comparator, or by strcmp of the texts when it is null.
void sortStringRange(StringValue* first, StringValue* last, StringCompareFn compare);
void sortStringRange(StringValue* first, StringValue* last, StringCompareIntFn compare);
void sortStringRange(StringValue* first, StringValue* last, std::nullptr_t noCompare);

// Cuts text at the characters of delimiters into the fields of a one-dimensional string
// array and returns their number. With dropEmpty no field is empty; without it empty fields
// are kept, but no field follows the last delimiter. The text may be an element of array.
int32_t splitString(const StringValue& text, StringArray& array, const StringValue& delimiters,
                    int32_t dropEmpty);

// Exit-time destructors of the split command's two static texts (the field being built and
// the copy of the text being split), registered on first use.
void destroySplitScratchA();
void destroySplitScratchB();

} // namespace tdl
