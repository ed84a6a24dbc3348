// ArrayValue: the game language's array of up to four dimensions, one header layout for
// every element type, with the inline bounds check on each element access and the
// out-of-line bounds report. Dimensioning, re-dimensioning and copying of int32 and double
// arrays live here; string and byte arrays are in runtime/string_arrays.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "runtime/string_value.h"

namespace tdl {

// Header fields in this order; all signed 32-bit apart from data. An empty array is a
// header with every field 0. The header owns its block (allocated with array new).
template <typename T> struct ArrayValue {
    T* data = nullptr;   // element block, null until dimensioned
    int32_t stride1 = 0; // step of the second index: dim0
    int32_t stride2 = 0; // step of the third index: dim0 * dim1
    int32_t stride3 = 0; // step of the fourth index: dim0 * dim1 * dim2
    int32_t dim0 = 0;    // size of the first dimension, never negative
    int32_t dim1 = 0;    // sizes of the later dimensions as given (0 = absent)
    int32_t dim2 = 0;
    int32_t dim3 = 0;
    int32_t count = 0;    // dim0 * max(1, dim1) * max(1, dim2) * max(1, dim3)
    int32_t ndims = 0;    // number of dimensions in use
    int32_t capacity = 0; // elements the block holds (at least count)

    ArrayValue() = default;
    ArrayValue(const ArrayValue&) = delete;
    ArrayValue& operator=(const ArrayValue&) = delete;
    ~ArrayValue() { delete[] data; }
};

using IntArray = ArrayValue<int32_t>;
using DoubleArray = ArrayValue<double>;
using ByteArray = ArrayValue<uint8_t>;
using StringArray = ArrayValue<StringValue>;

// Bounds reports, one per element type, all alike: "bounds: " and "access: " lines with
// each number in a "[%4d]" field, to the debugger output and then to standard error.
void reportBoundsIntArray(const IntArray& array, int32_t i, int32_t j, int32_t k, int32_t l);
void reportBoundsDoubleArray(const DoubleArray& array, int32_t i, int32_t j, int32_t k, int32_t l);
void reportBoundsStringArray(const StringArray& array, int32_t i, int32_t j, int32_t k, int32_t l);
void reportBoundsByteArray(const ByteArray& array, int32_t i, int32_t j, int32_t k, int32_t l);
// The report from the sizes alone; every element type's report prints exactly this.
void reportBoundsLayout(const int32_t dims[4], int32_t i, int32_t j, int32_t k, int32_t l);

// Raises the out-of-bounds error and ends the run (returns only while the end of the run is
// already under way).
void failArrayBounds();
// Raises the out-of-memory error of a DIM that cannot be satisfied and ends the run.
void failArrayAllocation();

// A later dimension of size 0 is absent and admits only index 0; a negative size admits
// none (the check compares every index with its size).
inline bool indexFitsDimension(int32_t index, int32_t size) {
    return size == 0 ? index == 0 : (index >= 0 && index < size);
}

template <typename T>
void reportBoundsFor(const ArrayValue<T>& array, int32_t i, int32_t j, int32_t k, int32_t l) {
    if constexpr (std::is_same_v<T, int32_t>) {
        reportBoundsIntArray(array, i, j, k, l);
    } else if constexpr (std::is_same_v<T, double>) {
        reportBoundsDoubleArray(array, i, j, k, l);
    } else if constexpr (std::is_same_v<T, StringValue>) {
        reportBoundsStringArray(array, i, j, k, l);
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        reportBoundsByteArray(array, i, j, k, l);
    } else {
        const int32_t dims[4] = {array.dim0, array.dim1, array.dim2, array.dim3};
        reportBoundsLayout(dims, i, j, k, l);
    }
}

// The failure path of the checked access: report, error 9, end of the run. When the end of
// the run is already under way the run goes on, so the access yields a scratch element
// outside every array (reset to its empty value) and never touches memory outside a block.
template <typename T>
[[gnu::noinline, gnu::cold]] T& arrayAccessFailed(const ArrayValue<T>& array, int32_t i, int32_t j,
                                                  int32_t k, int32_t l) {
    reportBoundsFor(array, i, j, k, l);
    failArrayBounds();
    static T scratch{};
    scratch = T{};
    return scratch;
}

// The checked access of every element read and write: indices the access does not name are
// 0; a negative first index counts from the end of the first dimension (once).
template <typename T>
inline T& arrayElement(ArrayValue<T>& array, int32_t i, int32_t j = 0, int32_t k = 0,
                       int32_t l = 0) {
    if (i < 0) i += array.dim0;
    if (array.data == nullptr || i < 0 || i >= array.dim0 || !indexFitsDimension(j, array.dim1) ||
        !indexFitsDimension(k, array.dim2) || !indexFitsDimension(l, array.dim3)) {
        return arrayAccessFailed(array, i, j, k, l);
    }
    return array.data[i + j * array.stride1 + k * array.stride2 + l * array.stride3];
}

template <typename T>
inline const T& arrayElement(const ArrayValue<T>& array, int32_t i, int32_t j = 0, int32_t k = 0,
                             int32_t l = 0) {
    return arrayElement(const_cast<ArrayValue<T>&>(array), i, j, k, l);
}

// dim0, dim1, dim2 or dim3 for n = 0..3, 0 for any other n.
template <typename T> int32_t arrayDimSize(const ArrayValue<T>& array, int32_t n) {
    switch (n) {
    case 0:
        return array.dim0;
    case 1:
        return array.dim1;
    case 2:
        return array.dim2;
    case 3:
        return array.dim3;
    default:
        return 0;
    }
}

// An element back to its empty value: numbers 0; a text becomes "" and keeps its buffer.
template <typename T> void resetArrayElement(T& element) {
    if constexpr (std::is_same_v<T, StringValue>) {
        stringAssign(element, StringValue());
    } else {
        element = T{};
    }
}

// True when a later size is negative: such an array admits no index at all.
template <typename T> bool hasNegativeLaterSize(const ArrayValue<T>& array) {
    return array.dim1 < 0 || array.dim2 < 0 || array.dim3 < 0;
}

// ---- Layout shared by every DIM ------------------------------------------------------------

// The header a DIM (a, b, c, d) gives, computed in 64 bits. fits is false when the element
// count does not fit in a signed 32-bit value.
struct ArrayLayout {
    int32_t dims[4];
    int32_t strides[3];
    int64_t count;
    int32_t ndims;
    bool fits;
};

ArrayLayout arrayLayoutFor(int32_t a, int32_t b, int32_t c, int32_t d);

// How a DIM sizes and fills a new block.
enum class CapacityRule {
    RoundUp8,  // numeric DIM: count rounded down to a multiple of 8, plus 8
    Exact,     // exact DIM: count elements (a block of none for count 0)
    RoundUp64, // string and byte DIM: count rounded down to a multiple of 64, plus 64; 0 for 0
};

// The capacity the rule gives for count, or -1 when it or its byte size does not fit in a
// signed 32-bit value.
int64_t arrayCapacityFor(CapacityRule rule, int64_t count, size_t elementSize);

template <typename T> void applyArrayLayout(ArrayValue<T>& array, const ArrayLayout& layout) {
    array.dim0 = layout.dims[0];
    array.dim1 = layout.dims[1];
    array.dim2 = layout.dims[2];
    array.dim3 = layout.dims[3];
    array.stride1 = layout.strides[0];
    array.stride2 = layout.strides[1];
    array.stride3 = layout.strides[2];
    array.count = static_cast<int32_t>(layout.count);
    array.ndims = layout.ndims;
}

// Sizes, strides, count and ndims become 0; the block and its capacity stay.
template <typename T> void clearArrayHeader(ArrayValue<T>& array) {
    applyArrayLayout(array, arrayLayoutFor(0, 0, 0, 0));
}

// DIM of any element type: replaces the block when it is too small or the first size is 0
// or less (old elements destroyed), otherwise keeps it and resets the first count elements
// to their empty value (texts keep their buffers). A size that does not fit, or a block that
// cannot be had, raises the out-of-memory error and leaves the array as it was (false).
template <typename T>
bool dimArrayWithRule(ArrayValue<T>& array, int32_t a, int32_t b, int32_t c, int32_t d,
                      CapacityRule rule) {
    const ArrayLayout layout = arrayLayoutFor(a, b, c, d);
    if (!layout.fits) {
        failArrayAllocation();
        return false;
    }
    if (array.capacity < layout.count || a <= 0) {
        const int64_t capacity = arrayCapacityFor(rule, layout.count, sizeof(T));
        if (capacity < 0) {
            failArrayAllocation();
            return false;
        }
        T* block = nullptr;
        if (capacity > 0 || rule == CapacityRule::Exact) {
            // Value-initialised: numbers 0, texts empty.
            block = new (std::nothrow) T[static_cast<size_t>(capacity)]();
            if (block == nullptr) {
                failArrayAllocation();
                return false;
            }
        }
        delete[] array.data;
        array.data = block;
        array.capacity = static_cast<int32_t>(capacity);
    } else {
        for (int64_t n = 0; n < layout.count; ++n)
            resetArrayElement(array.data[n]);
    }
    applyArrayLayout(array, layout);
    return true;
}

// ---- Numeric arrays ------------------------------------------------------------------------

void dimIntArray(IntArray& array, int32_t a, int32_t b, int32_t c, int32_t d);
void dimDoubleArray(DoubleArray& array, int32_t a, int32_t b, int32_t c, int32_t d);
void dimIntArrayExact(IntArray& array, int32_t a, int32_t b, int32_t c, int32_t d);

// Exact DIM for any 8-byte element type.
template <typename T>
void dimArray64Exact(ArrayValue<T>& array, int32_t a, int32_t b, int32_t c, int32_t d) {
    static_assert(sizeof(T) == 8, "dimArray64Exact holds 8-byte elements");
    dimArrayWithRule(array, a, b, c, d, CapacityRule::Exact);
}

void dimIntArrayFromList(IntArray& array, int32_t n, const int32_t* values);
void dimDoubleArrayFromList(DoubleArray& array, int32_t n, const double* values);

void redimIntArray(IntArray& array, int32_t a, int32_t b, int32_t c, int32_t d);
void redimDoubleArray(DoubleArray& array, int32_t a, int32_t b, int32_t c, int32_t d);

void copyIntArray(IntArray& target, const IntArray& source);
void copyDoubleArray(DoubleArray& target, const DoubleArray& source);

// Moves the block and header of source into target (the target's old block is freed) and
// leaves source empty.
template <typename T> void moveArrayInto(ArrayValue<T>& target, ArrayValue<T>& source) {
    if (&target == &source) return;
    delete[] target.data;
    target.data = source.data;
    target.capacity = source.capacity;
    target.stride1 = source.stride1;
    target.stride2 = source.stride2;
    target.stride3 = source.stride3;
    target.dim0 = source.dim0;
    target.dim1 = source.dim1;
    target.dim2 = source.dim2;
    target.dim3 = source.dim3;
    target.count = source.count;
    target.ndims = source.ndims;
    source.data = nullptr;
    source.capacity = 0;
    clearArrayHeader(source);
}

} // namespace tdl
