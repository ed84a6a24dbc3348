// A benchmark's scratch folder: made fresh under TMPDIR (or /tmp) and removed, with all it
// holds, when the benchmark's files go.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

// A new folder named prefix + six characters; empty when it cannot be made.
inline std::string makeScratchFolder(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// Removes the folder and everything in it; an empty path is ignored.
inline void removeScratchFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

} // namespace bench
