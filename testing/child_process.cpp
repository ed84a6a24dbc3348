// Test support: child runs of this test binary, optionally under their own Xvfb (see
// child_process.h).
#include "testing/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tdl::testing {

namespace {

constexpr char XVFB_PATH[] = "/usr/bin/Xvfb";
// Set in a child that ranInFreshProcess started: the full name of the test it runs.
constexpr char FRESH_CHILD_VARIABLE[] = "TINDREL_TEST_FRESH_CHILD";

std::string runningTestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
}

// Waits for a child at most `seconds`, then kills it. Its exit code, or CHILD_KILLED.
int waitBounded(pid_t pid, int seconds) {
    // The child is polled with WNOHANG every 20 ms. A child ended by a signal, or a failed
    // waitpid, also yields CHILD_KILLED.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : CHILD_KILLED;
        if (done < 0) return CHILD_KILLED;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After the deadline the child is killed and then reaped, so no zombie is left behind.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return CHILD_KILLED;
}

// A virtual X server that chose a free display itself; stopped on destruction.
class Xvfb {
  public:
    Xvfb(int width, int height) {
        // Xvfb writes the display number it took to descriptor 3, then a line end.
        int fds[2];
        // O_CLOEXEC keeps both ends out of other children. The dup2 file action gives Xvfb a copy
        // on descriptor 3, and that copy does not carry the flag.
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const char* args[] = {"Xvfb",         "-displayfd", "3",   "-screen", "0",
                              screen.c_str(), "-nolisten",  "tcp", nullptr};
        if (posix_spawn(&pid_, XVFB_PATH, &actions, nullptr, const_cast<char**>(args), environ) !=
            0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write end, so read returns 0 if Xvfb exits without writing. That
        // ends the loop.
        close(fds[1]);
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The loop reads until a line end arrives or 20 s pass. A failed spawn leaves pid_ at 0,
        // skips the loop and leaves display_ empty.
        while (pid_ != 0 && std::chrono::steady_clock::now() < end &&
               number.find('\n') == std::string::npos) {
            if (poll(&pfd, 1, 100) <= 0) continue;
            char buffer[16];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<size_t>(n));
        }
        close(fds[0]);
        // For example, "99\n" gives ":99".
        if (number.find('\n') != std::string::npos)
            display_ = ":" + number.substr(0, number.find('\n'));
    }
    ~Xvfb() {
        if (pid_ == 0) return;
        // Xvfb is asked to stop with SIGTERM. waitBounded kills it if it has not ended within 10
        // s.
        kill(pid_, SIGTERM);
        waitBounded(pid_, 10);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = 0;
    std::string display_;
};

// Applies one change ("NAME=value" or "NAME") to a list of environment entries.
void applyChange(std::vector<std::string>& env, const std::string& change) {
    // Without an '=', the name is the whole change. Every "NAME=" entry is removed first, so a
    // change replaces a variable instead of duplicating it, and a bare name only removes it.
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(env, [&](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
    if (change.find('=') != std::string::npos) env.push_back(change);
}

} // namespace

bool xvfbInstalled() {
    return access(XVFB_PATH, X_OK) == 0;
}

int runChildTests(const ChildTestRun& run) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    std::unique_ptr<Xvfb> xvfb;
    if (run.ownXvfb) {
        if (!xvfbInstalled()) return CHILD_NOT_STARTED;
        xvfb = std::make_unique<Xvfb>(run.xvfbWidth, run.xvfbHeight);
        if (xvfb->display().empty()) return CHILD_NOT_STARTED;
        // Removing WAYLAND_DISPLAY and forcing SDL's x11 driver point the child at the private
        // server instead of the session's display.
        applyChange(env, "WAYLAND_DISPLAY");
        applyChange(env, "DISPLAY=" + xvfb->display());
        applyChange(env, "SDL_VIDEODRIVER=x11");
    }
    // These changes are applied after the Xvfb ones, so they win.
    for (const std::string& change : run.environment)
        applyChange(env, change);
    std::vector<char*> envp;
    // envp points into the strings in env, so env must stay unchanged until the spawn.
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // readlink does not add a terminator. The zero-filled buffer and the size minus 1 keep one in
    // place.
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return CHILD_NOT_STARTED;
    const std::string filter =
        "--gtest_filter=" + (run.filter.empty() ? runningTestName() : run.filter);
    // The extra flag lets a child run a test that is disabled in the normal run.
    const char* args[] = {self, filter.c_str(), "--gtest_also_run_disabled_tests", nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self, nullptr, nullptr, const_cast<char**>(args), envp.data()) != 0)
        return CHILD_NOT_STARTED;
    return waitBounded(child, run.timeoutSeconds);
}

bool ranInFreshProcess(ChildTestRun run) {
    const std::string name = runningTestName();
    const char* marker = std::getenv(FRESH_CHILD_VARIABLE);
    // In the child that this function started, the marker names the running test, so the call
    // returns false and the caller runs the test body. In the parent it spawns that child and
    // returns true, and the caller skips its body.
    if (marker != nullptr && name == marker) return false;
    run.filter = name;
    run.environment.push_back(std::string(FRESH_CHILD_VARIABLE) + "=" + name);
    const int status = runChildTests(run);
    // The child's exit status is 0 only when the test ran there and passed. A kill, a timeout or a
    // failed start gives CHILD_KILLED or CHILD_NOT_STARTED instead.
    EXPECT_EQ(status, 0) << name << " failed in its own process (its output is above)";
    return true;
}

} // namespace tdl::testing
