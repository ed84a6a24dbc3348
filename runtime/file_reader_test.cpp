// Tests of FileReader: reads and line reads from files and memory blocks (the same lines
// from both), end-of-data results, sizes, close, and the writers' opens.
#include "runtime/file_reader.h"

#include "runtime/memory_files.h"
#include "testing/file_contents.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <vector>

namespace tdl {
namespace {

namespace fs = std::filesystem;

using testing::MemoryFile;
using testing::ScratchFolder;

class FileReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(root.empty()); }
    std::string file(const std::string& name, const std::string& text) {
        return scratch.write(name, text);
    }
    ScratchFolder scratch;
    const fs::path& root = scratch.root;
};

// Every line the reader yields, each as a string; "!" marks a result not terminated inside
// the buffer the call may write (count bytes, or count + 1 when the count is kept).
std::vector<std::string> allLines(FileReader& reader, int32_t count, bool keepCount = false) {
    std::vector<std::string> lines;
    const size_t room = static_cast<size_t>(count) + (keepCount ? 1 : 0);
    std::vector<char> buffer(room + 1, '!');
    while (lines.size() < 100) {
        std::fill(buffer.begin(), buffer.end(), '!');
        const bool read = keepCount ? fileReaderReadLineKeepingCount(reader, buffer.data(), count)
                                    : fileReaderReadLine(reader, buffer.data(), count);
        if (!read) break;
        const void* end = std::memchr(buffer.data(), 0, room);
        lines.push_back(end ? std::string(buffer.data()) : std::string("!"));
        EXPECT_EQ(buffer[room], '!') << "written past the buffer";
    }
    return lines;
}

TEST_F(FileReaderTest, FilesAndBlocksYieldTheSameLines) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
        // The lines of fileReaderReadLineKeepingCount when they differ (the channels' rule:
        // a full buffer keeps all its bytes); empty: the same lines.
        std::vector<std::string> keptLines = {};
    } cases[] = {
        {std::string("ab\r\n\nc"), {"ab", "", "c"}},
        {"one\ntwo\n", {"one", "two"}},
        {"\n", {""}},
        {"", {}},
        {"cr\r", {"cr"}},
        {"mid\rdle\n", {"mid\rdle"}},
        // The CR is the 64th byte of the line and the LF the 65th: a piece boundary.
        {std::string(63, 'x') + "\r\nnext", {std::string(63, 'x'), "next"}},
        // Lines that fill the buffer: 1023 bytes come back whole, longer lines are split so
        // that every result is terminated.
        {std::string(1023, 'a') + "\nz", {std::string(1023, 'a'), "z"}},
        {std::string(1024, 'b') + "\n",
         {std::string(1023, 'b'), "b"},
         {std::string(1024, 'b'), ""}},
        {std::string(1500, 'c'),
         {std::string(1023, 'c'), std::string(477, 'c')},
         {std::string(1024, 'c'), std::string(476, 'c')}},
        {std::string(1023, 'd') + "\r\n",
         {std::string(1023, 'd'), ""},
         {std::string(1023, 'd') + "\r", ""}},
    };
    for (const Case& c : cases) {
        std::string path = file("lines.txt", c.text);
        MemoryFile block(c.text);
        FileReader fromFile{}, fromBlock{};
        ASSERT_TRUE(fileReaderOpen(fromFile, path.c_str()));
        ASSERT_TRUE(fileReaderOpen(fromBlock, block.name.c_str()));
        EXPECT_EQ(allLines(fromFile, FILE_READER_LINE_SIZE), c.lines) << c.text.substr(0, 20);
        EXPECT_EQ(allLines(fromBlock, FILE_READER_LINE_SIZE), c.lines) << c.text.substr(0, 20);
        EXPECT_EQ(std::string(block.bytes.begin(), block.bytes.end()), c.text);
        EXPECT_TRUE(fileReaderAtEnd(fromFile));
        EXPECT_TRUE(fileReaderAtEnd(fromBlock));
        EXPECT_EQ(fromFile.position, fromBlock.position);
        fileReaderClose(fromFile);
        fileReaderClose(fromBlock);

        const std::vector<std::string>& kept = c.keptLines.empty() ? c.lines : c.keptLines;
        ASSERT_TRUE(fileReaderOpen(fromFile, path.c_str()));
        ASSERT_TRUE(fileReaderOpen(fromBlock, block.name.c_str()));
        EXPECT_EQ(allLines(fromFile, FILE_READER_LINE_SIZE, true), kept) << c.text.substr(0, 20);
        EXPECT_EQ(allLines(fromBlock, FILE_READER_LINE_SIZE, true), kept) << c.text.substr(0, 20);
        EXPECT_EQ(fromFile.position, fromBlock.position);
        fileReaderClose(fromFile);
        fileReaderClose(fromBlock);
    }
}

