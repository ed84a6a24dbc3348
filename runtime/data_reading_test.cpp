/*
 * Tests READ for every item kind and target, RESTORE's rewind with each block keeping its own read
 * position, and the out-of-data error. The error is checked both where it ends the process and
 * where the end of the run is already under way and the read only returns.
 */
#include "runtime/data_reading.h"

#include <gtest/gtest.h>

#include "runtime/fatal_path_testlib.h"
#include "runtime/numeric_helpers.h"
#include "testing/text_values.h"

#include <climits>
#include <cstdio>
#include <string>

using namespace tdl;

namespace {

using tdl::testing::text;

} // namespace

// Each case puts three copies of one item in a block so that the int, double and string reads each
// take one copy. The block starts at readIndex 5, which shows that restoreData resets it to 0;
// after the reads it must be 3.
TEST(DataReading, ConversionTable) {
    struct Case {
        DataItem item;
        int32_t asInt;
        double asDouble;
        const char* asText;
    } cases[] = {
        {{2.7, nullptr}, 2, 2.7, "2.7"},
        {{-2.7, nullptr}, -2, -2.7, "-2.7"},
        {{3.0, nullptr}, 3, 3.0, "3"},
        {{0.5, nullptr}, 0, 0.5, "0.5"},
        {{0.0, nullptr}, 0, 0.0, "0"},
        {{1.0e10, nullptr}, truncToInt32(1.0e10), 1.0e10, "1.e+010"}, // out of range: no UB
        {{-3.0e9, nullptr}, INT_MIN, -3.0e9, "-3000000000"},
        {{0.0, "12abc"}, 12, 12.0, "12abc"},
        {{0.0, "x"}, 0, 0.0, "x"},
        {{0.0, ""}, 0, 0.0, ""},
        {{0.0, "  -7.25e1"}, -7, -72.5, "  -7.25e1"},
        {{99.0, "0x1A"}, 0, 0.0, "0x1A"}, // a text item's value field is never read
    };
    for (const Case& c : cases) {
        DataItem items[3] = {c.item, c.item, c.item};
        DataBlock block{items, 3, 5};
        EXPECT_EQ(restoreData(&block), &block);
        EXPECT_EQ(block.readIndex, 0);
        // The targets start at values that differ from every expected result, so a skipped store
        // would show.
        int32_t i = 1;
        double d = 1;
        StringValue s("old");
        readDataInt(&i);
        readDataFloat(&d);
        readDataString(s);
        EXPECT_EQ(i, c.asInt) << c.asText;
        EXPECT_EQ(d, c.asDouble) << c.asText;
        EXPECT_EQ(text(s), c.asText);
        EXPECT_EQ(block.readIndex, 3);
    }
}

// In the trace below, two reads leave block a at index 2. Switching to block b does not change
// that index, and RESTORE on a restarts it at item 1.
TEST(DataReading, RestoreRewindsAndBlocksKeepTheirPlace) {
    const DataItem first[] = {{1, nullptr}, {2, nullptr}, {3, nullptr}};
    const DataItem second[] = {{0, "a"}, {0, "b"}};
    DataBlock a{first, 3, 0};
    DataBlock b{second, 2, 0};
    int32_t v = 0;
    restoreData(&a);
    readDataInt(&v);
    readDataInt(&v);
    EXPECT_EQ(v, 2);
    restoreData(&b);
    StringValue s;
    readDataString(s);
    EXPECT_EQ(text(s), "a");
    EXPECT_EQ(a.readIndex, 2); // the other block keeps its place
    restoreData(&a);
    readDataInt(&v);
    EXPECT_EQ(v, 1);
    readDataInt(&v);
    readDataInt(&v);
    EXPECT_EQ(v, 3);
    restoreData(&a); // a fourth READ after RESTORE gives the first item again
    readDataInt(&v);
    EXPECT_EQ(v, 1);
}

TEST(DataReadingDeathTest, ReadBeforeRestoreAndPastTheEnd) {
    // In each death-test child, joinStdoutToStderr lets the regex see the "error: 14" line; the
    // child must exit with code 0.
    EXPECT_EXIT(
        {
            joinStdoutToStderr();
            currentDataBlock = nullptr;
            double d = 0;
            readDataFloat(&d);
        },
        ::testing::ExitedWithCode(0), "^error: 14\n");

    // Three reads succeed and print "read 3". Only the fourth READ, a string read, hits the end,
    // so the error line follows the print.
    const DataItem items[] = {{1, nullptr}, {2, nullptr}, {3, nullptr}};
    DataBlock block{items, 3, 0};
    EXPECT_EXIT(
        {
            joinStdoutToStderr();
            restoreData(&block);
            int32_t v = 0;
            for (int n = 0; n < 3; ++n)
                readDataInt(&v);
            std::fprintf(stderr, "read %d\n", v);
            StringValue s;
            readDataString(s);
        },
        ::testing::ExitedWithCode(0), "^read 3\nerror: 14\n");

    // A block with null items and a count of 0 fails on its first READ after RESTORE.
    DataBlock empty{nullptr, 0, 0};
    EXPECT_EXIT(
        {
            joinStdoutToStderr();
            restoreData(&empty);
            int32_t v = 0;
            readDataInt(&v);
        },
        ::testing::ExitedWithCode(0), "^error: 14\n");
}

// With `ending` in scope, the failed reads return instead of ending the process. The target of
// each kind, and readIndex, must stay as they were.
TEST(DataReading, ReadPastTheEndDuringTheEndOfTheRunLeavesTheTarget) {
    EndOfRunUnderWay ending;
    const DataItem items[] = {{4, nullptr}};
    DataBlock block{items, 1, 0};
    restoreData(&block);
    int32_t v = 0;
    readDataInt(&v);
    EXPECT_EQ(v, 4);
    int32_t i = 11;
    double d = 12;
    StringValue s("keep");
    readDataInt(&i);
    readDataFloat(&d);
    readDataString(s);
    EXPECT_EQ(i, 11);
    EXPECT_EQ(d, 12);
    EXPECT_EQ(text(s), "keep");
    EXPECT_EQ(block.readIndex, 1);
    // With no current block, the read also fails and leaves the target as it was.
    currentDataBlock = nullptr;
    readDataInt(&i);
    EXPECT_EQ(i, 11);
}
