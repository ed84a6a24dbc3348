// Large blocks through madvise: MADV_HUGEPAGE on the 2 MB-aligned part of a block (the kernel
// fills those ranges with huge pages when transparent huge pages are enabled "on request" or
// always, and ignores the advice when they are off), then MADV_POPULATE_WRITE on its whole
// pages (Linux 5.14 and later; older kernels refuse it and the pages come at first write).
// Large zeroed blocks are private anonymous mappings of their own.
#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace tdl {

namespace {

constexpr uintptr_t PAGE_BYTES = 4096;
constexpr uintptr_t HUGE_PAGE_BYTES = uintptr_t{2} << 20;

// Advice for the whole `unit`-aligned pages inside [start, end).
void advise(uintptr_t start, uintptr_t end, uintptr_t unit, int advice) {
    const uintptr_t first = (start + unit - 1) & ~(unit - 1);
    const uintptr_t last = end & ~(unit - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, advice);
}

} // namespace

void prepareLargeBlock(void* block, size_t bytes) {
    if (block == nullptr || bytes < LARGE_BLOCK_BYTES) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    if (bytes > UINTPTR_MAX - start) return;
    const uintptr_t end = start + bytes;
#ifdef MADV_HUGEPAGE
    advise(start, end, HUGE_PAGE_BYTES, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    advise(start, end, PAGE_BYTES, MADV_POPULATE_WRITE);
#endif
}

void* allocateZeroedBlock(size_t bytes) {
    if (bytes == 0) return nullptr;
    if (bytes < LARGE_BLOCK_BYTES) return std::calloc(bytes, 1);
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

size_t zeroedBlockResidentBytes(const void* block, size_t bytes) {
    if (block == nullptr) return 0;
    if (bytes < LARGE_BLOCK_BYTES) return bytes;
    // A mapping of its own, so it starts on a page; its pages are asked about a run at a time.
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const size_t pages = (bytes + PAGE_BYTES - 1) / PAGE_BYTES;
    constexpr size_t RUN = 4096;
    unsigned char resident[RUN];
    size_t count = 0;
    for (size_t first = 0; first < pages; first += RUN) {
        const size_t run = pages - first < RUN ? pages - first : RUN;
        if (mincore(reinterpret_cast<void*>(start + first * PAGE_BYTES), run * PAGE_BYTES,
                    resident) != 0)
            return bytes; // not known: all of it
        for (size_t i = 0; i < run; ++i)
            count += resident[i] & 1;
    }
    const size_t held = count * PAGE_BYTES;
    return held < bytes ? held : bytes;
}

void freeZeroedBlock(void* block, size_t bytes) {
    if (block == nullptr) return;
    if (bytes < LARGE_BLOCK_BYTES) {
        std::free(block);
        return;
    }
    munmap(block, bytes);
}

} // namespace tdl
