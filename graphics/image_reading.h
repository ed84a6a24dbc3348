// Helpers the image readers share for outside data: owned byte blocks without exceptions,
// and exact reads that treat a stream ending early as an error, for files and memory-file
// names alike.
#pragma once

#include "runtime/file_reader.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace tdl {

struct FreeBytes {
    void operator()(uint8_t* p) const { std::free(p); }
};
using ByteBlock = std::unique_ptr<uint8_t[], FreeBytes>;

// A block of n bytes (uninitialised), or null for n <= 0 or when memory runs out.
ByteBlock allocateBytes(int64_t n);

// Bytes left in the reader's stream after its position (0 when none or closed).
int64_t imageBytesLeft(const FileReader& reader);

// Reads exactly n bytes; false when fewer than n remain, also from a memory-file name,
// whose reads FileReader itself would shorten silently.
bool readImageBytes(FileReader& reader, void* destination, int64_t n);

} // namespace tdl
