// The file-size-limited child process of runUnderFileSizeLimit.
#include "platform/file_size_limit_testlib.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace tdl::testing {

bool runUnderFileSizeLimit(uint64_t limitBytes, const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {static_cast<rlim_t>(limitBytes),
                                     static_cast<rlim_t>(limitBytes)};
        // Status 2 marks a limit that could not be set, apart from body's 1; the parent reports
        // false for either.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    // A wait broken by a signal is retried; any other wait error gives false without reaping the
    // child.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    // Only exit status 0 counts, so a child killed by a signal gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace tdl::testing
