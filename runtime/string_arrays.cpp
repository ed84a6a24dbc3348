// String and byte arrays: DIM, REDIM, append, sort and split.
#include "runtime/string_arrays.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/end_of_run_hooks.h"
#include "runtime/numeric_helpers.h"
#include "runtime/runtime_errors.h"
#include "runtime/string_functions.h"

namespace tdl {

void dimStringArray(StringArray& array, int32_t a, int32_t b, int32_t c, int32_t d) {
    dimArrayWithRule(array, a, b, c, d, CapacityRule::RoundUp64);
}

void dimByteArray(ByteArray& array, int32_t a, int32_t b, int32_t c, int32_t d) {
    dimArrayWithRule(array, a, b, c, d, CapacityRule::RoundUp64);
}

void redimStringArray(StringArray& array, int32_t a, int32_t b, int32_t c, int32_t d) {
    if (a <= 0) {
        clearArrayHeader(array);
        return;
    }
    StringArray fresh;
    if (!dimArrayWithRule(fresh, a, b, c, d, CapacityRule::RoundUp64)) return;
    // With a negative later size on either side no element is addressable: nothing to copy.
    const int32_t o0 = hasNegativeLaterSize(array) || hasNegativeLaterSize(fresh)
                           ? 0
                           : (array.dim0 < a ? array.dim0 : a);
    const int32_t o1 = array.dim1 < b ? array.dim1 : b;
    for (int32_t i = 0; i < o0; ++i) {
        if (o1 == 0) {
            stringAssign(arrayElement(fresh, i), arrayElement(array, i));
            continue;
        }
        for (int32_t j = 0; j < o1; ++j) {
            stringAssign(arrayElement(fresh, i, j), arrayElement(array, i, j));
        }
    }
    moveArrayInto(array, fresh);
}

int32_t stringArrayDimSize(const StringArray& array, int32_t n) {
    return arrayDimSize(array, n);
}

namespace {

// Capacity of the block a push that has run out of room moves to: the DIM rule's capacity for
// the new size, or twice the old capacity when that is larger (and still a block the rule
// allows), so a long run of pushes moves each text a bounded number of times in all instead
// of once per 64 elements. -1 when no block can hold the new size.
int64_t pushCapacity(const StringArray& array, int32_t newSize) {
    const int64_t rule = arrayCapacityFor(CapacityRule::RoundUp64, newSize, sizeof(StringValue));
    const int64_t doubled =
        arrayCapacityFor(CapacityRule::Exact, int64_t{array.capacity} * 2, sizeof(StringValue));
    return doubled > rule ? doubled : rule;
}

// The REDIM of a push to newSize (dim0 + 1) of a one-dimensional array, into a block of the
// push's capacity: the texts move into the new block (buffers handed over, none copied), the
// old block goes. False, with the out-of-memory error raised, when no block can be had.
bool growForPush(StringArray& array, int32_t newSize) {
    const int64_t capacity = pushCapacity(array, newSize);
    StringValue* block =
        capacity < 0 ? nullptr : new (std::nothrow) StringValue[static_cast<size_t>(capacity)]();
    if (block == nullptr) {
        failArrayAllocation();
        return false;
    }
    // A negative later size admits no index, so such an array has no text to carry over.
    const int32_t kept = hasNegativeLaterSize(array) ? 0 : array.dim0;
    for (int32_t i = 0; i < kept; ++i)
        swapStringValues(block[i], array.data[i]);
    delete[] array.data;
    array.data = block;
    array.capacity = static_cast<int32_t>(capacity);
    applyArrayLayout(array, arrayLayoutFor(newSize, 0, 0, 0));
    return true;
}

} // namespace

void stringArrayPush(StringArray& array, const StringValue& text) {
    if (array.dim1 != 0) {
        raiseRuntimeError(ERR_APPEND_MULTI_DIM);
        requestEndOfRun();
        return; // the end of the run was already under way: nothing is pushed
    }
    const int32_t newSize = array.dim0 + 1;
    if (newSize < array.capacity) {
        // The block has room: only the first size and the count grow. The later sizes and the
        // strides stay as they were, so an array with an absent second dimension keeps its
        // third and fourth (and what accesses they admit).
        array.dim0 = newSize;
        array.count = array.count + 1;
        stringAssign(arrayElement(array, newSize - 1), text);
        return;
    }
    // Growing frees the old block, which may hold the text itself.
    const bool inBlock =
        array.data != nullptr && &text >= array.data && &text < array.data + array.capacity;
    if (inBlock) {
        const StringValue copy(text);
        if (!growForPush(array, newSize)) return;
        stringAssign(arrayElement(array, newSize - 1), copy);
        return;
    }
    if (!growForPush(array, newSize)) return; // the block could not be had
    stringAssign(arrayElement(array, newSize - 1), text);
}

// ---- Sort ----------------------------------------------------------------------------------

void swapStringValues(StringValue& a, StringValue& b) {
    char* buf = a.buf;
    const uint32_t capacity = a.capacity;
    const int32_t length = a.length;
    a.buf = b.buf;
    a.capacity = b.capacity;
    a.length = b.length;
    b.buf = buf;
    b.capacity = capacity;
    b.length = length;
}

int32_t callStringComparator(const StringValue& a, const StringValue& b, StringCompareFn compare) {
    return truncToInt32(compare(a, b));
}

namespace {

// Quicksort around the element in the last position, read there at every comparison. Each
// pass splits the range into first..hi and lo..last; the smaller part is sorted by recursion
// and the larger by the loop, so the depth stays logarithmic (sorted input would otherwise
// recurse once per element). The scans are held inside the range, which a comparator that
// gives 0 for an element and itself never needs, so that one that does not stays harmless.
template <typename Compare>
void sortRange(StringValue* base, int64_t first, int64_t last, const Compare& compare) {
    while (first < last) {
        const StringValue& pivot = base[last];
        int64_t lo = first;
        int64_t hi = last;
        while (lo <= hi) {
            while (lo < last && compare(base[lo], pivot) < 0)
                ++lo;
            while (hi > first && compare(base[hi], pivot) > 0)
                --hi;
            if (lo <= hi) {
                swapStringValues(base[lo], base[hi]);
                ++lo;
                --hi;
            }
        }
        if (hi - first < last - lo) {
            if (hi > first) sortRange(base, first, hi, compare);
            first = lo;
        } else {
            if (lo < last) sortRange(base, lo, last, compare);
            last = hi;
        }
    }
}

template <typename Compare>
void sortWith(StringValue* first, StringValue* last, const Compare& compare) {
    if (first == nullptr || last == nullptr || last <= first) return;
    sortRange(first, 0, last - first, compare);
}

int32_t compareBytes(const StringValue& a, const StringValue& b) {
    return std::strcmp(a.buf, b.buf); // unsigned byte order, up to the first zero byte
}

} // namespace

void sortStringRange(StringValue* first, StringValue* last, StringCompareFn compare) {
    if (compare == nullptr) {
        sortWith(first, last, compareBytes);
        return;
    }
    sortWith(first, last, [compare](const StringValue& a, const StringValue& b) {
        return callStringComparator(a, b, compare);
    });
}

void sortStringRange(StringValue* first, StringValue* last, StringCompareIntFn compare) {
    sortWith(first, last, compare != nullptr ? compare : compareBytes);
}

void sortStringRange(StringValue* first, StringValue* last, std::nullptr_t) {
    sortWith(first, last, compareBytes);
}

// ---- Split ---------------------------------------------------------------------------------

namespace {

StringValue& splitFieldScratch() {
    static StringValue* scratch = [] {
        static StringValue text;
        std::atexit(destroySplitScratchA);
        return &text;
    }();
    return *scratch;
}

StringValue& splitInputCopy() {
    static StringValue* scratch = [] {
        static StringValue text;
        std::atexit(destroySplitScratchB);
        return &text;
    }();
    return *scratch;
}

} // namespace

void destroySplitScratchA() {
    stringDestroy(splitFieldScratch());
}
void destroySplitScratchB() {
    stringDestroy(splitInputCopy());
}

int32_t splitString(const StringValue& text, StringArray& array, const StringValue& delimiters,
                    int32_t dropEmpty) {
    StringValue& input = splitInputCopy();
    StringValue& field = splitFieldScratch();
    // Copied first: the text may be an element of the target array.
    stringAssign(input, text);
    clearArrayHeader(array);

    bool isDelimiter[256] = {};
    for (int32_t n = 0; n < delimiters.length; ++n) {
        isDelimiter[static_cast<uint8_t>(delimiters.buf[n])] = true;
    }
    const char* start = input.buf;
    const char* end = start + std::strlen(start); // the copy ends at its first zero byte
    const auto delimiterAt = [&](const char* p) { return isDelimiter[static_cast<uint8_t>(*p)]; };
    const auto pushField = [&](const char* from, const char* to) {
        stringAssign(field, stringMid(input, static_cast<int32_t>(from - start),
                                      static_cast<int32_t>(to - from)));
        stringArrayPush(array, field);
    };

    const char* pos = start;
    while (pos < end) {
        if (dropEmpty != 0) {
            const char* skip = pos;
            while (skip < end && delimiterAt(skip))
                ++skip;
            if (skip < end) pos = skip; // only delimiters left: pos stays
        }
        const char* p = pos;
        while (p < end && !delimiterAt(p))
            ++p;
        if (p == end) {
            if (pos != end) pushField(pos, end);
            break;
        }
        if (pos != end && (p > pos || dropEmpty == 0)) pushField(pos, p);
        pos = p + 1;
    }
    return array.dim0;
}

} // namespace tdl
