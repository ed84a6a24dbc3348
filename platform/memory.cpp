// Large-block advice through madvise(MADV_HUGEPAGE) on the 2 MB-aligned part of a block: the
// kernel then fills those ranges with huge pages when transparent huge pages are enabled "on
// request" (madvise) or always, and ignores the advice when they are off.
#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace tdl {

namespace {

constexpr uintptr_t HUGE_PAGE_BYTES = uintptr_t{2} << 20;

} // namespace

void adviseLargeBlock(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (block == nullptr || bytes < LARGE_BLOCK_BYTES) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    if (bytes > UINTPTR_MAX - start) return;
    const uintptr_t first = (start + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    const uintptr_t end = (start + bytes) & ~(HUGE_PAGE_BYTES - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

} // namespace tdl
