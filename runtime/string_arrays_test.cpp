#include "runtime/string_arrays.h"

#include <gtest/gtest.h>

#include "runtime/fatal_path_testlib.h"
#include "testing/text_values.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <random>
#include <string>
#include <vector>

using namespace tdl;

namespace {

using tdl::testing::text;

std::vector<std::string> texts(StringArray& a) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < a.dim0; ++i)
        out.push_back(text(arrayElement(a, i)));
    return out;
}

int32_t compareNoCaseForTest(const StringValue& a, const StringValue& b) {
    return strcasecmp(a.buf, b.buf);
}

double compareReversed(const StringValue& a, const StringValue& b) {
    // Truncated toward zero: first bytes one apart compare equal.
    return 0.75 * (static_cast<uint8_t>(b.buf[0]) - static_cast<uint8_t>(a.buf[0]));
}

} // namespace

TEST(StringArrays, DimCapacities) {
    struct Case {
        int32_t a, b, capacity, count;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 64, 1}, {63, 0, 64, 63}, {64, 0, 128, 64}, {10, 7, 128, 70}};
    for (const Case& c : cases) {
        StringArray s;
        dimStringArray(s, c.a, c.b, 0, 0);
        EXPECT_EQ(s.capacity, c.capacity) << c.a;
        EXPECT_EQ(s.count, c.count) << c.a;
        EXPECT_EQ(s.data == nullptr, c.capacity == 0) << c.a;
        ByteArray b;
        dimByteArray(b, c.a, c.b, 0, 0);
        EXPECT_EQ(b.capacity, c.capacity) << c.a;
        EXPECT_EQ(b.data == nullptr, c.capacity == 0) << c.a;
        for (int32_t n = 0; n < b.capacity; ++n)
            EXPECT_EQ(b.data[n], 0);
    }
}

TEST(StringArrays, DimWithinCapacityEmptiesCountTextsAndKeepsBuffers) {
    StringArray s;
    dimStringArray(s, 10, 0, 0, 0);
    for (int32_t i = 0; i < 10; ++i)
        arrayElement(s, i) = "text";
    StringValue* block = s.data;
    const char* buffer0 = s.data[0].buf;
    dimStringArray(s, 5, 0, 0, 0);
    EXPECT_EQ(s.data, block);
    EXPECT_EQ(s.data[0].buf, buffer0);
    EXPECT_EQ(s.data[0].length, 0);
    EXPECT_EQ(s.data[0].buf[0], 0);
    EXPECT_EQ(text(s.data[7]), "text"); // beyond count: kept, but outside the bounds
    dimStringArray(s, 0, 0, 0, 0);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.capacity, 0);

    ByteArray b;
    dimByteArray(b, 10, 0, 0, 0);
    arrayElement(b, 9) = 200;
    dimByteArray(b, 20, 0, 0, 0);
    EXPECT_EQ(arrayElement(b, 9), 0);
}

TEST(StringArrays, RedimKeepsTheFirstTwoDimensions) {
    StringArray s;
    dimStringArray(s, 2, 2, 2, 0);
    for (int32_t i = 0; i < 2; ++i) {
        for (int32_t j = 0; j < 2; ++j) {
            for (int32_t k = 0; k < 2; ++k) {
                arrayElement(s, i, j, k) =
                    StringValue(std::to_string(i * 100 + j * 10 + k).c_str());
            }
        }
    }
    redimStringArray(s, 2, 2, 2, 0);
    for (int32_t i = 0; i < 2; ++i) {
        for (int32_t j = 0; j < 2; ++j) {
            EXPECT_EQ(text(arrayElement(s, i, j, 0)), std::to_string(i * 100 + j * 10));
            EXPECT_EQ(text(arrayElement(s, i, j, 1)), "");
        }
    }
    // One dimension to two: the old elements become the first column.
    StringArray t;
    dimStringArray(t, 3, 0, 0, 0);
    arrayElement(t, 0) = "a";
    arrayElement(t, 2) = "c";
    redimStringArray(t, 4, 2, 0, 0);
    EXPECT_EQ(text(arrayElement(t, 0, 0)), "a");
    EXPECT_EQ(text(arrayElement(t, 2, 0)), "c");
    EXPECT_EQ(text(arrayElement(t, 2, 1)), "");
    // A first size of 0 keeps block and texts.
    StringValue* block = t.data;
    redimStringArray(t, 0, 0, 0, 0);
    EXPECT_EQ(t.data, block);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(text(block[0]), "a");
    EXPECT_EQ(stringArrayDimSize(t, 0), 0);
    EXPECT_EQ(stringArrayDimSize(s, 2), 2);
    EXPECT_EQ(stringArrayDimSize(s, 7), 0);
}

