/*
 * Tests of the array header through its public calls: DIM layouts and capacities, block reuse,
 * addressing with a negative first index, exact and list DIM, REDIM overlap, copying and the fatal
 * paths. Each death test runs its failing call in a child process and matches the report followed
 * by "error: 9" for a bad index or "error: 7" for a size that cannot be had, with exit code 0. The
 * last two tests run with the end of the run under way. There a failure returns, so the arrays can
 * be checked afterwards.
 */
#include "runtime/array_value.h"
#include "runtime/string_arrays.h"

#include <gtest/gtest.h>

#include "runtime/fatal_path_testlib.h"

#include <cstdio>

using namespace tdl;

namespace {

// The header fields a DIM sets, compared as one record per case.
struct Layout {
    int32_t capacity, count, ndims, stride1, stride2, stride3;
};

template <typename T> Layout layoutOf(const ArrayValue<T>& a) {
    return {a.capacity, a.count, a.ndims, a.stride1, a.stride2, a.stride3};
}

} // namespace

// Each expected row follows from arrayLayoutFor and RoundUp8. {10} gives count 10 and capacity (10
// & ~7) + 8 = 16. {5, -2} counts the negative size as 1 (count 5), but its stride wraps to 5 * -2
// = -10. {20, 20} gives 400 + 8 = 408. {2, 3, 4, 5} gives count 120, capacity 128 and strides 2,
// 6, 24.
TEST(ArrayValue, DimLayoutTable) {
    struct Case {
        int32_t a, b, c, d;
        Layout want;
    } cases[] = {
        {0, 0, 0, 0, {8, 0, 0, 0, 0, 0}},          {-3, 0, 0, 0, {8, 0, 0, 0, 0, 0}},
        {10, 0, 0, 0, {16, 10, 1, 10, 0, 0}},      {8, 0, 0, 0, {16, 8, 1, 8, 0, 0}},
        {7, 0, 0, 0, {8, 7, 1, 7, 0, 0}},          {5, -2, 0, 0, {8, 5, 2, 5, -10, 0}},
        {3, 0, 2, 0, {8, 6, 3, 3, 0, 0}}, // absent middle size: zero stride
        {20, 20, 0, 0, {408, 400, 2, 20, 400, 0}}, {2, 3, 4, 5, {128, 120, 4, 2, 6, 24}},
        {0, 4, 0, 0, {8, 0, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        IntArray a;
        dimIntArray(a, c.a, c.b, c.c, c.d);
        const Layout got = layoutOf(a);
        EXPECT_EQ(got.capacity, c.want.capacity) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(got.count, c.want.count) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(got.ndims, c.want.ndims) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(got.stride1, c.want.stride1) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(got.stride2, c.want.stride2) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(got.stride3, c.want.stride3) << c.a << " " << c.b << " " << c.c;
        // Even a count of 0 gets a block here: RoundUp8 gives capacity 8 for it, and a first size
        // of 0 or less always replaces the block with a value-initialised one.
        ASSERT_NE(a.data, nullptr);
        for (int32_t n = 0; n < a.capacity; ++n)
            EXPECT_EQ(a.data[n], 0);
        // Only the first size is clamped to 0; later sizes are stored as given, negatives
        // included.
        EXPECT_EQ(a.dim0, c.a > 0 ? c.a : 0);
        EXPECT_EQ(a.dim1, c.b);
    }
}

TEST(ArrayValue, DimReusesALargeEnoughBlockAndZeroesCount) {
    DoubleArray a;
    dimDoubleArray(a, 10, 0, 0, 0);
    for (int32_t i = 0; i < 10; ++i)
        arrayElement(a, i) = i + 0.5;
    double* block = a.data;
    // Capacity 16 holds 4, so the block stays and only its first 4 elements are reset; index 5
    // keeps the 5.5 written before.
    dimDoubleArray(a, 4, 0, 0, 0);
    EXPECT_EQ(a.data, block);
    EXPECT_EQ(a.capacity, 16);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(arrayElement(a, i), 0.0);
    EXPECT_EQ(a.data[5], 5.5); // outside count: untouched
    dimDoubleArray(a, 0, 0, 0, 0);
    EXPECT_EQ(a.capacity, 8); // a first size of 0 always replaces the block
    for (int32_t n = 0; n < 8; ++n)
        EXPECT_EQ(a.data[n], 0.0);
}

TEST(ArrayValue, ElementAddressingAndNegativeFirstIndex) {
    IntArray a;
    // The strides are 4 and 4 * 3 = 12, so (1, 2, 1) lands at 1 + 2 * 4 + 1 * 12 = 21.
    dimIntArray(a, 4, 3, 2, 0);
    arrayElement(a, 1, 2, 1) = 77;
    EXPECT_EQ(a.data[1 + 2 * 4 + 1 * 12], 77);
    // A negative first index counts from the end of the first dimension: -1 + 4 = 3, and -4 gives
    // 0.
    arrayElement(a, -1, 0, 0) = 5;
    EXPECT_EQ(a.data[3], 5);
    EXPECT_EQ(arrayElement(a, -4), a.data[0]);

    IntArray b;
    dimIntArray(b, 20, 0, 0, 0);
    arrayElement(b, 19) = 9;
    EXPECT_EQ(arrayElement(b, -1), 9);
}

TEST(ArrayValue, DimSize) {
    IntArray a;
    dimIntArray(a, 3, 4, 5, 6);
    EXPECT_EQ(arrayDimSize(a, 0), 3);
    EXPECT_EQ(arrayDimSize(a, 1), 4);
    EXPECT_EQ(arrayDimSize(a, 2), 5);
    EXPECT_EQ(arrayDimSize(a, 3), 6);
    EXPECT_EQ(arrayDimSize(a, 4), 0);
    EXPECT_EQ(arrayDimSize(a, -1), 0);
}

TEST(ArrayValue, ExactDim) {
    IntArray a;
    // Exact keeps the capacity equal to the count, with no rounding.
    dimIntArrayExact(a, 10, 0, 0, 0);
    EXPECT_EQ(a.capacity, 10);
    EXPECT_EQ(a.count, 10);
    // A count of 0 under Exact still allocates an array of none, so data is not null.
    dimIntArrayExact(a, 0, 0, 0, 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_NE(a.data, nullptr); // a block of no elements
    EXPECT_EQ(a.count, 0);

    ArrayValue<int64_t> w;
    dimArray64Exact(w, 3, 2, 0, 0);
    EXPECT_EQ(w.capacity, 6);
    // Index (2, 1) with stride1 3 is 2 + 1 * 3 = 5, and the 8-byte element keeps a value above 32
    // bits.
    arrayElement(w, 2, 1) = int64_t{1} << 40;
    EXPECT_EQ(w.data[5], int64_t{1} << 40);
}

TEST(ArrayValue, DimFromList) {
    const int32_t ints[] = {4, 5, 6};
    IntArray a;
    dimIntArrayFromList(a, 3, ints);
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(a.capacity, 8);
    EXPECT_EQ(arrayElement(a, 2), 6);
    const double doubles[] = {1.5, -2.5};
    DoubleArray d;
    dimDoubleArrayFromList(d, 2, doubles);
    EXPECT_EQ(arrayElement(d, 0), 1.5);
    EXPECT_EQ(arrayElement(d, 1), -2.5);
    // n = 0 dimensions an array of no elements, and the fill loop writes nothing.
    dimDoubleArrayFromList(d, 0, doubles);
    EXPECT_EQ(d.count, 0);
}

TEST(ArrayValue, RedimKeepsTheOverlap) {
    // [3] to [2][4]: old 0 and 1 become (0, 0) and (1, 0).
    IntArray a;
    dimIntArray(a, 3, 0, 0, 0);
    for (int32_t i = 0; i < 3; ++i)
        arrayElement(a, i) = 10 + i;
    // The overlap is min(3, 2) = 2 rows and min(0, 4) = 0 columns, so each kept value is copied to
    // (i, 0) and the other three columns start at 0.
    redimIntArray(a, 2, 4, 0, 0);
    EXPECT_EQ(a.count, 8);
    for (int32_t i = 0; i < 2; ++i) {
        for (int32_t j = 0; j < 4; ++j)
            EXPECT_EQ(arrayElement(a, i, j), j == 0 ? 10 + i : 0);
    }

    // [2][3] to [4][3]: all six stay at their indices.
    IntArray b;
    dimIntArray(b, 2, 3, 0, 0);
    for (int32_t i = 0; i < 2; ++i) {
        for (int32_t j = 0; j < 3; ++j)
            arrayElement(b, i, j) = 1 + i + 10 * j;
    }
    redimIntArray(b, 4, 3, 0, 0);
    for (int32_t i = 0; i < 4; ++i) {
        for (int32_t j = 0; j < 3; ++j)
            EXPECT_EQ(arrayElement(b, i, j), i < 2 ? 1 + i + 10 * j : 0);
    }

    // All four dimensions carry over for numbers.
    DoubleArray c;
    dimDoubleArray(c, 2, 2, 2, 2);
    for (int32_t n = 0; n < 16; ++n)
        c.data[n] = n + 1;
    // Old (1, 1, 1, 1) sits at 1 + 2 + 4 + 8 = 15, holding 16, and (0, 1, 0, 1) sits at 2 + 8 =
    // 10, holding 11. Index 2 of the first and of the fourth dimension are new, hence 0.
    redimDoubleArray(c, 3, 2, 2, 3);
    EXPECT_EQ(arrayElement(c, 1, 1, 1, 1), 16.0);
    EXPECT_EQ(arrayElement(c, 0, 1, 0, 1), 11.0);
    EXPECT_EQ(arrayElement(c, 2, 1, 1, 1), 0.0);
    EXPECT_EQ(arrayElement(c, 1, 1, 1, 2), 0.0);

    // [2][3] to one dimension keeps the first column.
    redimIntArray(b, 3, 0, 0, 0);
    // Going to one dimension copies only index 0 of the dropped dimension; row 2 did not exist in
    // [2][3], so it reads 0.
    EXPECT_EQ(arrayElement(b, 0), 1);
    EXPECT_EQ(arrayElement(b, 1), 2);
    EXPECT_EQ(arrayElement(b, 2), 0);
}

TEST(ArrayValue, RedimToZeroKeepsTheBlock) {
    IntArray a;
    dimIntArray(a, 5, 0, 0, 0);
    for (int32_t i = 0; i < 5; ++i)
        arrayElement(a, i) = i + 1;
    int32_t* block = a.data;
    // A first size of 0 only clears the header. The block, its capacity 8 and its old values stay,
    // and the next DIM of 5 reuses the block, zeroing those 5.
    redimIntArray(a, 0, 0, 0, 0);
    EXPECT_EQ(a.dim0, 0);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.ndims, 0);
    EXPECT_EQ(a.data, block);
    EXPECT_EQ(a.capacity, 8);
    EXPECT_EQ(block[4], 5);
    dimIntArray(a, 5, 0, 0, 0);
    EXPECT_EQ(a.data, block);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(arrayElement(a, i), 0);
}

TEST(ArrayValue, CopyAndSelfCopy) {
    IntArray source;
    dimIntArray(source, 3, 2, 0, 0);
    for (int32_t n = 0; n < 6; ++n)
        source.data[n] = n * 3;
    IntArray target;
    // DIM 50 gives capacity 56, which holds the source's 6 elements, so the DIM inside the copy
    // keeps this block.
    dimIntArray(target, 50, 0, 0, 0);
    int32_t* block = target.data;
    copyIntArray(target, source);
    EXPECT_EQ(target.data, block); // large enough: reused
    EXPECT_EQ(target.dim0, 3);
    EXPECT_EQ(target.dim1, 2);
    // (2, 1) is 2 + 1 * 3 = 5, where the source held 5 * 3 = 15.
    EXPECT_EQ(arrayElement(target, 2, 1), 15);

    // Without the self check, the DIM inside the copy would zero the very elements it is about to
    // read.
    copyIntArray(source, source);
    EXPECT_EQ(source.count, 6);
    EXPECT_EQ(arrayElement(source, 1, 1), 12);

    DoubleArray d;
    dimDoubleArray(d, 2, 0, 0, 0);
    arrayElement(d, 1) = 2.5;
    copyDoubleArray(d, d);
    EXPECT_EQ(arrayElement(d, 1), 2.5);
    DoubleArray e;
    copyDoubleArray(e, d);
    EXPECT_EQ(arrayElement(e, 1), 2.5);

    IntArray empty;
    IntArray t2;
    // Copying a never-dimensioned array dimensions the target to (0, 0, 0, 0), which allocates 8
    // elements, and then copies nothing because the count is 0.
    copyIntArray(t2, empty);
    EXPECT_EQ(t2.count, 0);
    EXPECT_EQ(t2.capacity, 8);
}

TEST(ArrayValueDeathTest, BoundsReportByteForByte) {
    IntArray a;
    dimIntArray(a, 20, 20, 0, 0);
    // Each number fills a four-wide field, so 20 prints as "  20". The error line comes on
    // standard output (the end-of-run test captures error lines there), so the child joins both
    // streams before its standard error is matched.
    EXPECT_EXIT(
        {
            joinStdoutToStderr();
            arrayElement(a, 25, 3) = 1;
        },
        ::testing::ExitedWithCode(0),
        "^bounds: \\[  20\\]\\[  20\\]\naccess: \\[  25\\]\\[   3\\]\nerror: 9\n");
}

TEST(ArrayValueDeathTest, FailingAccesses) {
    struct Case {
        int32_t a, b, c, d;
        int32_t i, j, k, l;
        const char* report;
    } cases[] = {
        // -21 of 20 elements: reported as adjusted once.
        {20, 0, 0, 0, -21, 0, 0, 0, "bounds: \\[  20\\]\naccess: \\[  -1\\]\n"},
        {20, 0, 0, 0, 20, 0, 0, 0, "bounds: \\[  20\\]\naccess: \\[  20\\]\n"},
        // DIM [0]: no element at all.
        {0, 0, 0, 0, 0, 0, 0, 0, "bounds: \\[   0\\]\naccess: \\[   0\\]\n"},
        // A non-zero index on an absent dimension names no element.
        {5, 0, 0, 0, 1, 1, 0, 0, "bounds: \\[   5\\]\naccess: \\[   1\\]\n"},
        {5, 3, 0, 0, 1, 1, 2, 0, "bounds: \\[   5\\]\\[   3\\]\naccess: \\[   1\\]\\[   1\\]\n"},
        // A negative later size admits no index at all; the list stops before it.
        {5, -2, 0, 0, 1, 0, 0, 0, "bounds: \\[   5\\]\naccess: \\[   1\\]\n"},
        {2, 2, 2, 2, 0, 0, 0, -1,
         "bounds: \\[   2\\]\\[   2\\]\\[   2\\]\\[   2\\]\naccess: \\[   0\\]\\[   0\\]\\[   "
         "0\\]\\[  "
         "-1\\]\n"},
        {2, 2, 0, 0, 0, 12345, 0, 0,
         "bounds: \\[   2\\]\\[   2\\]\naccess: \\[   0\\]\\[12345\\]\n"},
    };
    // The report lists the first size, then later sizes while above 0, so {5, -2} lists only [5].
    // A -21 on 20 elements is reported once adjusted, as -21 + 20 = -1. 12345 is wider than its
    // field and prints whole.
    for (const Case& c : cases) {
        IntArray a;
        dimIntArray(a, c.a, c.b, c.c, c.d);
        EXPECT_EXIT(
            {
                joinStdoutToStderr();
                (void)arrayElement(a, c.i, c.j, c.k, c.l);
            },
            ::testing::ExitedWithCode(0), std::string("^") + c.report + "error: 9\n")
            << c.i << " " << c.j;
    }
}

TEST(ArrayValueDeathTest, NeverDimensionedArrayFails) {
    StringArray s;
    ByteArray b;
    DoubleArray d;
    // A never-dimensioned array has a null block, so every index fails, and its report lists the
    // single size 0.
    EXPECT_EXIT(
        {
            joinStdoutToStderr();
            (void)arrayElement(d, 0);
        },
        ::testing::ExitedWithCode(0), "^bounds: \\[   0\\]\naccess: \\[   0\\]\nerror: 9\n");
    EXPECT_EXIT(
        {
            joinStdoutToStderr();
            (void)arrayElement(b, 3);
        },
        ::testing::ExitedWithCode(0), "^bounds: \\[   0\\]\naccess: \\[   3\\]\nerror: 9\n");
    (void)s;
}

TEST(ArrayValueDeathTest, SizesThatDoNotFitAreOutOfMemory) {
    struct Case {
        int32_t a, b, c, d;
        bool isDouble;
    } cases[] = {
        {65536, 65537, 0, 0, false},         // count overflows
        {INT32_MAX, 0, 0, 0, false},         // the +8 rounding overflows
        {INT32_MAX - 8, 0, 0, 0, false},     // byte size overflows
        {300000000, 0, 0, 0, true},          // 8-byte elements
        {1 << 16, 1 << 8, 1 << 8, 2, false}, // four factors
        {65536, 65536, 65536, 65536, false}, // the product wraps to 0 in 64 bits
        {65536, 65536, 65536, 65536, true},
        {2, INT32_MAX, INT32_MAX, 4, false}, // wraps to 8 in 64 bits
    };
    // For {INT32_MAX - 8} the count fits and the capacity 2147483632 + 8 = 2147483640 fits, but
    // its 4-byte size does not. {300000000} doubles gives 300000008 elements of 8 bytes. {1 << 16,
    // 1 << 8, 1 << 8, 2} passes INT32_MAX at the third factor, 2^32.
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                joinStdoutToStderr();
                if (c.isDouble) {
                    DoubleArray a;
                    dimDoubleArray(a, c.a, c.b, c.c, c.d);
                } else {
                    IntArray a;
                    dimIntArray(a, c.a, c.b, c.c, c.d);
                }
            },
            ::testing::ExitedWithCode(0), "^error: 7\n")
            << c.a << " " << c.b;
    }
}

