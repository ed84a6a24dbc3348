#include "platform/memory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using namespace tdl;

namespace {

// Whether the mapping of the process that holds address carries the huge-page advice
// ("hg" among its VmFlags in /proc/self/smaps).
bool mappingAdvisedHuge(uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= address && address < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return (line + " ").find(" hg ") != std::string::npos;
    }
    return false;
}

// Whether every whole page inside [block, block + bytes) is resident.
bool pagesResident(const uint8_t* block, size_t bytes) {
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + 4095) & ~uintptr_t{4095};
    const uintptr_t last = (reinterpret_cast<uintptr_t>(block) + bytes) & ~uintptr_t{4095};
    std::string resident((last - first) / 4096, '\0');
    if (mincore(reinterpret_cast<void*>(first), last - first,
                reinterpret_cast<unsigned char*>(resident.data())) != 0)
        return false;
    for (char c : resident)
        if ((c & 1) == 0) return false;
    return true;
}

} // namespace

TEST(Memory, PreparedBlocksKeepTheirContentsAndGetTheirPagesAhead) {
    // A block that starts off any page boundary, filled before and after the advice.
    const size_t bytes = (size_t{9} << 20) + 123;
    uint8_t* raw = static_cast<uint8_t*>(std::malloc(bytes + 1));
    ASSERT_NE(raw, nullptr);
    uint8_t* block = raw + 1;
    for (size_t i = 0; i < bytes; i += 4096)
        block[i] = static_cast<uint8_t>(i >> 12);
    prepareLargeBlock(block, bytes);
    for (size_t i = 0; i < bytes; i += 4096)
        ASSERT_EQ(block[i], static_cast<uint8_t>(i >> 12)) << i;
    block[bytes - 1] = 7;
    EXPECT_EQ(block[bytes - 1], 7);

    // Where the kernel has transparent huge pages, the 2 MB pages inside the block are
    // advised; the advice is what the kernel records, whether or not it finds huge pages.
    if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(block);
        const uintptr_t firstLarge =
            (start + (uintptr_t{2} << 20) - 1) & ~((uintptr_t{2} << 20) - 1);
        EXPECT_TRUE(mappingAdvisedHuge(firstLarge));
    }
    std::free(raw);

    // A fresh mapping, never written, has all its pages once prepared (where the kernel
    // provides pages ahead).
    const size_t mapped = size_t{8} << 20;
    void* fresh = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(fresh, MAP_FAILED);
#ifdef MADV_POPULATE_WRITE
    if (madvise(fresh, 4096, MADV_POPULATE_WRITE) == 0) {
        prepareLargeBlock(fresh, mapped);
        EXPECT_TRUE(pagesResident(static_cast<uint8_t*>(fresh), mapped));
    }
#endif
    munmap(fresh, mapped);

    // Small and null blocks are left alone.
    uint8_t small[64] = {1, 2, 3};
    prepareLargeBlock(small, sizeof small);
    EXPECT_EQ(small[2], 3);
    prepareLargeBlock(nullptr, size_t{64} << 20);
}

// Zeroed blocks read 0; a large one occupies memory only where it has been touched (a page
// each, or a large page where the kernel gives them unasked), and all of it once written
// whole; a small one counts whole. Freed blocks can be had again.
TEST(Memory, ZeroedBlocksCountTheirTouchedPages) {
    EXPECT_EQ(allocateZeroedBlock(0), nullptr);
    EXPECT_EQ(zeroedBlockResidentBytes(nullptr, 100), 0u);
    freeZeroedBlock(nullptr, size_t{64} << 20);

    const size_t smallBytes = 1000;
    uint8_t* small = static_cast<uint8_t*>(allocateZeroedBlock(smallBytes));
    ASSERT_NE(small, nullptr);
    for (size_t i = 0; i < smallBytes; ++i)
        ASSERT_EQ(small[i], 0) << i;
    EXPECT_EQ(zeroedBlockResidentBytes(small, smallBytes), smallBytes);
    freeZeroedBlock(small, smallBytes);

    for (int round = 0; round < 2; ++round) {
        const size_t bytes = (size_t{64} << 20) + 100; // not a whole number of pages
        uint8_t* block = static_cast<uint8_t*>(allocateZeroedBlock(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u);
        EXPECT_EQ(zeroedBlockResidentBytes(block, bytes), 0u);
        for (size_t at : {size_t{0}, size_t{20} << 20, bytes - 1}) {
            EXPECT_EQ(block[at], 0) << at;
            block[at] = 1;
        }
        const size_t touched = zeroedBlockResidentBytes(block, bytes);
        EXPECT_GE(touched, 3u * 4096);
        EXPECT_LE(touched, size_t{6} << 20);
        for (size_t i = 0; i < bytes; i += 4096)
            block[i] = 2;
        EXPECT_EQ(zeroedBlockResidentBytes(block, bytes), bytes);
        freeZeroedBlock(block, bytes);
    }
}