TEST_F(FileReaderTest, ALineReadLeavesTheFileAtTheNextLine) {
    FileReader reader{};
    ASSERT_TRUE(fileReaderOpen(reader, file("mixed", "ab\nXYZW").c_str()));
    char line[FILE_READER_LINE_SIZE];
    ASSERT_TRUE(fileReaderReadLine(reader, line, FILE_READER_LINE_SIZE));
    EXPECT_EQ(reader.position, 3);
    char bytes[4];
    EXPECT_TRUE(fileReaderRead(reader, bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), "XYZW");
    EXPECT_FALSE(fileReaderReadLine(reader, line, 1)) << "no room for a line";
    fileReaderClose(reader);
}

TEST_F(FileReaderTest, BlockReadsCopyWhatIsLeftAndThenFail) {
    MemoryFile block("0123456789abcdef");
    FileReader reader{};
    ASSERT_TRUE(fileReaderOpen(reader, block.name.c_str()));
    EXPECT_EQ(fileReaderSize(reader), 16);
    char out[10] = {};
    int64_t copied = -1;
    reader.position = 12;
    EXPECT_TRUE(fileReaderRead(reader, out, 10, &copied));
    EXPECT_EQ(copied, 4);
    EXPECT_EQ(std::string(out, 4), "cdef");
    EXPECT_EQ(reader.position, 16);
    // At the end nothing can be copied: a failure, so a reader looping until failure stops.
    EXPECT_FALSE(fileReaderRead(reader, out, 1, &copied));
    EXPECT_EQ(copied, 0);
    EXPECT_TRUE(fileReaderRead(reader, out, 0, &copied));
    reader.position = 17;
    EXPECT_FALSE(fileReaderRead(reader, out, 1));
    EXPECT_FALSE(fileReaderRead(reader, out, 0));
    reader.position = -1;
    EXPECT_FALSE(fileReaderRead(reader, out, 1)) << "a negative position reads nothing";
    char line[16];
    EXPECT_FALSE(fileReaderReadLine(reader, line, sizeof line));
    reader.position = 0;
    EXPECT_FALSE(fileReaderRead(reader, out, -1));
    int32_t value = 0;
    EXPECT_TRUE(fileReaderReadInt32(reader, &value));
    EXPECT_EQ(value, 0x33323130);
    reader.position = 14;
    EXPECT_FALSE(fileReaderReadInt32(reader, &value)) << "two bytes are not an integer";
    EXPECT_EQ(value, 0x33323130);
    EXPECT_EQ(fileReaderClose(reader), block.bytes.data());
    EXPECT_EQ(reader.memBlock, nullptr);
    EXPECT_EQ(reader.size, 0);
    EXPECT_EQ(reader.position, 0);
}

TEST_F(FileReaderTest, FileReadsAdvanceByTheCountAskedAndFailWhenShort) {
    FileReader reader{};
    ASSERT_TRUE(fileReaderOpen(reader, file("sixteen", "0123456789abcdef").c_str()));
    EXPECT_EQ(fileReaderSize(reader), 16);
    char out[12];
    EXPECT_TRUE(fileReaderRead(reader, out, 12));
    int64_t copied = 0;
    EXPECT_FALSE(fileReaderRead(reader, out, 10, &copied));
    EXPECT_EQ(copied, 4);
    EXPECT_EQ(reader.position, 22);
    EXPECT_TRUE(fileReaderAtEnd(reader));
    EXPECT_EQ(fileReaderClose(reader), nullptr);
    EXPECT_FALSE(reader.file);
    EXPECT_FALSE(fileReaderRead(reader, out, 1)) << "a closed reader reads nothing";
    EXPECT_EQ(fileReaderSize(reader), 0);
}

