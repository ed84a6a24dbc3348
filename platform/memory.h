// Memory service: advice on large blocks. Filling a freshly allocated block of hundreds of
// megabytes takes one page fault per page the first time each page is written; backing the
// block with large pages where the system offers them (transparent huge pages on request)
// takes a fraction of those faults. Any thread may call it.
#pragma once

#include <cstddef>

namespace tdl {

// Blocks of at least this many bytes are worth the advice.
inline constexpr size_t LARGE_BLOCK_BYTES = size_t{4} << 20;

// Asks the system to back the whole large pages inside the block [block, block + bytes)
// with large pages, before the block is first written. Blocks below LARGE_BLOCK_BYTES, and
// a null block, are left alone. Only advice: the contents, the size and the lifetime of the
// block are unchanged, and where the system has no large pages (or declines) nothing happens.
void adviseLargeBlock(void* block, size_t bytes);

} // namespace tdl