TEST(StringArrays, PushGrowsInStepsOf64) {
    StringArray s;
    stringArrayPush(s, StringValue("x0"));
    EXPECT_EQ(s.dim0, 1);
    EXPECT_EQ(s.capacity, 64);
    for (int32_t n = 1; n < 63; ++n) {
        stringArrayPush(s, StringValue(("x" + std::to_string(n)).c_str()));
        ASSERT_EQ(s.capacity, 64) << n;
    }
    EXPECT_EQ(s.dim0, 63);
    stringArrayPush(s, StringValue("x63")); // dim0 63 -> 64: the strict test moves on
    EXPECT_EQ(s.capacity, 128);
    EXPECT_EQ(s.dim0, 64);
    EXPECT_EQ(s.count, 64);
    EXPECT_EQ(s.ndims, 1);
    EXPECT_EQ(s.stride1, 64);
    for (int32_t n = 0; n < 64; ++n)
        EXPECT_EQ(text(arrayElement(s, n)), "x" + std::to_string(n));
}

// Past the first block, a push that runs out of room doubles the capacity: n pushes move the
// texts about log2(n) times, each text keeps its own buffer (moved, not copied), and the
// elements are the texts pushed.
TEST(StringArrays, PushGrowsGeometrically) {
    StringArray s;
    int32_t moves = 0;
    int32_t capacity = 0;
    const char* firstBuffer = nullptr;
    for (int32_t n = 0; n < 100000; ++n) {
        stringArrayPush(s, StringValue(("t" + std::to_string(n)).c_str()));
        if (n == 0) firstBuffer = arrayElement(s, 0).buf;
        if (s.capacity != capacity) {
            ++moves;
            EXPECT_EQ(s.capacity, capacity == 0 ? 64 : 2 * capacity) << n;
            capacity = s.capacity;
        }
    }
    EXPECT_EQ(moves, 12); // 64, 128, ..., 131072
    EXPECT_EQ(s.dim0, 100000);
    EXPECT_EQ(s.count, 100000);
    EXPECT_EQ(s.ndims, 1);
    // Set by the last move (to 65536 elements); the pushes with room after it keep it.
    EXPECT_EQ(s.stride1, 65536);
    EXPECT_EQ(arrayElement(s, 0).buf, firstBuffer);
    for (int32_t n = 0; n < 100000; ++n)
        ASSERT_EQ(text(arrayElement(s, n)), "t" + std::to_string(n));
    // DIM and REDIM keep the rule's capacity.
    redimStringArray(s, 200, 0, 0, 0);
    EXPECT_EQ(s.capacity, 256);
    EXPECT_EQ(text(arrayElement(s, 199)), "t199");
    dimStringArray(s, 300, 0, 0, 0);
    EXPECT_EQ(s.capacity, 320);
}