TEST_F(FileReaderTest, OpensCloseWhatWasOpenAndRefuseWhatCannotBeRead) {
    FileReader reader{};
    std::string path = file("data", "abc");
    ASSERT_TRUE(fileReaderOpen(reader, path.c_str()));
    // Opening again closes the first handle, so the file is not held against itself.
    ASSERT_TRUE(fileReaderOpen(reader, path.c_str()));
    FileReader second{};
    EXPECT_TRUE(fileReaderOpen(second, path.c_str())) << "readers share the file";
    fileReaderClose(second);
    fileReaderClose(reader);
    FileReader writer{};
    ASSERT_TRUE(openForAppend(writer, path.c_str()));
    EXPECT_FALSE(fileReaderOpen(second, path.c_str())) << "a writer does not share it";
    fileReaderClose(writer);
    EXPECT_FALSE(fileReaderOpen(reader, ""));
    EXPECT_FALSE(reader.file);
    EXPECT_FALSE(fileReaderOpen(reader, nullptr));
    EXPECT_FALSE(fileReaderOpen(reader, (root / "missing").c_str()));
    EXPECT_FALSE(fileReaderOpen(reader, root.c_str())) << "a folder";
    EXPECT_EQ(reader.size, 0);
    EXPECT_TRUE(fileReaderOpen(second, path.c_str()));
    fileReaderClose(second);
}

TEST_F(FileReaderTest, WritersOpenRealFilesOnly) {
    FileReader record{};
    std::string path = file("out.txt", "old");
    ASSERT_TRUE(openForAppend(record, path.c_str()));
    EXPECT_TRUE(writeToFile(record.file, "+", 1));
    EXPECT_EQ(record.size, 0);
    EXPECT_EQ(record.position, 0);
    ASSERT_TRUE(openForCreate(record, (root / "new.txt").c_str()));
    EXPECT_TRUE(writeToFile(record.file, "n", 1));
    fileReaderClose(record);
    EXPECT_EQ(scratch.read("out.txt"), "old+");

    fs::create_directory(root / "empty");
    EXPECT_TRUE(openForCreate(record, (root / "empty").c_str()));
    fileReaderClose(record);
    EXPECT_TRUE(fs::is_regular_file(root / "empty"));
    fs::create_directories(root / "full" / "x");
    EXPECT_FALSE(openForCreate(record, (root / "full").c_str()));

    MemoryFile block("abc");
    {
        const testing::ScopedCurrentFolder inRoot(root);
        for (const std::string& name :
             {block.name, std::string("mem://x"), std::string("mem://")}) {
            EXPECT_FALSE(openForAppend(record, name.c_str()));
            EXPECT_FALSE(openForCreate(record, name.c_str()));
        }
    }
    EXPECT_FALSE(fs::exists(root / "mem:"));
    EXPECT_EQ(std::string(block.bytes.begin(), block.bytes.end()), "abc");
}

