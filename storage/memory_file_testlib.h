// Test helper shared by the test binaries of several folders (header only): a copy of some
// bytes held as a registered memory block, named by its memory-file name, released and
// freed at the end.
#pragma once

#include "storage/memory_files.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tdl {

class MemoryFile {
  public:
    explicit MemoryFile(const std::vector<uint8_t>& bytes) {
        // One byte more, so that an empty block still has an address of its own.
        block_ = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
        if (!bytes.empty()) std::memcpy(block_, bytes.data(), bytes.size());
        registerMemoryBlock(block_, bytes.size());
        char name[MEMORY_FILE_NAME_CAPACITY];
        makeMemoryFileName(name, sizeof name, block_, bytes.size());
        name_ = name;
    }
    ~MemoryFile() {
        releaseMemoryBlock(block_);
        std::free(block_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const char* name() const { return name_.c_str(); }

  private:
    uint8_t* block_;
    std::string name_;
};

} // namespace tdl
