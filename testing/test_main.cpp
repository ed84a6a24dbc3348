// The main of every test binary: the headless test environment, death tests that start a
// fresh process, a check after each test that it left nothing behind that the tests of one
// process share, and a failed run when a test ends the process early.
#include "platform/events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Snapshots what every test of the process shares before each test and each suite, and
// fails the test (or suite) that ends with it changed: the environment, the current folder
// and the quit request. What was changed is put back, so later tests do not fail with it.
class SharedStateCheck : public ::testing::EmptyTestEventListener {
  public:
    void OnTestSuiteStart(const ::testing::TestSuite&) override { take(suiteState_); }
    void OnTestSuiteEnd(const ::testing::TestSuite& suite) override {
        compare(suiteState_, std::string("the suite ") + suite.name());
    }
    void OnTestStart(const ::testing::TestInfo&) override { take(testState_); }
    void OnTestEnd(const ::testing::TestInfo&) override { compare(testState_, "the test"); }

  private:
    struct State {
        std::vector<std::string> environment; // sorted "NAME=value" entries
        std::filesystem::path folder;
    };

    static std::vector<std::string> environment() {
        std::vector<std::string> entries;
        for (char** e = environ; *e; ++e)
            entries.push_back(*e);
        std::sort(entries.begin(), entries.end());
        return entries;
    }
    static void take(State& state) {
        state.environment = environment();
        std::error_code ignored;
        state.folder = std::filesystem::current_path(ignored);
    }
    static void compare(const State& before, const std::string& who) {
        const std::vector<std::string> now = environment();
        for (const std::string& entry : now)
            if (!std::binary_search(before.environment.begin(), before.environment.end(), entry)) {
                ADD_FAILURE() << who << " left the environment changed: " << entry;
                unsetenv(entry.substr(0, entry.find('=')).c_str());
            }
        for (const std::string& entry : before.environment)
            if (!std::binary_search(now.begin(), now.end(), entry)) {
                ADD_FAILURE() << who << " left the environment without " << entry;
                const size_t equals = entry.find('=');
                setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
            }
        std::error_code ignored;
        if (std::filesystem::current_path(ignored) != before.folder) {
            ADD_FAILURE() << who << " left the current folder at "
                          << std::filesystem::current_path(ignored);
            std::filesystem::current_path(before.folder, ignored);
        }
        if (tdl::takeQuitMessage(nullptr)) ADD_FAILURE() << who << " left a quit request";
    }

    State suiteState_;
    State testState_;
};

// Set once every test has run. A test that ends the process (exit reached outside a death
// test's child) would otherwise end the run early with the code it chose, often 0.
bool testsFinished = false;

void failAnEarlyExit() {
    if (testsFinished) return;
    std::fputs("the test process ended before its tests finished: a test called exit\n", stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
    // A death test's child is meant to end inside its test.
    bool deathTestChild = false;
    for (int i = 1; i < argc; ++i)
        deathTestChild |= std::string(argv[i]).rfind("--gtest_internal_run_death_test", 0) == 0;
    // Headless: SDL's offscreen video and dummy audio drivers, and no message box that waits
    // for a person. A value given from outside is kept.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("TINDREL_NONINTERACTIVE", "1", 0);
    // A death test's child starts as a fresh process running that test alone: forking a
    // process that already runs the GL driver's or the engine's threads can deadlock.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SharedStateCheck);
    if (!deathTestChild) std::atexit(failAnEarlyExit);
    const int result = RUN_ALL_TESTS();
    testsFinished = true;
    return result;
}