// A file read through the buffer gives, for any order of reads, moves and line reads, what
// the documented rules give over the bytes themselves: reads of every size from positions on
// both sides of the buffer's boundaries, past the end and at it, each checked against the
// content, and line reads against the same bytes read as a memory block. The reader moves by
// its position alone; where the file's own position lies changes nothing.
TEST_F(FileReaderTest, BufferedReadsFollowTheRulesAcrossBufferBoundaries) {
    constexpr int64_t B = FILE_READER_BUFFER_SIZE;
    std::mt19937 random(11);
    std::string content(static_cast<size_t>(3 * B + 777), 0);
    for (char& c : content) {
        const uint32_t v = random();
        c = v % 41 == 0 ? '\n' : v % 53 == 0 ? '\r' : static_cast<char>(v);
    }
    // One line longer than a line buffer, across the first boundary.
    std::fill(content.begin() + B - 700, content.begin() + B + 900, 'L');
    const int64_t length = static_cast<int64_t>(content.size());
    const std::string path = file("data.bin", content);
    MemoryFile block(content);
    FileReader reader{}, fromBlock{};
    ASSERT_TRUE(fileReaderOpen(reader, path.c_str()));
    ASSERT_TRUE(fileReaderOpen(fromBlock, block.name.c_str()));

    const int64_t sizes[] = {0, 1, 3, 4, 7, 64, 1000, B - 1, B, B + 1, 2 * B + 5, 4 * B};
    const int64_t places[] = {0,      1,          B - 3,        B - 1,      B,
                              B + 1,  2 * B,      3 * B,        length - 5, length - 1,
                              length, length + 1, length + 9000};
    std::vector<char> out(static_cast<size_t>(4 * B) + 8);
    int64_t position = 0;
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(::testing::Message() << "step " << step << " at " << position);
        const uint32_t op = random() % 5;
        if (op == 0 || op == 1) { // a read: of a listed size or any size below 2 buffers
            const int64_t n = op == 0 ? sizes[random() % std::size(sizes)] : random() % (2 * B);
            const int64_t available = std::clamp<int64_t>(length - position, 0, n);
            int64_t copied = -1;
            EXPECT_EQ(fileReaderRead(reader, out.data(), n, &copied), available == n) << n;
            EXPECT_EQ(copied, available);
            EXPECT_EQ(std::memcmp(out.data(), content.data() + std::min(position, length),
                                  static_cast<size_t>(available)),
                      0);
            position += n;
        } else if (op == 2) { // a move, with or without the file's own seek
            position = random() % 2 ? places[random() % std::size(places)]
                                    : static_cast<int64_t>(random() % (length + 50));
            reader.position = position;
            const uint32_t seek = random() % 3;
            if (seek == 1) seekFile(reader.file, position);
            if (seek == 2) seekFile(reader.file, static_cast<int64_t>(random() % length));
        } else if (op == 3) { // a line, as the block gives it
            char fileLine[FILE_READER_LINE_SIZE + 1], blockLine[FILE_READER_LINE_SIZE + 1];
            fromBlock.position = position;
            const bool keep = random() % 2 == 0;
            const bool fromFile =
                keep ? fileReaderReadLineKeepingCount(reader, fileLine, FILE_READER_LINE_SIZE)
                     : fileReaderReadLine(reader, fileLine, FILE_READER_LINE_SIZE);
            const bool expected =
                keep ? fileReaderReadLineKeepingCount(fromBlock, blockLine, FILE_READER_LINE_SIZE)
                     : fileReaderReadLine(fromBlock, blockLine, FILE_READER_LINE_SIZE);
            ASSERT_EQ(fromFile, expected);
            if (expected) {
                EXPECT_EQ(std::string(fileLine), std::string(blockLine));
                EXPECT_EQ(reader.position, fromBlock.position);
                position = fromBlock.position;
            }
        } else { // a 32-bit integer
            int32_t value = 0;
            const bool whole = position + 4 <= length;
            EXPECT_EQ(fileReaderReadInt32(reader, &value), whole);
            if (whole) {
                int32_t expected = 0;
                std::memcpy(&expected, content.data() + position, 4);
                EXPECT_EQ(value, expected);
            }
            position += 4;
        }
        ASSERT_EQ(reader.position, position);
        EXPECT_EQ(fileReaderAtEnd(reader), position >= length);
    }
    fileReaderClose(reader);
    fileReaderClose(fromBlock);
}

// A writer's record reads where its writes go, the file's own position.
TEST_F(FileReaderTest, WriterRecordsReadAtTheFilePosition) {
    FileReader record{};
    ASSERT_TRUE(openForCreate(record, (root / "rw.txt").c_str()));
    ASSERT_TRUE(writeToFile(record.file, "hello", 5));
    ASSERT_TRUE(seekFile(record.file, 1));
    char out[3];
    EXPECT_TRUE(fileReaderRead(record, out, 3));
    EXPECT_EQ(std::string(out, 3), "ell");
    ASSERT_TRUE(writeToFile(record.file, "!", 1));
    fileReaderClose(record);
    EXPECT_EQ(scratch.read("rw.txt"), "hell!");
}

TEST(FileChannels, StartClosed) {
    for (const FileReader& channel : fileChannels) {
        EXPECT_FALSE(channel.file);
        EXPECT_EQ(channel.memBlock, nullptr);
        EXPECT_EQ(channel.size, 0);
        EXPECT_EQ(channel.position, 0);
    }
}

} // namespace
} // namespace tdl
