// Test support: whole files, the diagnostic log and memory files (see file_contents.h).
#include "testing/file_contents.h"

#include "runtime/error_log.h"
#include "runtime/memory_files.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace tdl::testing {

// Opening with trunc lets a shorter Bytes replace the whole old file instead of overwriting only
// its start.
void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open gives an already-ended iterator range, so a missing file yields
    // empty Bytes.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int permissionBitsOf(const std::filesystem::path& path) {
    struct stat st;
    // Only the nine rwx bits are kept, so a file of mode 0644 returns 420 and the type and setuid
    // bits are dropped. Any stat failure gives -1.
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

std::string readErrorLog() {
    const std::string path = errorLogPath();
    // An empty log path maps to "" without touching the file system.
    return path.empty() ? std::string() : readText(path);
}

MemoryFile::MemoryFile(const std::string& content)
    : MemoryFile(Bytes(content.begin(), content.end())) {}

MemoryFile::MemoryFile(const Bytes& content) {
    bytes.reserve(content.size() + 1); // an empty block still has an address
    bytes.assign(content.begin(), content.end());
    // The block is registered, and later released, by the data() pointer. So bytes must not be
    // resized while the object lives: a reallocation would move the block away from what was
    // registered.
    registerMemoryBlock(bytes.data(), bytes.size());
    char buffer[MEMORY_FILE_NAME_CAPACITY];
    makeMemoryFileName(buffer, sizeof buffer, bytes.data(), bytes.size());
    name = buffer;
}

MemoryFile::~MemoryFile() {
    // Released by the same address that the constructor registered.
    releaseMemoryBlock(bytes.data());
}

} // namespace tdl::testing