// A push into a block with room grows dim0 and count by one and leaves every other header
// field as the DIM (or REDIM) before it set it, so an absent second dimension keeps the third
// and fourth sizes, and the accesses they admit, after the push. A push that runs out of room
// makes the array one-dimensional.
TEST(StringArrays, PushWithRoomGrowsOnlyTheFirstSizeAndTheCount) {
    struct Case {
        const char* name;
        int32_t a, b, c, d;
        bool emptied;    // REDIM [0] after the DIM: header 0, block kept
        int32_t i, k, l; // an access (i, 0, k, l) that must reach the element data[i]
    } cases[] = {
        {"[2][0][3]", 2, 0, 3, 0, false, 1, 2, 0},    {"[2][0][0][4]", 2, 0, 0, 4, false, 2, 0, 3},
        {"[2][0][3][4]", 2, 0, 3, 4, false, 0, 2, 3}, {"[5]", 5, 0, 0, 0, false, 5, 0, 0},
        {"[20][0][3]", 20, 0, 3, 0, false, 20, 1, 0}, {"[3] emptied", 3, 0, 0, 0, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        StringArray s;
        dimStringArray(s, c.a, c.b, c.c, c.d);
        if (c.emptied) redimStringArray(s, 0, 0, 0, 0);
        const int32_t dims[4] = {s.dim0, s.dim1, s.dim2, s.dim3};
        const int32_t strides[3] = {s.stride1, s.stride2, s.stride3};
        const int32_t count = s.count, ndims = s.ndims, capacity = s.capacity;
        StringValue* block = s.data;
        stringArrayPush(s, StringValue("pushed"));
        EXPECT_EQ(s.dim0, dims[0] + 1) << c.name;
        EXPECT_EQ(s.count, count + 1) << c.name;
        EXPECT_EQ(s.dim1, dims[1]) << c.name;
        EXPECT_EQ(s.dim2, dims[2]) << c.name;
        EXPECT_EQ(s.dim3, dims[3]) << c.name;
        EXPECT_EQ(s.stride1, strides[0]) << c.name;
        EXPECT_EQ(s.stride2, strides[1]) << c.name;
        EXPECT_EQ(s.stride3, strides[2]) << c.name;
        EXPECT_EQ(s.ndims, ndims) << c.name;
        EXPECT_EQ(s.capacity, capacity) << c.name;
        EXPECT_EQ(s.data, block) << c.name;
        EXPECT_EQ(text(s.data[dims[0]]), "pushed") << c.name;
        // Reached through the check, not its failure path (which would end the run).
        EXPECT_EQ(&arrayElement(s, c.i, 0, c.k, c.l), &s.data[c.i]) << c.name;
        EXPECT_EQ(text(arrayElement(s, -1)), "pushed") << c.name;
    }
}

// Without room the push re-dimensions to one dimension of dim0 + 1, keeping the texts; the
// third size is gone then, and so are its indices.
TEST(StringArraysDeathTest, PushWithoutRoomMakesTheArrayOneDimensional) {
    StringArray s;
    dimStringArray(s, 21, 0, 3, 0); // 63 elements: capacity 64
    for (int32_t i = 0; i < 21; ++i)
        arrayElement(s, i) = StringValue(std::to_string(i).c_str());
    for (int32_t n = 21; n < 63; ++n)
        stringArrayPush(s, StringValue(std::to_string(n).c_str()));
    ASSERT_EQ(s.capacity, 64);
    EXPECT_EQ(s.dim2, 3);
    EXPECT_EQ(s.count, 105);               // 63 from the DIM, then one per push
    stringArrayPush(s, StringValue("63")); // 64 is not below the capacity
    EXPECT_EQ(s.capacity, 128);
    EXPECT_EQ(s.dim0, 64);
    EXPECT_EQ(s.dim2, 0);
    EXPECT_EQ(s.count, 64);
    EXPECT_EQ(s.ndims, 1);
    EXPECT_EQ(s.stride1, 64);
    for (int32_t n = 0; n < 64; ++n)
        EXPECT_EQ(text(arrayElement(s, n)), std::to_string(n));
    EXPECT_EXIT(
        {
            joinStdoutToStderr();
            (void)arrayElement(s, 1, 0, 2);
        },
        ::testing::ExitedWithCode(0), "^bounds: \\[  64\\]\naccess: \\[   1\\]\nerror: 9\n");
}

// The pushed text is stored through the checked access: a negative later size admits no
// index, so a push that keeps it fails there with the bounds report and error 9.
TEST(StringArraysDeathTest, PushKeepingANegativeLaterSizeFailsItsAccess) {
    StringArray s;
    dimStringArray(s, 2, 0, -1, 0);
    EXPECT_EXIT(
        {
            joinStdoutToStderr();
            stringArrayPush(s, StringValue("x"));
        },
        ::testing::ExitedWithCode(0), "^bounds: \\[   3\\]\naccess: \\[   2\\]\nerror: 9\n");
}

TEST(StringArrays, PushOfAnOwnElementAcrossReallocation) {
    StringArray s;
    for (int32_t n = 0; n < 63; ++n)
        stringArrayPush(s, StringValue(n == 5 ? "five" : "-"));
    ASSERT_EQ(s.capacity, 64);
    stringArrayPush(s, arrayElement(s, 5)); // the block it lives in is replaced
    EXPECT_EQ(s.capacity, 128);
    EXPECT_EQ(text(arrayElement(s, 63)), "five");
    stringArrayPush(s, arrayElement(s, -1)); // fast path
    EXPECT_EQ(text(arrayElement(s, 64)), "five");
}

TEST(StringArraysDeathTest, PushToTwoDimensionsIsError8) {
    StringArray s;
    dimStringArray(s, 3, 2, 0, 0);
    EXPECT_EXIT(
        {
            joinStdoutToStderr();
            stringArrayPush(s, StringValue("x"));
        },
        ::testing::ExitedWithCode(0), "^error: 8\n");
}

TEST(StringArrays, SplitTable) {
    struct Case {
        const char* text;
        const char* delimiters;
        int32_t dropEmpty;
        std::vector<std::string> fields;
    } cases[] = {
        {"a,,b", ",", 0, {"a", "", "b"}},
        {"a,,b", ",", 1, {"a", "b"}},
        {"a,", ",", 0, {"a"}},
        {"a,", ",", 1, {"a"}},
        {",a", ",", 0, {"", "a"}},
        {",a", ",", 1, {"a"}},
        {",", ",", 0, {""}},
        {",", ",", 1, {}},
        {"", ",", 0, {}},
        {"", ",", 1, {}},
        {"a,,", ",", 0, {"a", ""}},
        {"a,,", ",", 1, {"a"}},
        {"one two;three", " ;", 0, {"one", "two", "three"}},
        {"  x  y ", " ", 1, {"x", "y"}},
        {"  x  y ", " ", 0, {"", "", "x", "", "y"}},
        {"abc", "", 0, {"abc"}},
        {"a\xe9"
         "b",
         "\xe9",
         0,
         {"a", "b"}},
    };
    for (const Case& c : cases) {
        StringArray s;
        const int32_t n =
            splitString(StringValue(c.text), s, StringValue(c.delimiters), c.dropEmpty);
        EXPECT_EQ(n, static_cast<int32_t>(c.fields.size())) << c.text << " " << c.dropEmpty;
        EXPECT_EQ(texts(s), c.fields) << c.text << " " << c.dropEmpty;
    }
}

TEST(StringArrays, SplitIntoAnArrayHoldingItsOwnText) {
    StringArray s;
    dimStringArray(s, 3, 2, 0, 0);
    arrayElement(s, 1, 1) = "p:q:r";
    const StringValue withZero = [] {
        StringValue v("a:b");
        stringAppendChar(v, '\0');
        stringAppendCString(v, ":c");
        return v;
    }();
    EXPECT_EQ(splitString(arrayElement(s, 1, 1), s, StringValue(":"), 0), 3);
    EXPECT_EQ(s.dim1, 0);
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(texts(s), (std::vector<std::string>{"p", "q", "r"}));
    // The text is a C string: it ends at its first zero byte.
    EXPECT_EQ(splitString(withZero, s, StringValue(":"), 0), 2);
}

TEST(StringArrays, SortSmallCases) {
    StringArray s;
    for (const char* t : {"b", "a", "c"})
        stringArrayPush(s, StringValue(t));
    sortStringRange(&arrayElement(s, 0), &arrayElement(s, 2), nullptr);
    EXPECT_EQ(texts(s), (std::vector<std::string>{"a", "b", "c"}));

    StringArray u;
    for (const char* t : {"a", "B", "\xe9", "A"})
        stringArrayPush(u, StringValue(t));
    sortStringRange(&u.data[0], &u.data[3], nullptr);
    EXPECT_EQ(texts(u), (std::vector<std::string>{"A", "B", "a", "\xe9"})); // unsigned bytes
    std::swap(u.data[0], u.data[3]);
    const StringCompareFn none = nullptr; // a null comparator of either type means strcmp
    sortStringRange(&u.data[0], &u.data[3], none);
    EXPECT_EQ(texts(u), (std::vector<std::string>{"A", "B", "a", "\xe9"}));

    StringArray v;
    for (const char* t : {"B", "a"})
        stringArrayPush(v, StringValue(t));
    sortStringRange(&v.data[0], &v.data[1], compareNoCaseForTest);
    EXPECT_EQ(texts(v), (std::vector<std::string>{"a", "B"}));

    StringArray x;
    for (const char* t : {"a", "e", "c"})
        stringArrayPush(x, StringValue(t));
    sortStringRange(&x.data[0], &x.data[2], compareReversed);
    EXPECT_EQ(texts(x), (std::vector<std::string>{"e", "c", "a"}));

    StringArray one;
    stringArrayPush(one, StringValue("z"));
    const char* buffer = one.data[0].buf;
    sortStringRange(&one.data[0], &one.data[0], nullptr);
    EXPECT_EQ(one.data[0].buf, buffer);
}

TEST(StringArrays, SortAgreesWithStdSortOnRandomTexts) {
    std::mt19937 rng(777);
    for (int32_t size : {2, 3, 10, 100, 1000000}) {
        StringArray s;
        dimStringArray(s, size, 0, 0, 0);
        std::vector<std::string> want;
        for (int32_t i = 0; i < size; ++i) {
            std::string t(rng() % 8, 0);
            for (char& c : t)
                c = static_cast<char>("ab\x80\xff"[rng() % 4]);
            arrayElement(s, i) = StringValue(t.c_str());
            want.push_back(t);
        }
        std::sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) {
            return std::strcmp(a.c_str(), b.c_str()) < 0;
        });
        sortStringRange(&s.data[0], &s.data[size - 1], nullptr);
        ASSERT_EQ(texts(s), want) << size;
    }
}

