#include "platform/memory.h"

#include <gtest/gtest.h>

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

} // namespace

TEST(Memory, LargeBlockAdviceKeepsTheBlockAndMarksItsWholeLargePages) {
    // A block that starts off any page boundary, filled before and after the advice.
    const size_t bytes = (size_t{9} << 20) + 123;
    uint8_t* raw = static_cast<uint8_t*>(std::malloc(bytes + 1));
    ASSERT_NE(raw, nullptr);
    uint8_t* block = raw + 1;
    for (size_t i = 0; i < bytes; i += 4096)
        block[i] = static_cast<uint8_t>(i >> 12);
    adviseLargeBlock(block, bytes);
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

    // Small and null blocks are left alone.
    uint8_t small[64] = {1, 2, 3};
    adviseLargeBlock(small, sizeof small);
    EXPECT_EQ(small[2], 3);
    adviseLargeBlock(nullptr, size_t{64} << 20);
}
