// Tests of the numbered file channels: opens by mode, exact bytes written, lines, strings
// and little-endian numbers read back, seeking, and the error codes of misuse.
#include "storage/file_channel_commands.h"

#include "runtime/end_of_run_hooks.h"
#include "runtime/fatal_path_testlib.h"
#include "runtime/runtime_errors.h"
#include "runtime/file_reader.h"
#include "storage/packed_archive.h"
#include "testing/scratch_folder.h"
#include "testing/archive_writer.h"
#include "testing/file_contents.h"
#include "testing/text_values.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace tdl {
namespace {

namespace fs = std::filesystem;
using testing::MemoryFile;

using testing::text;

// Drives the numbered file channel commands against real files in a scratch folder and against
// memory blocks (MemoryFile), most tests looping over one of each so that both kinds of channel
// are held to the same results. Each test runs in a fresh scratch folder, and TearDown closes all
// eight channels before that folder goes. Misuse is checked by capturing stdout, where each raised
// code appears as an "error: N" line, and by reading lastErrorCode. FatalPathsReturn lets the
// fatal paths return so a test can inspect what a command left behind, while the EXPECT_EXIT tests
// check that without it the run really ends.
class FileChannelTest : public testing::InScratchFolder {
  protected:
    // Every channel is closed before the base class removes the scratch folder, so no file or
    // block copy stays open past its test.
    void TearDown() override {
        for (int32_t channel = 0; channel < FILE_CHANNEL_COUNT; ++channel)
            closeFileChannel(channel);
        InScratchFolder::TearDown();
    }
    // Returns openFileChannel's 1 or 0, so callers can ASSERT on the open directly.
    int32_t open(int32_t channel, const std::string& name, int32_t mode) {
        return openFileChannel(channel, StringValue(name.c_str()), mode);
    }
};

// While alive the end of the run counts as under way, so the fatal paths raise their code
// and return, and a test can look at the code and at what the command left behind.
struct FatalPathsReturn {
    // Marks the end of the run as under way so requestEndOfRun returns. The destructor restores
    // the saved flag rather than clearing it, so an outer setting survives.
    FatalPathsReturn() : previous(endOfRunUnderWay) { endOfRunUnderWay = true; }
    ~FatalPathsReturn() { endOfRunUnderWay = previous; }
    bool previous;
};

TEST_F(FileChannelTest, FindsTheLowestFreeChannel) {
    scratch.write("a.txt", "a");
    MemoryFile block("block");
    // Nothing is open yet, so the lowest free channel is 0.
    EXPECT_EQ(findFreeFileChannel(), 0);
    ASSERT_EQ(open(0, "a.txt", 1), 1);
    // A memory-file name opens a block channel, which counts as taken although it holds no file.
    ASSERT_EQ(open(1, block.name, 1), 1);
    EXPECT_EQ(findFreeFileChannel(), 2);
    for (int32_t channel = 2; channel < FILE_CHANNEL_COUNT; ++channel)
        ASSERT_EQ(open(channel, "w" + std::to_string(channel), 0), 1);
    EXPECT_EQ(findFreeFileChannel(), -1);
    closeFileChannel(5);
    EXPECT_EQ(findFreeFileChannel(), 5);
    closeAllFileChannels();
    // closeAllFileChannels must leave every record with neither a file nor a block.
    for (const FileReader& channel : fileChannels) {
        EXPECT_FALSE(channel.file);
        EXPECT_EQ(channel.memBlock, nullptr);
    }
}

TEST_F(FileChannelTest, WriteModeEmptiesAndAppendModeKeepsTheFile) {
    scratch.write("log.txt", "old bytes");
    ASSERT_EQ(open(0, "log.txt", 0), 1);
    // Mode 0 empties the file at open time, before anything is written.
    EXPECT_EQ(scratch.read("log.txt"), "") << "empty before the first write";
    writeChannelLine(0, StringValue("first"));
    // An empty line still writes CR LF, while an empty string writes nothing at all.
    writeChannelLine(0, StringValue(""));
    writeChannelString(0, StringValue(""));
    writeChannelString(0, StringValue("tail"));
    // Writes do not move the position, which stays at 0 after 11 bytes are written.
    EXPECT_EQ(fileChannelPosition(0), 0) << "writes leave the position";
    closeFileChannel(0);
    EXPECT_EQ(scratch.read("log.txt"), "first\r\n\r\ntail");

    // The upper-case name is expected to reach log.txt; mode -1 keeps the old bytes and adds to
    // the end.
    ASSERT_EQ(open(0, "LOG.TXT", -1), 1);
    writeChannelLine(0, StringValue("more"));
    closeFileChannel(0);
    EXPECT_EQ(scratch.read("log.txt"), "first\r\n\r\ntailmore\r\n");
    ASSERT_EQ(open(1, "new.txt", -1), 1) << "append creates a missing file";
    writeChannelString(1, StringValue("n"));
    closeFileChannel(1);
    EXPECT_EQ(scratch.read("new.txt"), "n");
    EXPECT_EQ(lastErrorCode, 0);
}

// Write mode puts a new file in place of the old one, with the old one's mode.
TEST_F(FileChannelTest, WriteModeKeepsTheFilesMode) {
    // With umask 022 a newly created file would get 0644. Both tested modes differ from that, so a
    // match shows the old file's mode was carried over.
    umask(022);
    for (const int mode : {0600, 0640}) {
        scratch.write("private.dat", "secret");
        ASSERT_EQ(chmod(scratch.at("private.dat").c_str(), static_cast<mode_t>(mode)), 0);
        ASSERT_EQ(open(0, "private.dat", 0), 1);
        writeChannelString(0, StringValue("new"));
        closeFileChannel(0);
        EXPECT_EQ(scratch.read("private.dat"), "new");
        EXPECT_EQ(testing::permissionBitsOf(scratch.at("private.dat")), mode);
    }
}

TEST_F(FileChannelTest, NumbersAreWrittenLittleEndianAndReadBack) {
    ASSERT_EQ(open(0, "numbers.bin", 0), 1);
    writeChannelDouble(0, 0.5);
    writeChannelFloat(0, 0.1);
    writeChannelUInt32(0, 0x01020304u);
    writeChannelInt32(0, -2);
    writeChannelUInt16(0, 0x12345678);
    writeChannelInt16(0, -1);
    writeChannelUInt8(0, 0x1FF);
    writeChannelInt8(0, -128);
    closeFileChannel(0);
    // 0.5 is 0x3FE0000000000000 and 0.1f is 0x3DCCCCCD, stored low byte first. 0x12345678 keeps
    // only 78 56, 0x1FF keeps FF, and -128 becomes 80.
    const std::string expected = std::string("\0\0\0\0\0\0\xE0\x3F", 8) + "\xCD\xCC\xCC\x3D" +
                                 "\x04\x03\x02\x01" + "\xFE\xFF\xFF\xFF" + "\x78\x56" + "\xFF\xFF" +
                                 "\xFF" + "\x80";
    ASSERT_EQ(scratch.read("numbers.bin"), expected);

    MemoryFile block(expected);
    // The same 26 bytes are read back once from the file and once from a block.
    for (const std::string& name : {std::string("numbers.bin"), block.name}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(open(2, name, 1), 1);
        double d = 0, f = 0;
        int32_t u32 = 0, i32 = 0, u16 = 0, i16 = 0, u8 = 0, i8 = 0;
        readChannelDouble(2, d);
        readChannelFloat(2, f);
        readChannelUInt32(2, u32);
        readChannelInt32(2, i32);
        readChannelUInt16(2, u16);
        readChannelInt16(2, i16);
        readChannelUInt8(2, u8);
        readChannelInt8(2, i8);
        EXPECT_EQ(d, 0.5);
        // The float was stored in single precision, so it comes back as 0.1f widened to double,
        // not as 0.1.
        EXPECT_EQ(f, static_cast<double>(0.1f));
        EXPECT_NE(f, 0.1);
        EXPECT_EQ(u32, 0x01020304);
        EXPECT_EQ(i32, -2);
        EXPECT_EQ(u16, 0x5678);
        EXPECT_EQ(i16, -1);
        EXPECT_EQ(u8, 255);
        EXPECT_EQ(i8, -128);
        // 8+4+4+4+2+2+1+1 = 26 bytes read, exactly the size, so the channel is at its end.
        EXPECT_EQ(isFileChannelAtEnd(2), 1);
    }
}

// Each row gives the stored bytes, the reader to use, and the int32_t that reader must produce.
TEST_F(FileChannelTest, SignAndZeroExtensionOfReads) {
    const struct {
        std::string bytes;
        void (*read)(int32_t, int32_t&);
        int32_t value;
    } cases[] = {
        {"\xFF\xFF", readChannelInt16, -1},
        {"\xFF\xFF", readChannelUInt16, 65535},
        {std::string("\x00\x80", 2), readChannelInt16, -32768},
        {"\xFF\xFF\xFF\xFF", readChannelUInt32, -1},
        {"\xFF\xFF\xFF\x7F", readChannelInt32, INT32_MAX},
        {"\xFF", readChannelUInt8, 255},
        {"\xFF", readChannelInt8, -1},
        {"\x7F", readChannelInt8, 127},
    };
    for (const auto& c : cases) {
        MemoryFile block(c.bytes);
        ASSERT_EQ(open(3, block.name, 1), 1);
        // 12345 is a marker value: a reader that failed to assign would leave it in place.
        int32_t value = 12345;
        c.read(3, value);
        EXPECT_EQ(value, c.value) << c.bytes.size() << " bytes";
    }
}

TEST_F(FileChannelTest, SeeksFromStartPositionAndEnd) {
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += static_cast<char>(i);
    scratch.write("hundred.bin", hundred);
    MemoryFile block(hundred);
    for (const std::string& name : {std::string("hundred.bin"), block.name}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(open(4, name, 1), 1);
        int32_t byte = 0;
        // Mode -1 counts from the size: 100 - 4 = 96.
        seekFileChannel(4, -4, -1);
        EXPECT_EQ(fileChannelPosition(4), 96);
        readChannelUInt8(4, byte);
        EXPECT_EQ(byte, 96);
        StringValue rest;
        // Bytes 97 to 99 are read, which leaves the position at 100, the end.
        readChannelBytes(4, rest, 3);
        EXPECT_EQ(text(rest), hundred.substr(97));
        EXPECT_EQ(isFileChannelAtEnd(4), 1);
        // 10 from the start, then 5 more from the position, gives 15.
        seekFileChannel(4, 10, 0);
        seekFileChannel(4, 5, 1);
        EXPECT_EQ(isFileChannelAtEnd(4), 0);
        readChannelUInt8(4, byte);
        EXPECT_EQ(byte, 15);
    }
    closeFileChannel(4);
    // On a closed channel the seek returns before touching the position, and the record was zeroed
    // by the close.
    seekFileChannel(4, 50, 0);
    EXPECT_EQ(fileChannelPosition(4), 0) << "a closed channel does not move";
    EXPECT_EQ(isFileChannelAtEnd(4), 1);
}

TEST_F(FileChannelTest, ReadsLinesAndBytes) {
    // Covers CR LF and bare LF endings, an empty line, text after a number, an exponent, and a
    // final line without any ending.
    scratch.write("lines.txt", "one\r\ntwo\n\n42abc\n2.5e1\r\nlast");
    ASSERT_EQ(open(0, "lines.txt", 1), 1);
    // The old long text must be replaced completely, not partly overwritten.
    StringValue line("previous text that is long");
    int32_t number = 0;
    double real = 0;
    readChannelLine(0, line);
    EXPECT_EQ(text(line), "one");
    readChannelLine(0, line);
    EXPECT_EQ(text(line), "two");
    readChannelLine(0, line);
    EXPECT_EQ(text(line), "");
    // Following the atoi rule, "42abc" reads as 42; "2.5e1" then reads as 25.0.
    readChannelLineInt(0, number);
    EXPECT_EQ(number, 42);
    readChannelLineFloat(0, real);
    EXPECT_EQ(real, 25.0);
    readChannelLine(0, line);
    EXPECT_EQ(text(line), "last") << "a last line without a line end";
    EXPECT_EQ(isFileChannelAtEnd(0), 1);

    // Of a line of 1024 bytes or more the first 1024 come back, then the rest as a line of
    // its own: for a line of exactly 1024 bytes an empty one. Files and blocks alike.
    const std::string longLines = std::string(1500, 'x') + "\n" + std::string(1023, 'y') + "\n" +
                                  std::string(1024, 'z') + "\nend";
    scratch.write("long.txt", longLines);
    MemoryFile longBlock(longLines);
    for (const std::string& name : {std::string("long.txt"), longBlock.name}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(open(0, name, 1), 1);
        // 1500 x's come back as 1024 and then 476. 1023 y's fit in one read. 1024 z's fill the
        // buffer, so their LF then comes back as an empty line.
        const std::string expected[] = {std::string(1024, 'x'),
                                        std::string(476, 'x'),
                                        std::string(1023, 'y'),
                                        std::string(1024, 'z'),
                                        "",
                                        "end"};
        for (const std::string& want : expected) {
            readChannelLine(0, line);
            EXPECT_EQ(text(line), want);
        }
        EXPECT_EQ(isFileChannelAtEnd(0), 1);
    }

    MemoryFile block(std::string("ab\0cdefg", 8));
    ASSERT_EQ(open(1, block.name, 1), 1);
    StringValue bytes;
    // From the block "ab\0cdefg" (8 bytes), reading 5 bytes leaves the position at 5 and keeps the
    // zero byte in the text.
    readChannelBytes(1, bytes, 5);
    EXPECT_EQ(text(bytes), std::string("ab\0cd", 5)) << "zero bytes stay in the text";
    // Only 3 bytes remain; readBytes zero-filled the buffer first, so the other 5 bytes read as 0.
    readChannelBytes(1, bytes, 8);
    EXPECT_EQ(text(bytes), std::string("efg\0\0\0\0\0", 8)) << "what a block lacks reads as 0";
    // With n <= 0 the function returns before checkChannel runs, so channels 99 and -1 raise
    // nothing.
    readChannelBytes(99, bytes, 0);
    EXPECT_EQ(text(bytes), "") << "n <= 0 never looks at the channel";
    readChannelBytes(-1, bytes, -5);
    EXPECT_EQ(lastErrorCode, 0);
}

// A block delivers what is left: a read that starts at its end succeeds with zeros, only
// one that starts beyond it fails. The same for an archive entry, which a channel reads
// from a block.
TEST_F(FileChannelTest, BlockReadsFailOnlyBeyondTheEnd) {
    // The fatal paths must return here so the second half of each pass can inspect the results.
    FatalPathsReturn returns;
    MemoryFile block("abc");
    fs::create_directory(scratch.at("tmp"));
    scratch.setTemporaryFolder(scratch.at("tmp").c_str());
    // The archive entry abc.bin is packed into a carrier, giving a second block channel that opens
    // through openOnCopy.
    mediaArchiveSlot = newArchiveSlot();
    const std::string carrier = scratch.write(
        "game.exe", testing::buildArchive("PROGRAM", {{"abc.bin", testing::packLzoBlock("abc")}}));
    resetArchiveSlots(carrier.c_str(), carrier.c_str());
    for (const std::string& name : {block.name, std::string("abc.bin")}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(open(0, name, 1), 1);
        lastErrorCode = 0;
        int32_t value = -1;
        // From position 1 the read gets 'b' (0x62) and 'c' (0x63), then two zero bytes, which
        // makes 0x6362.
        seekFileChannel(0, 1, 0);
        readChannelInt32(0, value);
        EXPECT_EQ(value, 0x6362) << "b, c and two missing bytes";
        // Mode -1 with offset 0 puts the position at size 3. A read starting exactly there
        // succeeds with zeros and raises nothing.
        seekFileChannel(0, 0, -1);
        value = -1;
        readChannelInt32(0, value);
        EXPECT_EQ(value, 0);
        StringValue bytes("old");
        // readCanSucceed accepts position 3 <= size 3, so the text becomes four zero bytes and the
        // position stays at 3.
        readChannelBytes(0, bytes, 4);
        EXPECT_EQ(text(bytes), std::string(4, '\0'));
        EXPECT_EQ(fileChannelPosition(0), 3);
        EXPECT_EQ(lastErrorCode, 0);

        ::testing::internal::CaptureStdout();
        StringValue line;
        readChannelLine(0, line); // no line left at the end
        // Moves to position 4, one past the block's end. No seek flag is set for a block, but the
        // reader's own read fails there.
        seekFileChannel(0, 1, 1);
        value = -1;
        readChannelUInt8(0, value);
        EXPECT_EQ(value, -1) << "beyond the end: nothing read";
        // readCanSucceed rejects the read because position 4 is beyond size 3, so failRead raises
        // 3 without reserving anything near INT32_MAX.
        readChannelBytes(0, bytes, INT32_MAX);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error: 3\nerror: 3\nerror: 3\n");
        EXPECT_EQ(bytes.length, 0);
        EXPECT_LT(bytes.capacity, 1u << 20) << "no block for a read bound to fail";
    }
    deleteArchiveSlot(mediaArchiveSlot);
    mediaArchiveSlot = nullptr;
}

// A count a memory channel accepts (it delivers what its block holds and zeros for the
// rest) but the system cannot give room for, under an address-space limit: the read fails
// as every allocation of the engine does, with error 7 and the orderly end of the run,
// never an abort.
TEST(FileChannelDeathTest, RoomThatCannotBeHadIsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers reserve large address ranges of their own, which would not fit under the 1.5
    // GiB limit set below.
    GTEST_SKIP() << "the sanitizers' own memory does not fit under an address-space limit";
#endif
    // In the child process, the open succeeds and the 16-byte block passes readCanSucceed.
    // Reserving 1800000032 bytes under the limit then throws bad_alloc, which must lead to error 7
    // and exit code 0. The codes 3, 4 and 5 mark a failed setup or a run that went on.
    EXPECT_EXIT(
        {
            joinStdoutToStderr();
            MemoryFile block("sixteen bytes...");
            if (openFileChannel(0, StringValue(block.name.c_str()), 1) != 1) std::_Exit(3);
            const rlim_t limit = rlim_t{3} << 29; // 1.5 GiB
            struct rlimit space {};
            space.rlim_cur = space.rlim_max = limit;
            if (setrlimit(RLIMIT_AS, &space) != 0) std::_Exit(4);
            StringValue bytes;
            readChannelBytes(0, bytes, 1800000000);
            std::fputs("the run went on\n", stderr);
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(0), "^error: 7\nexit\n$");
}

// A file read that cannot deliver every byte fails before anything is allocated for it.
TEST_F(FileChannelTest, ByteReadsPastAFilesEndAllocateNothing) {
    // At the end of four.bin, neither 1 nor INT32_MAX bytes can be delivered, so both reads must
    // fail without allocating.
    FatalPathsReturn returns;
    scratch.write("four.bin", "abcd");
    ASSERT_EQ(open(0, "four.bin", 1), 1);
    seekFileChannel(0, 0, -1);
    for (int32_t n : {1, INT32_MAX}) {
        StringValue bytes("old");
        lastErrorCode = 0;
        ::testing::internal::CaptureStdout();
        readChannelBytes(0, bytes, n);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error: 3\n");
        EXPECT_EQ(bytes.length, 0);
        EXPECT_LT(bytes.capacity, 1u << 20);
        // failRead moved the file position on by n, so each pass seeks back to the end before the
        // next attempt.
        seekFileChannel(0, 0, -1);
    }
    StringValue bytes;
    seekFileChannel(0, 1, 0);
    // From position 1 exactly 3 bytes remain, so this read is allowed and returns "bcd".
    readChannelBytes(0, bytes, 3);
    EXPECT_EQ(text(bytes), "bcd");
}

// A position the system refuses (beyond what the file system can hold) leaves the file
// where it was: every later read and write fails instead of using the old position, and
// position sums are held at the largest position.
TEST_F(FileChannelTest, EveryReadAndWriteAfterARefusedSeekFails) {
    // The first read leaves the real file position at 3. The refused seeks that follow must not
    // let later reads continue from there.
    FatalPathsReturn returns;
    scratch.write("six.txt", "abcdef\n");
    ASSERT_EQ(open(0, "six.txt", 1), 1);
    int32_t value = 0;
    StringValue bytes;
    readChannelBytes(0, bytes, 3);
    for (const int64_t far : {int64_t{1} << 62, INT64_MAX}) {
        SCOPED_TRACE(far);
        seekFileChannel(0, far, 0);
        lastErrorCode = 0;
        value = -1;
        StringValue line("kept");
        ::testing::internal::CaptureStdout();
        // These three reads fail in turn: readBytes via the seekRefused flag, readLine by skipping
        // the reader entirely (which leaves its zeroed buffer as an empty line), and
        // readChannelBytes through readCanSucceed.
        readChannelUInt8(0, value);
        readChannelLine(0, line);
        readChannelBytes(0, bytes, 2);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error: 3\nerror: 3\nerror: 3\n");
        EXPECT_EQ(value, -1);
        EXPECT_EQ(text(line), "");
        // Each failed read added its count to the position, which is held at INT64_MAX once it
        // would overflow.
        EXPECT_GE(fileChannelPosition(0), far);
    }
    // INT64_MAX plus INT64_MAX overflows, and seekFileChannel holds the result at INT64_MAX.
    seekFileChannel(0, INT64_MAX, 1);
    EXPECT_EQ(fileChannelPosition(0), INT64_MAX);
    seekFileChannel(0, 1, 0);
    readChannelUInt8(0, value);
    // Reading 'b' rather than 'd' shows that the accepted seek moved the file and cleared
    // seekRefused.
    EXPECT_EQ(value, 'b') << "an accepted seek makes the channel usable again";

    ASSERT_EQ(open(1, "out.bin", 0), 1);
    seekFileChannel(1, int64_t{1} << 62, 0);
    lastErrorCode = 0;
    ::testing::internal::CaptureStdout();
    writeChannelUInt8(1, 'x');
    writeChannelLine(1, StringValue("y"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error: 3\nerror: 3\n");
    // Both writes failed at the refused position, so nothing landed at the file's old position 0.
    EXPECT_EQ(scratch.read("out.bin"), "") << "nothing written at the old position";
    seekFileChannel(1, 0, 0);
    writeChannelUInt8(1, 'x');
    closeFileChannel(1);
    EXPECT_EQ(scratch.read("out.bin"), "x");
}

TEST_F(FileChannelTest, OpenFailuresRaiseButDoNotEndTheRun) {
    MemoryFile block("m");
    scratch.write("ok.txt", "ok");
    const struct {
        int32_t channel;
        const char* name;
        int32_t mode;
        int32_t code;
    } cases[] = {
        {8, "ok.txt", 1, ERR_OUT_OF_MEMORY},
        {-1, "ok.txt", 0, ERR_OUT_OF_MEMORY},
        {0, "missing.txt", 1, ERR_NO_SUCH_FILE},
        {0, "", 1, ERR_NO_SUCH_FILE},
        {0, block.name.c_str(), 0, ERR_NO_SUCH_FILE},
        {0, block.name.c_str(), -1, ERR_NO_SUCH_FILE},
        {0, "no/such/folder/x.txt", 0, ERR_NO_SUCH_FILE},
        {0, "no/such/folder/x.txt", -1, ERR_NO_SUCH_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        // Channel 0 is reopened on ok.txt for each case, so every failing open has an open file to
        // close first.
        ASSERT_EQ(open(0, "ok.txt", 1), 1);
        lastErrorCode = 0;
        EXPECT_EQ(open(c.channel, c.name, c.mode), 0);
        EXPECT_EQ(lastErrorCode, c.code);
        // For in-range channels, releaseChannel runs before the open fails, so the old file is
        // closed either way. Channels 8 and -1 raise 7 before anything is released.
        if (c.channel == 0) {
            EXPECT_FALSE(fileChannels[0].file) << "the channel's old file was closed";
        }
    }
}

TEST_F(FileChannelTest, MisuseRaisesTheFatalCodes) {
    // Each case must raise exactly one code, shown both in the captured output and in
    // lastErrorCode.
    FatalPathsReturn returns;
    MemoryFile block("abc");
    scratch.write("two.bin", "\x01\x02");
    const struct {
        const char* what;
        void (*command)();
        int32_t code;
    } cases[] = {
        {"close 8", [] { closeFileChannel(8); }, ERR_OUT_OF_MEMORY},
        {"position -1", [] { fileChannelPosition(-1); }, ERR_OUT_OF_MEMORY},
        {"at end 8", [] { isFileChannelAtEnd(8); }, ERR_OUT_OF_MEMORY},
        {"seek 8", [] { seekFileChannel(8, 0, 0); }, ERR_OUT_OF_MEMORY},
        {"write 8", [] { writeChannelInt32(8, 1); }, ERR_OUT_OF_MEMORY},
        {"read 8",
         [] {
             int32_t v;
             readChannelInt8(8, v);
         },
         ERR_OUT_OF_MEMORY},
        {"line -3",
         [] {
             StringValue s;
             readChannelLine(-3, s);
         },
         ERR_OUT_OF_MEMORY},
        {"write closed", [] { writeChannelUInt8(5, 1); }, ERR_NO_SUCH_FILE},
        {"line on closed", [] { writeChannelLine(5, StringValue("")); }, ERR_NO_SUCH_FILE},
        {"write to a block", [] { writeChannelString(1, StringValue("x")); }, ERR_NO_SUCH_FILE},
        {"write to a read file", [] { writeChannelInt16(2, 1); }, ERR_NO_SUCH_FILE},
        {"read closed",
         [] {
             double d;
             readChannelDouble(5, d);
         },
         ERR_NO_SUCH_FILE},
        {"line closed",
         [] {
             StringValue s;
             readChannelLine(5, s);
         },
         ERR_NO_SUCH_FILE},
        {"bytes closed",
         [] {
             StringValue s;
             readChannelBytes(5, s, 2);
         },
         ERR_NO_SUCH_FILE},
        {"past a file's end",
         [] {
             int32_t v;
             readChannelInt32(2, v);
         },
         ERR_NO_SUCH_FILE},
        {"no line left",
         [] {
             StringValue s;
             readChannelLine(1, s);
         },
         ERR_NO_SUCH_FILE},
        {"line int, no line",
         [] {
             int32_t v;
             readChannelLineInt(1, v);
         },
         ERR_NO_SUCH_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Channel 1 is a block at its end and channel 2 is a 2-byte file at position 0; both are
        // reopened because a failed read moves a file's position.
        ASSERT_EQ(open(1, block.name, 1), 1);
        seekFileChannel(1, 0, -1); // at the block's end
        ASSERT_EQ(open(2, "two.bin", 1), 1);
        lastErrorCode = 0;
        ::testing::internal::CaptureStdout();
        c.command();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "error: " + std::to_string(c.code) + "\n");
        EXPECT_EQ(lastErrorCode, c.code);
    }
    lastErrorCode = 0;
    // A zero length returns before writeBytes, so even a closed channel raises nothing.
    writeChannelString(5, StringValue("")); // an empty string succeeds even on a closed channel
    EXPECT_EQ(lastErrorCode, 0);
}

TEST_F(FileChannelTest, FatalMisuseEndsTheRun) {
    MemoryFile block("");
    // Without FatalPathsReturn, the out-of-range close must end the run with code 0. Reaching
    // _exit(1) would mean the call had returned.
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            closeFileChannel(8);
            std::fputs("still running\n", stderr);
            _exit(1);
        },
        ::testing::ExitedWithCode(0), "error: 7\n");
    // The second read finds no line left, raises 3 and ends the run.
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            scratch.write("last.txt", "only line");
            if (open(0, "last.txt", 1) != 1) _exit(2);
            StringValue line;
            readChannelLine(0, line);
            readChannelLine(0, line);
            _exit(1);
        },
        ::testing::ExitedWithCode(0), "error: 3\n");
}

TEST_F(FileChannelTest, ArchiveEntriesStayReadableAfterLaterLookups) {
    fs::create_directory(scratch.at("tmp"));
    scratch.setTemporaryFolder(scratch.at("tmp").c_str());
    mediaArchiveSlot = newArchiveSlot();
    const std::string carrier = testing::buildArchive(
        "PROGRAM", {{"level.txt", testing::packLzoBlock("row one\r\nrow two\r\n")},
                    {"other.txt", testing::packLzoBlock("other")}});
    const std::string path = scratch.write("game.exe", carrier);
    resetArchiveSlots(path.c_str(), path.c_str());

    // The path with a folder, data/level.txt, is expected to resolve to the archive entry
    // level.txt.
    ASSERT_EQ(open(0, "data/level.txt", 1), 1);
    StringValue line;
    readChannelLine(0, line);
    EXPECT_EQ(text(line), "row one");
    StringValue other("other.txt");
    // This lookup frees the block from the first one. The channel keeps reading because it holds
    // its own registered copy.
    ASSERT_EQ(resolvePackedPath(other), 1); // frees the block of the first lookup
    readChannelLine(0, line);
    EXPECT_EQ(text(line), "row two");
    EXPECT_EQ(lastErrorCode, 0);
    closeFileChannel(0);
    // The global slot is set back to null so later tests start with no media archive.
    deleteArchiveSlot(mediaArchiveSlot);
    mediaArchiveSlot = nullptr;
}

} // namespace
} // namespace tdl
