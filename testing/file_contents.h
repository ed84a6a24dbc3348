// Test support: whole files as bytes or text, the diagnostic log's content, and blocks held
// as registered memory files under their memory-file names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tdl::testing {

using Bytes = std::vector<uint8_t>;

// Writes bytes as the whole file at path (replacing it).
void writeBytes(const std::filesystem::path& path, const Bytes& bytes);
// The whole file as bytes or as text; empty when it cannot be read.
Bytes readBytes(const std::filesystem::path& path);
std::string readText(const std::filesystem::path& path);

// The permission bits of what path names (links followed); -1 when nothing is there.
int permissionBitsOf(const std::filesystem::path& path);

// The diagnostic log's current content (the log of the temporary folder as it is now); ""
// when missing.
std::string readErrorLog();

// A copy of some bytes held as a registered memory block, with its memory-file name; the
// block is released at the end of the scope. An empty block still has an address.
struct MemoryFile {
    explicit MemoryFile(const std::string& content);
    explicit MemoryFile(const Bytes& content);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    Bytes bytes;
    std::string name;
};

} // namespace tdl::testing
