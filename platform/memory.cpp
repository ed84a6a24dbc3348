// Large blocks through madvise: MADV_HUGEPAGE on the 2 MB-aligned part of a block (the kernel
// fills those ranges with huge pages when transparent huge pages are enabled "on request" or
// always, and ignores the advice when they are off), then MADV_POPULATE_WRITE on its whole
// pages (Linux 5.14 and later; older kernels refuse it and the pages come at first write).
#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>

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

} // namespace tdl
