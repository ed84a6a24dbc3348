// Processes over POSIX: this process's command line from /proc in Windows form, posix_spawnp
// with no shell, descriptors above standard error closed in the child, detached reaping of
// children nobody waits for, and the environment through setenv/unsetenv.
#include "platform/process.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tdl {

std::string programPath() {
    char buffer[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return std::string();
    return std::string(buffer, static_cast<size_t>(n));
}

std::string programFolder() {
    const std::string path = programPath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash == 0 ? 1 : slash);
}

bool changeWorkingFolder(const char* folder) {
    return folder != nullptr && folder[0] != 0 && chdir(folder) == 0;
}

void ignoreBrokenPipes() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// One argument after the program name by the C runtime rules; p is advanced past it.
std::string takeArgument(const char*& p) {
    std::string word;
    bool quoted = false;
    while (*p != '\0' && (quoted || !isBlank(*p))) {
        if (*p == '\\') {
            size_t slashes = 0;
            while (*p == '\\') {
                ++slashes;
                ++p;
            }
            if (*p == '"') {
                word.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    word.push_back('"');
                    ++p;
                }
            } else {
                word.append(slashes, '\\');
            }
        } else if (*p == '"') {
            if (quoted && p[1] == '"') {
                word.push_back('"');
                p += 2;
            } else {
                quoted = !quoted;
                ++p;
            }
        } else {
            word.push_back(*p++);
        }
    }
    return word;
}

void* reapChild(void* argument) {
    const pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(argument));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
}

// Waits for the child on a detached thread; without a thread the child is left to be
// collected by a later wait of the process (rare: only when no thread can be made).
void reapInBackground(pid_t pid) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t thread;
    pthread_create(&thread, &attributes, reapChild,
                   reinterpret_cast<void*>(static_cast<intptr_t>(pid)));
    pthread_attr_destroy(&attributes);
}

} // namespace

std::vector<std::string> splitCommandLine(const char* commandLine) {
    std::vector<std::string> words;
    if (commandLine == nullptr) return words;
    const char* p = commandLine;
    while (isBlank(*p))
        ++p;
    if (*p == '\0') return words;
    // The program name: quotes group but escape nothing.
    std::string program;
    if (*p == '"') {
        ++p;
        while (*p != '\0' && *p != '"')
            program.push_back(*p++);
        if (*p == '"') ++p;
    } else {
        while (*p != '\0' && !isBlank(*p))
            program.push_back(*p++);
    }
    words.push_back(program);
    for (;;) {
        while (isBlank(*p))
            ++p;
        if (*p == '\0') break;
        words.push_back(takeArgument(p));
    }
    return words;
}

namespace {

// posix_spawnp of argv with default signal handling and only descriptors 0 to 2 open in
// the child; stdoutFd >= 0 becomes the child's standard output and the one-way pipe's other
// end, pipeEnd >= 0, is closed in it. 0 when the program could not be started.
pid_t spawnProgram(const std::vector<std::string>& argv, int stdoutFd, int pipeEnd) {
    if (argv.empty() || argv[0].empty()) return 0;
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const std::string& word : argv)
        arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return 0;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return 0;
    }
    if (pipeEnd >= 0) posix_spawn_file_actions_addclose(&actions, pipeEnd);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    // Only standard input, output and error reach the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int failed =
        posix_spawnp(&pid, arguments[0], &actions, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed != 0 || pid <= 0 ? 0 : pid;
}

} // namespace

ProcessId startProcess(const std::vector<std::string>& argv, bool willWait) {
    const pid_t pid = spawnProgram(argv, -1, -1);
    if (pid == 0) return 0;
    if (!willWait) reapInBackground(pid);
    return static_cast<ProcessId>(pid);
}

ProcessId startProcessReadingOutput(const std::vector<std::string>& argv, int& outputFd) {
    outputFd = -1;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return 0;
    const pid_t pid = spawnProgram(argv, ends[1], ends[0]);
    ::close(ends[1]);
    if (pid == 0) {
        ::close(ends[0]);
        return 0;
    }
    outputFd = ends[0];
    return static_cast<ProcessId>(pid);
}

bool waitForProcess(ProcessId process, uint32_t& exitCode) {
    if (process <= 0) return false;
    int status = 0;
    pid_t result;
    do {
        result = waitpid(static_cast<pid_t>(process), &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result != static_cast<pid_t>(process)) return false;
    if (WIFEXITED(status)) {
        exitCode = static_cast<uint32_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        exitCode = 128u + static_cast<uint32_t>(WTERMSIG(status));
    } else {
        exitCode = 0;
    }
    return true;
}

bool openWithDesktop(const char* path) {
    std::string argument = path != nullptr ? path : "";
    // A text led by '-' would be read as one of the opener's options: "./" keeps it a path
    // (such a text is never absolute, nor a URL).
    if (argument[0] == '-') argument.insert(0, "./");
    return startProcess({"xdg-open", argument}, false) != 0;
}

const char* readEnvironmentVariable(const char* name) {
    if (name == nullptr || name[0] == '\0') return nullptr;
    return std::getenv(name);
}

bool setEnvironmentVariable(const char* name, const char* value) {
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '=') != nullptr) return false;
    if (value == nullptr || value[0] == '\0') return unsetenv(name) == 0;
    return setenv(name, value, 1) == 0;
}

std::vector<std::string> environmentEntries() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

namespace {

// ---- Command line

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
        if (!needsQuotes(arguments[i]))
            line += arguments[i];
        else if (i == 0)
            line += '"' + arguments[i] + '"'; // the program name knows no escapes
        else
            appendQuoted(line, arguments[i]);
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
