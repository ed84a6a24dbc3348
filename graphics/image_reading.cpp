// Exact reads and byte blocks for the image readers.
#include "graphics/image_reading.h"

namespace tdl {

ByteBlock allocateBytes(int64_t n) {
    // Non-positive counts and counts beyond size_t give a null block without calling malloc.
    if (n <= 0 || static_cast<uint64_t>(n) > SIZE_MAX) return ByteBlock();
    return ByteBlock(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n))));
}

int64_t imageBytesLeft(const FileReader& reader) {
    const int64_t left = reader.size - reader.position;
    return left > 0 ? left : 0;
}

bool readImageBytes(FileReader& reader, void* destination, int64_t n) {
    // Checking the remaining count first refuses short reads instead of passing them on; zero
    // bytes succeed without a read.
    if (n < 0 || n > imageBytesLeft(reader)) return false;
    if (n == 0) return true;
    return fileReaderRead(reader, destination, n);
}

} // namespace tdl