namespace {

struct SortJob {
    StringArray* array;
};

void* sortOnSmallStack(void* arg) {
    StringArray& s = *static_cast<SortJob*>(arg)->array;
    sortStringRange(&s.data[0], &s.data[s.dim0 - 1], nullptr);
    return nullptr;
}

} // namespace

// Sorted and reversed input make every pass peel off one element. The sort's depth must stay
// logarithmic: it runs on a thread whose stack holds a few hundred frames at most.
TEST(StringArrays, SortDepthStaysBoundedOnOrderedInput) {
    for (bool reversed : {false, true}) {
        const int32_t size = 20000;
        StringArray s;
        dimStringArray(s, size, 0, 0, 0);
        std::vector<std::string> want;
        for (int32_t i = 0; i < size; ++i) {
            char t[16];
            std::snprintf(t, sizeof t, "%08d", reversed ? size - i : i);
            arrayElement(s, i) = t;
            want.push_back(t);
        }
        std::sort(want.begin(), want.end());
        SortJob job{&s};
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 256 * 1024);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attr, sortOnSmallStack, &job), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attr);
        ASSERT_EQ(texts(s), want) << reversed;
    }
}

// A comparator that never gives 0, not even for an element and itself: the scans must stay
// inside the range (the sanitizer build catches a read outside the block).
TEST(StringArrays, SortSurvivesAnInconsistentComparator) {
    const StringCompareIntFn comparators[] = {
        [](const StringValue&, const StringValue&) -> int32_t { return -1; },
        [](const StringValue&, const StringValue&) -> int32_t { return 1; },
        [](const StringValue& a, const StringValue& b) -> int32_t {
            return (a.length + b.length) % 2 ? 1 : -1;
        },
    };
    for (StringCompareIntFn compare : comparators) {
        StringArray s;
        dimStringArray(s, 200, 0, 0, 0);
        for (int32_t i = 0; i < 200; ++i)
            arrayElement(s, i) = std::string(i % 7, 'k').c_str();
        sortStringRange(&s.data[1], &s.data[198], compare);
        int32_t lengths = 0;
        for (int32_t i = 0; i < 200; ++i)
            lengths += s.data[i].length;
        int32_t want = 0;
        for (int32_t i = 0; i < 200; ++i)
            want += i % 7;
        EXPECT_EQ(lengths, want); // a permutation: nothing lost or duplicated
        EXPECT_EQ(s.data[0].length, 0);
        EXPECT_EQ(s.data[199].length, 199 % 7);
    }
}

TEST(StringArrays, PushToTwoDimensionsDuringTheEndOfTheRunPushesNothing) {
    EndOfRunUnderWay ending;
    StringArray s;
    dimStringArray(s, 3, 2, 0, 0);
    stringArrayPush(s, StringValue("x"));
    EXPECT_EQ(s.dim0, 3);
    EXPECT_EQ(s.dim1, 2);
    EXPECT_EQ(s.count, 6);
    for (int32_t n = 0; n < s.capacity; ++n)
        EXPECT_EQ(s.data[n].length, 0);
}
