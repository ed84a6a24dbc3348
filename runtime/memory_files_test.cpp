// Tests of memory-file names: the text format with full 64-bit addresses, strict parsing,
// and the registry that lets only live blocks open (forged, stale and real names).
#include "runtime/memory_files.h"

#include "runtime/file_reader.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tdl {
namespace {

std::string nameOf(const void* block, uint64_t size) {
    char name[MEMORY_FILE_NAME_CAPACITY];
    EXPECT_TRUE(makeMemoryFileName(name, sizeof name, block, size));
    return name;
}

TEST(MemoryFileName, SizeFirstThenTheWholeAddressEachPaddedToEight) {
    uint8_t block[31] = {};
    std::string name = nameOf(block, 31);
    char address[32];
    std::snprintf(address, sizeof address, "%8" PRIxPTR, reinterpret_cast<uintptr_t>(block));
    EXPECT_EQ(name, std::string("mem://      1f.") + address);
    EXPECT_GT(std::strlen(address), 8u) << "x86-64 stack addresses have more than 8 digits";
    // Small addresses are blank-padded like small sizes.
    EXPECT_EQ(nameOf(reinterpret_cast<void*>(0xabc), 0), "mem://       0.     abc");
    EXPECT_EQ(nameOf(reinterpret_cast<void*>(0x1), 0xFFFFFFFFu), "mem://ffffffff.       1");
    char small[16];
    EXPECT_FALSE(makeMemoryFileName(small, sizeof small, block, 31));
    char room[MEMORY_FILE_NAME_CAPACITY];
    EXPECT_FALSE(makeMemoryFileName(room, sizeof room, block, MEMORY_FILE_MAX_SIZE + 1));
}

TEST(MemoryFileName, ParsingReadsEveryDigitAndRefusesMalformedNames) {
    uintptr_t address = 0;
    uint64_t size = 0;
    ASSERT_TRUE(parseMemoryFileName("mem://      10.7f00deadbeef", address, size));
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(address, uintptr_t{0x7f00deadbeef});
    ASSERT_TRUE(parseMemoryFileName("mem://ABCDEF01.       1", address, size));
    EXPECT_EQ(size, 0xABCDEF01u);
    EXPECT_EQ(address, uintptr_t{1});

    const char* malformed[] = {
        "",
        "mem://",
        "MEM://      10.12345678",          // the prefix is case-sensitive
        "mem://      10",                   // no address
        "mem://      10.",                  // empty address
        "mem://      10.        ",          // blanks only
        "mem://      10x12345678",          // no point at offset 14
        "mem://     10.12345678",           // size field too short
        "mem://        .12345678",          // size field blank
        "mem://    -10.12345678",           // not hexadecimal
        "mem://      10.1234567g",          // garbage after the address
        "mem://      10.12345678 ",         // trailing blank
        "mem://      10.11112222333344445", // 17 digits do not fit an address
    };
    for (const char* name : malformed)
        EXPECT_FALSE(parseMemoryFileName(name, address, size)) << '"' << name << '"';
    EXPECT_FALSE(parseMemoryFileName(nullptr, address, size));
    EXPECT_TRUE(isMemoryFileName("mem://x"));
    EXPECT_FALSE(isMemoryFileName("mem:/"));
    EXPECT_FALSE(isMemoryFileName(nullptr));
}

TEST(MemoryFileRegistry, OnlyLiveRegisteredBlocksOpen) {
    std::vector<uint8_t> data = {'h', 'e', 'l', 'l', 'o'};
    FileReader reader{};

    // Forged: a well-formed name for memory nobody handed out (here a valid address, so a
    // raw read would not even crash: the registry alone refuses it).
    std::string forged = nameOf(data.data(), data.size());
    EXPECT_FALSE(fileReaderOpen(reader, forged.c_str()));
    EXPECT_EQ(reader.memBlock, nullptr);
    EXPECT_FALSE(fileReaderOpen(reader, "mem://      10.deadbeef"));
    EXPECT_FALSE(fileReaderOpen(reader, "mem://      10.0"));

    // Real.
    registerMemoryBlock(data.data(), data.size());
    ASSERT_TRUE(fileReaderOpen(reader, forged.c_str()));
    EXPECT_EQ(fileReaderSize(reader), 5);
    char got[5];
    EXPECT_TRUE(fileReaderRead(reader, got, 5));
    EXPECT_EQ(std::string(got, 5), "hello");
    EXPECT_EQ(fileReaderClose(reader), data.data());

    // A name that states more bytes than the block holds is refused; fewer is a prefix.
    EXPECT_FALSE(fileReaderOpen(reader, nameOf(data.data(), 6).c_str()));
    EXPECT_TRUE(fileReaderOpen(reader, nameOf(data.data(), 4).c_str()));
    EXPECT_EQ(fileReaderSize(reader), 4);
    // Another address inside the block is not the block.
    EXPECT_FALSE(fileReaderOpen(reader, nameOf(data.data() + 1, 1).c_str()));

    // Stale: once released, neither a new open nor a reader opened before may read it.
    ASSERT_TRUE(fileReaderOpen(reader, forged.c_str()));
    releaseMemoryBlock(data.data());
    EXPECT_FALSE(memoryBlockIsLive(data.data(), 5));
    EXPECT_FALSE(fileReaderRead(reader, got, 1));
    char line[16];
    EXPECT_FALSE(fileReaderReadLine(reader, line, sizeof line));
    FileReader other{};
    EXPECT_FALSE(fileReaderOpen(other, forged.c_str()));
    fileReaderClose(reader);
    releaseMemoryBlock(data.data()); // releasing twice is harmless
}

} // namespace
} // namespace tdl
