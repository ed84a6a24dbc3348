// Process service over /proc and POSIX: the command line of this process in Windows form.
#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tdl {

namespace {

bool needsQuotes(const std::string& argument) {
    return argument.empty() || argument.find_first_of(" \t\"") != std::string::npos;
}

void appendQuoted(std::string& line, const std::string& argument) {
    line += '"';
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped; before any other
        // character they stand for themselves.
        line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    // Before the closing quote every backslash is doubled, so none escapes it.
    line.append(backslashes * 2, '\\');
    line += '"';
}

} // namespace

std::string joinCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) line += ' ';
        if (needsQuotes(arguments[i]))
            appendQuoted(line, arguments[i]);
        else
            line += arguments[i];
    }
    return line;
}

std::string processCommandLine() {
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string raw;
    char chunk[4096];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        raw.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    // Each argument ends with a zero byte, so an empty argument shows as two in a row.
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        arguments.emplace_back(raw, start, end - start);
        start = end + 1;
    }
    return joinCommandLine(arguments);
}

} // namespace tdl
