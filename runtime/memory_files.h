// Memory-file names: the "mem://" texts that name a block of memory holding a whole file,
// and the registry of the blocks the engine has handed out under such names. Only a live
// registered block can be opened through its name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tdl {

// The six characters that begin every memory-file name (case-sensitive).
constexpr char MEMORY_FILE_PREFIX[] = "mem://";
// Offsets of the size field and of the address field in a memory-file name.
constexpr int MEMORY_FILE_SIZE_OFFSET = 6;
constexpr int MEMORY_FILE_ADDRESS_OFFSET = 15;
// Room for the longest name: prefix, 8 size digits, '.', 16 address digits, terminator.
constexpr size_t MEMORY_FILE_NAME_CAPACITY = 32;
// Largest block a name can carry: the size field holds 8 hexadecimal digits.
constexpr uint64_t MEMORY_FILE_MAX_SIZE = 0xFFFFFFFFu;

// True when the first six characters of name are "mem://". Null is no memory-file name.
bool isMemoryFileName(const char* name);

// Writes the name of a block as "mem://%8x.%8lx": the size, then the address (taken as
// uintptr_t, so every digit of a 64-bit address is kept), each lower-case hexadecimal
// right-aligned in at least 8 characters padded with blanks. False, with nothing written,
// when size exceeds MEMORY_FILE_MAX_SIZE or the destination is smaller than
// MEMORY_FILE_NAME_CAPACITY.
bool makeMemoryFileName(char* destination, size_t destinationSize, const void* block,
                        uint64_t size);

// Reads a memory-file name back: the size field (blanks, then hexadecimal digits up to the
// '.' at offset 14) and the address field (blanks, then hexadecimal digits up to the end of
// the name, at most 16). False for anything else; nothing is said about the block.
bool parseMemoryFileName(const char* name, uintptr_t& address, uint64_t& size);

// The registry. Whoever hands a block out under a memory-file name registers it (its start
// and byte size) before the name leaves its hands, and releases it before the block is
// freed. Registering a start again replaces its size. Safe to call from any thread.
void registerMemoryBlock(const void* block, uint64_t size);
void releaseMemoryBlock(const void* block);

// True while block is registered and its registered size is at least size.
bool memoryBlockIsLive(const void* block, uint64_t size);

// The block a memory-file name names, when the name is well formed and its block is live
// with at least the stated size; size receives the stated size. Null otherwise, so a name
// that was forged, mistyped or that outlived its block opens nothing.
const uint8_t* findMemoryFile(const char* name, uint64_t& size);

} // namespace tdl
