// Memory service: preparing large blocks. Filling a freshly allocated block of hundreds of
// megabytes takes one page fault per page the first time each page is written; having the
// system provide the block's pages in one go, as large pages where it offers them
// (transparent huge pages on request), takes a small fraction of that. Any thread may call it.
#pragma once

#include <cstddef>

namespace tdl {

// Blocks of at least this many bytes are worth preparing.
inline constexpr size_t LARGE_BLOCK_BYTES = size_t{4} << 20;

// For a block the caller is about to write whole: asks the system to back the whole large
// pages inside [block, block + bytes) with large pages, then to provide every whole page of
// it now. Blocks below LARGE_BLOCK_BYTES, and a null block, are left alone. Only advice:
// the contents, the size and the lifetime of the block are unchanged, and where the system
// has no large pages or cannot provide pages ahead (or declines) nothing happens.
void prepareLargeBlock(void* block, size_t bytes);

} // namespace tdl
