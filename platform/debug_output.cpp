// Debugger service over /proc: the tracer test and the debugger output on standard error.
#include "platform/debug_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tdl {

// Reads at most 4095 bytes of /proc/self/status, retrying reads cut short by a signal, then finds
// the TracerPid line; a tracer's id starts with a digit 1 to 9, so a value of 0 or a missing field
// gives false.
bool debuggerAttached() {
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[4096];
    size_t used = 0;
    while (used < sizeof text - 1) {
        ssize_t got = read(fd, text + used, sizeof text - 1 - used);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        used += static_cast<size_t>(got);
    }
    close(fd);
    // Terminates what was read so strstr stops at its end.
    text[used] = 0;
    const char* field = std::strstr(text, "\nTracerPid:");
    if (field == nullptr) return false;
    field += std::strlen("\nTracerPid:");
    while (*field == ' ' || *field == '\t')
        ++field;
    return *field >= '1' && *field <= '9';
}

void writeDebugOutput(const char* text) {
    if (text == nullptr || !debuggerAttached()) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

} // namespace tdl
