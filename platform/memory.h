// Memory service: preparing large blocks, and zeroed blocks that come and go. Filling a freshly
// allocated block of hundreds of megabytes takes one page fault per page the first time each page
// is written; having the system provide the block's pages in one go, as large pages where it offers
// them (transparent huge pages on request), takes a small fraction of that. Any thread may call it.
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

// Zeroed storage for large arrays that are given back while the program runs. A block of at
// least LARGE_BLOCK_BYTES comes straight from the system rather than the heap: its pages read
// 0 and are provided as they are first touched (or ahead, through prepareLargeBlock), and
// freeing it returns them all at once without changing how the heap serves anything else
// (the heap sizes its own reserves by the large blocks freed into it). Smaller blocks come
// zeroed from the heap. Null when bytes is 0 or the memory cannot be had. Free a block with
// freeZeroedBlock and the same byte count; a null block is ignored there.
void* allocateZeroedBlock(size_t bytes);
void freeZeroedBlock(void* block, size_t bytes);
// Bytes of such a block (given with its byte count) that occupy memory now: for a block of at
// least LARGE_BLOCK_BYTES the whole pages touched so far (the system's count), for a smaller
// one all of its bytes; 0 for a null block.
size_t zeroedBlockResidentBytes(const void* block, size_t bytes);

} // namespace tdl
