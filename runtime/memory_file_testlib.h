// Test support for the storage tests: a registered memory block holding a text, with its
// memory-file name, released at the end of its scope.
#pragma once

#include "runtime/memory_files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tdl::testing {

struct MemoryFile {
    explicit MemoryFile(const std::string& text) {
        bytes.reserve(text.size() + 1); // an empty block still has an address
        bytes.assign(text.begin(), text.end());
        registerMemoryBlock(bytes.data(), bytes.size());
        char buffer[MEMORY_FILE_NAME_CAPACITY];
        makeMemoryFileName(buffer, sizeof buffer, bytes.data(), bytes.size());
        name = buffer;
    }
    ~MemoryFile() { releaseMemoryBlock(bytes.data()); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::vector<uint8_t> bytes;
    std::string name;
};

} // namespace tdl::testing
