// Array value: layout and capacity rules, the bounds report and the fatal paths, and DIM,
// REDIM, list initialisation and assignment of int32 and double arrays.
#include "runtime/array_value.h"

#include "runtime/end_of_run_hooks.h"
#include "runtime/math_commands.h"
#include "runtime/runtime_errors.h"
#include "runtime/string_value.h"

namespace tdl {

// ---- Bounds report -------------------------------------------------------------------------

namespace {

void appendBracketField(StringValue& text, int32_t n) {
    stringAppendCString(text, "[");
    StringValue field = formatIntWidth(4, 0, n);
    stringAppend(text, field);
    stringAppendCString(text, "]");
}

} // namespace

void reportBoundsLayout(const int32_t dims[4], int32_t i, int32_t j, int32_t k, int32_t l) {
    const int32_t access[4] = {i, j, k, l};
    // The first size is always listed; later ones while they are above 0.
    int listed = 1;
    while (listed < 4 && dims[listed] > 0)
        ++listed;

    StringValue bounds;
    StringValue accessText;
    stringFromCString(bounds, "bounds: ");
    stringFromCString(accessText, "access: ");
    for (int n = 0; n < listed; ++n) {
        appendBracketField(bounds, dims[n]);
        appendBracketField(accessText, access[n]);
    }
    stringAppendCString(bounds, "\n");
    stringAppendCString(accessText, "\n");

    debugOutput(bounds);
    debugOutput(accessText);
    printToStderr(bounds);
    printToStderr(accessText);
}

namespace {

template <typename T>
void reportBoundsOf(const ArrayValue<T>& array, int32_t i, int32_t j, int32_t k, int32_t l) {
    const int32_t dims[4] = {array.dim0, array.dim1, array.dim2, array.dim3};
    reportBoundsLayout(dims, i, j, k, l);
}

} // namespace

void reportBoundsIntArray(const IntArray& array, int32_t i, int32_t j, int32_t k, int32_t l) {
    reportBoundsOf(array, i, j, k, l);
}

void reportBoundsDoubleArray(const DoubleArray& array, int32_t i, int32_t j, int32_t k, int32_t l) {
    reportBoundsOf(array, i, j, k, l);
}

void reportBoundsStringArray(const StringArray& array, int32_t i, int32_t j, int32_t k, int32_t l) {
    reportBoundsOf(array, i, j, k, l);
}

void reportBoundsByteArray(const ByteArray& array, int32_t i, int32_t j, int32_t k, int32_t l) {
    reportBoundsOf(array, i, j, k, l);
}

void failArrayBounds() {
    raiseRuntimeError(ERR_OUT_OF_BOUNDS);
    requestEndOfRun();
}

void failArrayAllocation() {
    raiseRuntimeError(ERR_OUT_OF_MEMORY);
    requestEndOfRun();
}

// ---- Layout and capacity -------------------------------------------------------------------

ArrayLayout arrayLayoutFor(int32_t a, int32_t b, int32_t c, int32_t d) {
    ArrayLayout layout{};
    const int64_t size0 = a > 0 ? a : 0;
    // Each factor is checked as it is taken: four 32-bit sizes can wrap even a 64-bit
    // product (65536 to the fourth is 2^64), and a wrapped count would keep a small block.
    int64_t count = size0;
    layout.fits = true;
    const int32_t later[3] = {b, c, d};
    for (const int32_t size : later) {
        count *= size > 1 ? size : 1;
        if (count > INT32_MAX) {
            layout.fits = false;
            break;
        }
    }
    layout.count = count;
    layout.dims[0] = static_cast<int32_t>(size0);
    layout.dims[1] = b;
    layout.dims[2] = c;
    layout.dims[3] = d;
    // Products of the stored sizes (an absent middle size gives a zero stride). With a
    // negative size no index passes the check, so a stride that wraps is never used.
    // Unsigned, so a product of negative or huge sizes wraps instead of overflowing.
    const uint64_t s2 = static_cast<uint64_t>(size0) * static_cast<uint64_t>(int64_t{b});
    const uint64_t s3 = s2 * static_cast<uint64_t>(int64_t{c});
    layout.strides[0] = static_cast<int32_t>(size0);
    layout.strides[1] = static_cast<int32_t>(s2);
    layout.strides[2] = static_cast<int32_t>(s3);
    layout.ndims = d != 0 ? 4 : c != 0 ? 3 : b != 0 ? 2 : size0 > 0 ? 1 : 0;
    return layout;
}

int64_t arrayCapacityFor(CapacityRule rule, int64_t count, size_t elementSize) {
    int64_t capacity = count;
    switch (rule) {
    case CapacityRule::RoundUp8:
        capacity = (count & ~int64_t{7}) + 8;
        break;
    case CapacityRule::Exact:
        break;
    case CapacityRule::RoundUp64:
        capacity = count > 0 ? (count & ~int64_t{63}) + 64 : 0;
        break;
    }
    if (capacity > INT32_MAX || capacity * static_cast<int64_t>(elementSize) > INT32_MAX) {
        return -1;
    }
    return capacity;
}

// ---- Numeric DIM, REDIM and assignment -----------------------------------------------------

void dimIntArray(IntArray& array, int32_t a, int32_t b, int32_t c, int32_t d) {
    dimArrayWithRule(array, a, b, c, d, CapacityRule::RoundUp8);
}

void dimDoubleArray(DoubleArray& array, int32_t a, int32_t b, int32_t c, int32_t d) {
    dimArrayWithRule(array, a, b, c, d, CapacityRule::RoundUp8);
}

void dimIntArrayExact(IntArray& array, int32_t a, int32_t b, int32_t c, int32_t d) {
    dimArrayWithRule(array, a, b, c, d, CapacityRule::Exact);
}

namespace {

template <typename T> void dimFromList(ArrayValue<T>& array, int32_t n, const T* values) {
    if (!dimArrayWithRule(array, n, 0, 0, 0, CapacityRule::RoundUp8)) return;
    for (int32_t i = 0; i < n; ++i)
        arrayElement(array, i) = values[i];
}

// REDIM keeping the overlap of all four dimensions; a dimension absent on either side keeps
// only its index 0.
template <typename T>
void redimNumeric(ArrayValue<T>& array, int32_t a, int32_t b, int32_t c, int32_t d) {
    if (a <= 0) {
        clearArrayHeader(array);
        return;
    }
    ArrayValue<T> fresh;
    if (!dimArrayWithRule(fresh, a, b, c, d, CapacityRule::RoundUp8)) return;
    // With a negative later size on either side no element is addressable: nothing to copy.
    const int32_t o0 = hasNegativeLaterSize(array) || hasNegativeLaterSize(fresh)
                           ? 0
                           : (array.dim0 < a ? array.dim0 : a);
    const int32_t o1 = array.dim1 < b ? array.dim1 : b;
    const int32_t o2 = array.dim2 < c ? array.dim2 : c;
    const int32_t o3 = array.dim3 < d ? array.dim3 : d;
    for (int32_t i = 0; i < o0; ++i) {
        if (o1 == 0) {
            arrayElement(fresh, i) = arrayElement(array, i);
            continue;
        }
        for (int32_t j = 0; j < o1; ++j) {
            if (o2 == 0) {
                arrayElement(fresh, i, j) = arrayElement(array, i, j);
                continue;
            }
            for (int32_t k = 0; k < o2; ++k) {
                if (o3 == 0) {
                    arrayElement(fresh, i, j, k) = arrayElement(array, i, j, k);
                    continue;
                }
                for (int32_t l = 0; l < o3; ++l) {
                    arrayElement(fresh, i, j, k, l) = arrayElement(array, i, j, k, l);
                }
            }
        }
    }
    moveArrayInto(array, fresh);
}

template <typename T> void copyNumeric(ArrayValue<T>& target, const ArrayValue<T>& source) {
    // Assigning an array to itself keeps it: the DIM below would zero the source.
    if (&target == &source) return;
    if (!dimArrayWithRule(target, source.dim0, source.dim1, source.dim2, source.dim3,
                          CapacityRule::RoundUp8)) {
        return;
    }
    const int64_t count = arrayLayoutFor(target.dim0, target.dim1, target.dim2, target.dim3).count;
    if (count <= 0 || source.data == nullptr || source.count < count) return;
    for (int64_t n = 0; n < count; ++n)
        target.data[n] = source.data[n];
}

} // namespace

void dimIntArrayFromList(IntArray& array, int32_t n, const int32_t* values) {
    dimFromList(array, n, values);
}

void dimDoubleArrayFromList(DoubleArray& array, int32_t n, const double* values) {
    dimFromList(array, n, values);
}

void redimIntArray(IntArray& array, int32_t a, int32_t b, int32_t c, int32_t d) {
    redimNumeric(array, a, b, c, d);
}

void redimDoubleArray(DoubleArray& array, int32_t a, int32_t b, int32_t c, int32_t d) {
    redimNumeric(array, a, b, c, d);
}

void copyIntArray(IntArray& target, const IntArray& source) {
    copyNumeric(target, source);
}

void copyDoubleArray(DoubleArray& target, const DoubleArray& source) {
    copyNumeric(target, source);
}

} // namespace tdl
