// Test support: the child process that holds a file open (see held_file.h).
#include "testing/held_file.h"

#include "platform/files.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace tdl::testing {

// Two pipes synchronise the processes. The child sends one byte on ready after its open attempt,
// then blocks reading release until every write end of release is closed. Any pipe or fork failure
// leaves holding_ false.
FileHeldByChild::FileHeldByChild(const std::string& path, Hold hold) {
    int ready[2], release[2];
    // O_CLOEXEC keeps these descriptors out of any program either process execs.
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(release, O_CLOEXEC) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    child_ = fork();
    if (child_ == 0) {
        close(ready[0]);
        close(release[1]);
        PlatformFile file = hold == Hold::Reading ? openFileForReading(path.c_str())
                                                  : openFileForAppending(path.c_str(), true);
        const char opened = file ? 1 : 0;
        // The byte is 1 or 0 by the open's result. If it cannot be sent, the child exits and the
        // parent's read sees end of file.
        if (write(ready[1], &opened, 1) != 1) _exit(1);
        // Held until the parent closes its end (or ends itself).
        char ignored = 0;
        // read returns 0 once the parent's write end closes, whether in the destructor or at the
        // parent's death; EINTR retries.
        while (read(release[0], &ignored, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char opened = 0;
    ssize_t got = 0;
    while ((got = read(ready[0], &opened, 1)) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    // child_ > 0 rules out a failed fork; in that case ready[1] is already closed and got is 0.
    holding_ = child_ > 0 && got == 1 && opened == 1;
}

FileHeldByChild::~FileHeldByChild() {
    // Closing the write end first is what ends the child's wait; waiting for the child before this
    // would block.
    if (release_ >= 0) close(release_);
    // With no forked child there is nothing to reap.
    if (child_ <= 0) return;
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace tdl::testing