// During the end of the run requestEndOfRun returns: a failed access reports and raises as
// always, then yields a scratch element, so neither a read nor a write reaches outside.
TEST(ArrayValue, FailedAccessDuringTheEndOfTheRunTouchesNoBlock) {
    // With the end of the run under way, each failed access returns the shared scratch element
    // instead of ending the run. The two writes go there, and the read of -4 (reported as -4 + 3 =
    // -1) gets it freshly reset to 0, so the block keeps 1 to 8.
    EndOfRunUnderWay ending;
    IntArray a;
    dimIntArray(a, 3, 0, 0, 0);
    for (int32_t i = 0; i < a.capacity; ++i)
        a.data[i] = i + 1;
    testing::internal::CaptureStderr();
    arrayElement(a, 3) = 99;
    arrayElement(a, 0, 1) = 98;
    const int32_t read = arrayElement(a, -4);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read, 0);
    for (int32_t i = 0; i < a.capacity; ++i)
        EXPECT_EQ(a.data[i], i + 1);
    EXPECT_EQ(report, "bounds: [   3]\naccess: [   3]\n"
                      "bounds: [   3]\naccess: [   0]\n"
                      "bounds: [   3]\naccess: [  -1]\n");

    StringArray s;
    testing::internal::CaptureStderr();
    // The failed read that follows resets the scratch text, so the "lost" just written there is
    // gone and its length reads 0.
    arrayElement(s, 0) = "lost";
    EXPECT_EQ(arrayElement(s, 1).length, 0);
    testing::internal::GetCapturedStderr();

    // A DIM that cannot be satisfied leaves the array as it was, also when the product of
    // the sizes wraps around 64 bits to a count the block could hold.
    dimIntArray(a, 65536, 65537, 0, 0);
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(arrayElement(a, 2), 3);
    IntArray small;
    dimIntArray(small, 4, 0, 0, 0);
    testing::internal::CaptureStdout();
    // Both products pass INT32_MAX at their first check, so each DIM raises error 7 and returns
    // before touching small's block or header.
    dimIntArray(small, 65536, 65536, 65536, 65536);
    dimIntArray(small, 2, INT32_MAX, INT32_MAX, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error: 7\nerror: 7\n");
    EXPECT_EQ(small.count, 4);
    EXPECT_EQ(small.dim0, 4);
    EXPECT_EQ(small.dim1, 0);
    EXPECT_EQ(small.ndims, 1);
    EXPECT_EQ(small.capacity, 8);
    // The fresh array of INT32_MAX elements fails its capacity, so the REDIM returns before
    // anything is moved into a.
    redimIntArray(a, INT32_MAX, 0, 0, 0);
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(arrayElement(a, 2), 3);
}

