// Test support: the file-size-limited child process of runUnderFileSizeLimit (see
// file_size_limit.h).
#include "testing/file_size_limit.h"

#include "testing/file_contents.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>

namespace tdl::testing {

// The limit is set only in the child, so the test process keeps its own file sizes. Exit code 0 or
// 1 carries body's result and 2 a failed setrlimit, which the parent reads as false.
bool runUnderFileSizeLimit(uint64_t limitBytes, const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits are both limitBytes, so body cannot raise its own limit again.
        const struct rlimit limit = {static_cast<rlim_t>(limitBytes),
                                     static_cast<rlim_t>(limitBytes)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    // Retries only on EINTR. Any other waitpid failure reports false.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    // A child ended by a signal fails WIFEXITED and so counts as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// Errors are swallowed, so an unreadable folder yields an empty set.
std::set<std::string> namesBeside(const std::filesystem::path& path) {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ignored))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

bool failedSaveKeepsOldFile(const std::string& path, uint64_t limitBytes,
                            const std::function<bool(const char*)>& save) {
    // The old content cycles a..z over limitBytes + 1000 bytes: a limit of 4096 gives 5096 bytes
    // "abc…zabc…".
    std::string old(static_cast<size_t>(limitBytes) + 1000, '\0');
    for (size_t i = 0; i < old.size(); ++i)
        old[i] = static_cast<char>('a' + i % 26);
    // Written in the parent before the fork, so the old file may exceed the limit.
    std::ofstream(path, std::ios::binary) << old;
    const std::set<std::string> before = namesBeside(path);
    // save's result is negated, so the child exits 0 only when save reported failure.
    const bool refused = runUnderFileSizeLimit(limitBytes, [&] { return !save(path.c_str()); });
    return refused && readText(path) == old && namesBeside(path) == before;
}

} // namespace tdl::testing
