// Whole-program benches: starting a program as a child with its output collected, its
// "KEY value" lines read back, and its peak resident memory and CPU time from wait4; the
// median of a few interleaved runs; and this thread's processor time, for benches that time
// the engine and a peer in turn in one process.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

inline long long monotonicNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct ChildRun {
    bool exitedWithZero = false;
    long long startedNs = 0; // CLOCK_MONOTONIC just before the child was started
    long maxRssKb = 0;       // peak resident memory
    double cpuSeconds = 0;   // user + system, every thread
    std::string output;      // standard output; standard error goes to /dev/null

    // The value of the first "key value" line, or `otherwise`.
    double value(const std::string& key, double otherwise = 0.0) const {
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
                line[key.size()] == ' ')
                return std::atof(line.c_str() + key.size() + 1);
        return otherwise;
    }
};

// Runs args[0] with the rest as its arguments and the environment of this process; with
// `input`, that text is the child's standard input (else it shares this process's).
inline ChildRun runChild(const std::vector<std::string>& args, const std::string& input = {}) {
    ChildRun run;
    int out[2];
    if (pipe(out) != 0) return run;
    int in[2] = {-1, -1};
    if (!input.empty() && pipe(in) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (in[0] >= 0) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    run.startedNs = monotonicNs();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (in[0] >= 0) {
        close(in[0]);
        // The input fits the pipe's buffer (a few KiB), so the write does not wait for the
        // child; a child that stops early shows as a missing result, not a stuck bench.
        if (spawned == 0) {
            const ssize_t written = write(in[1], input.data(), input.size());
            (void)written;
        }
        close(in[1]);
    }
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.exitedWithZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.maxRssKb = usage.ru_maxrss;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
    };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return run;
}

// This thread's processor time (user and system) in microseconds: a busy machine's other
// work does not count, the system calls of the timed work do.
inline double threadMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0) return 0.0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The path of this program, so that it can start itself as a child.
inline std::string selfPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

} // namespace bench