// A negative later size admits no index, so a REDIM to or from such a layout copies nothing
// (rather than failing the check inside the REDIM).
TEST(ArrayValue, RedimWithANegativeLaterSizeCopiesNothing) {
    IntArray a;
    dimIntArray(a, 5, 0, 0, 0);
    arrayElement(a, 1) = 7;
    // The new layout has a negative fourth size, so the overlap is 0 rows and nothing is copied.
    // The count stays 5 because a negative size counts as 1, and ndims is 4 because d is non-zero.
    redimIntArray(a, 5, 0, 0, -1);
    EXPECT_EQ(a.count, 5);
    EXPECT_EQ(a.ndims, 4);
    // Going back copies nothing either, since the old side now has the negative size, so index 1
    // reads 0 rather than 7.
    redimIntArray(a, 5, 0, 0, 0);
    EXPECT_EQ(arrayElement(a, 1), 0);

    StringArray s;
    dimStringArray(s, 3, 0, 0, 0);
    arrayElement(s, 0) = "x";
    redimStringArray(s, 3, 2, -1, 0);
    // The string REDIM also counts the -1 as 1: 3 * 2 * 1 = 6.
    EXPECT_EQ(s.count, 6);
    redimStringArray(s, 3, 0, 0, 0);
    EXPECT_EQ(arrayElement(s, 0).length, 0);
}
