// Tests of the blocking waits and the text entry on a started engine (offscreen window),
// with real SDL events pushed by a scripted message hook on its n-th call: what ends each
// wait, that the waits let messages through and keep the processor idle, the entry's
// editing and cursor, and Escape and a closed window ending the run.
#include "frame/blocking_waits.h"
#include "frame/end_of_run.h"
#include "frame/frame_step.h"
#include "frame/startup.h"
#include "graphics/graphics_object.h"
#include "graphics/present.h"
#include "input/char_queue.h"
#include "input/input_state.h"
#include "input/mice.h"
#include "platform/gl.h"
#include "platform/window.h"
#include "platform/typed_input_testlib.h"

#include <GL/gl.h>
#include "testing/child_process.h"
#include "frame/started_engine_testlib.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <optional>
#include <string>

namespace tdl {
namespace {

namespace fs = std::filesystem;
using namespace tdl::testing;

// The hook's script: what to do on its n-th call.
int hookCalls = 0;
std::map<int, std::function<void()>> script;
std::function<void()> everyCall;

void scriptedHook() {
    ++hookCalls;
    if (everyCall) everyCall();
    auto it = script.find(hookCalls);
    if (it != script.end()) it->second();
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class BlockingWaitTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(engine.start("waits test")); }
    static void TearDownTestSuite() { engine.stop(); }
    void SetUp() override {
        hookCalls = 0;
        script.clear();
        everyCall = nullptr;
        win32MessageHook = scriptedHook;
        win32MessageHookState = 1;
        allowEscape = 1;
        for (auto& b : inputState->keyState)
            b = 0;
        while (popInputCharFlag(*inputState) != 0) {
        }
        ticker = std::make_unique<PaintTicker>(graphicsEngine->window);
    }
    void TearDown() override {
        ticker.reset();
        win32MessageHook = nullptr;
        win32MessageHookState = 0;
    }
    WindowHandle window() const { return graphicsEngine->window; }
    std::unique_ptr<PaintTicker> ticker;
    static inline testing::StartedEngine engine;
};

TEST_F(BlockingWaitTest, KeyWaitIgnoresEarlierCharactersAndKeysThatTypeNothing) {
    pushTypedText(window(), "q");
    pumpMessages(*graphicsEngine, nullptr);
    script[3] = [&] { pushSilentKeyDown(window(), SilentKey::LeftShift); };
    script[6] = [&] { pushSilentKeyDown(window(), SilentKey::RightArrow); };
    script[40] = [&] { pushTypedText(window(), "zz"); };
    waitForKey();
    EXPECT_GE(hookCalls, 40);
    EXPECT_EQ(popInputChar(*inputState), 0); // the rest of what was typed is gone too
}

TEST_F(BlockingWaitTest, MouseWaitSeesAHeldButtonReleasedThenPressAndReleaseAndStaysIdle) {
    pushLeftButton(window(), true, 5, 5);
    pumpMessages(*graphicsEngine, nullptr);
    ASSERT_TRUE(isAnyMouseButtonDown(*inputState));
    script[300] = [&] { pushLeftButton(window(), false, 5, 5); };
    script[600] = [&] { pushLeftButton(window(), true, 6, 6); };
    script[900] = [&] { pushLeftButton(window(), false, 6, 6); };
    const double cpu = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    waitForMouseButton();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(hookCalls, 900);
    // The processor time against the time waited: a busy machine only makes the wait longer.
    EXPECT_LT(cpuSeconds() - cpu, wall * 0.5) << "the wait kept the processor busy";
}

TEST_F(BlockingWaitTest, ClosingTheWindowEndsTheMouseWait) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            script[20] = [&] { pushWindowClose(window()); };
            waitForMouseButton();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

// Each step is pushed three hook calls after the one before it.
struct Typing {
    const char* start;
    std::vector<std::function<void(WindowHandle)>> steps;
    std::string result;
};

std::function<void(WindowHandle)> type(const char* utf8) {
    return [utf8](WindowHandle w) { pushTypedText(w, utf8); };
}
std::function<void(WindowHandle)> key(char control) {
    return [control](WindowHandle w) { pushControlKeyDown(w, control); };
}

TEST_F(BlockingWaitTest, TextEntryEditing) {
    const Typing cases[] = {
        {"abc", {key(13)}, "abc"},
        {"", {type("xy"), type("z"), key(13)}, "xyz"},
        {"", {key(8), type("a"), key(13)}, "a"},
        {"ab", {key(8), key(8), key(8), type("c"), key(13)}, "c"},
        {"", {key(9), key(13)}, "\t"},
        {"", {type("\xc3\xa9"), key(13)}, "\xe9"}, // byte 233 is a character, not an end
        {"",
         {type("\xc3\xbf"), type("1"), key(13)},
         "\xff"
         "1"},
    };
    for (const Typing& c : cases) {
        SCOPED_TRACE(c.result);
        hookCalls = 0;
        script.clear();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            auto step = c.steps[i];
            script[static_cast<int>(3 * (i + 1))] = [this, step] { step(window()); };
        }
        StringValue text(c.start);
        inputText(text, 10, 10, 1);
        EXPECT_EQ(std::string(text.buf, static_cast<size_t>(text.length)), c.result);
    }
    script.clear();
    hookCalls = 0;
    script[3] = [&] { pushTypedText(window(), "12ab"); };
    script[6] = [&] { pushControlKeyDown(window(), 13); };
    int32_t n = -1;
    inputTextInt(&n, 0, 0, 0);
    EXPECT_EQ(n, 12);
    hookCalls = 0;
    script.clear();
    script[3] = [&] { pushControlKeyDown(window(), 13); };
    inputTextInt(&n, 0, 0, 0);
    EXPECT_EQ(n, 0);
    hookCalls = 0;
    script.clear();
    script[3] = [&] { pushTypedText(window(), "2.5e1"); };
    script[6] = [&] { pushControlKeyDown(window(), 13); };
    double d = 0;
    inputTextFloat(&d, 0, 0, 0);
    EXPECT_EQ(d, 25.0);
}

// The frames the cursor test sees: most lit pixels near (0, 0) in each frame presented since
// the test began, read back just before its swap.
struct CursorFrames {
    int height = 0;
    uint64_t swapsAtStart = 0;
    std::map<uint64_t, int> litByFrame;
    WindowHandle window{};
    bool endPushed = false;
};
CursorFrames* cursorFrames = nullptr;

void readCursorFrame() {
    CursorFrames& c = *cursorFrames;
    const uint64_t frame = bufferSwapCount() - c.swapsAtStart;
    unsigned char pixels[32 * 32 * 4];
    glReadBuffer(GL_BACK);
    glReadPixels(0, c.height - 32, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    int lit = 0;
    for (int i = 0; i < 32 * 32; ++i)
        if (pixels[4 * i] > 128) ++lit;
    c.litByFrame[frame] = lit;
    // Return ends the entry; it is read in the frame after this one.
    if (frame >= 45 && !c.endPushed) {
        c.endPushed = true;
        pushControlKeyDown(c.window, 13);
    }
}

// The cursor shows from the 21st idle frame on, for 21 frames. Every presented frame is read
// back before its swap, so the count holds however the frames are spread in time.
TEST_F(BlockingWaitTest, CursorAppearsAfterTwentyOneIdleFrames) {
    // The frame count is taken from a fresh window: after earlier entries in the same window
    // the first lit frame moves, so the test runs in a process of its own.
    if (testing::ranInFreshProcess()) return;
    CursorFrames frames;
    int width = 0;
    ASSERT_TRUE(getWindowSize(window(), width, frames.height));
    frames.swapsAtStart = bufferSwapCount();
    frames.window = window();
    cursorFrames = &frames;
    setBufferSwapObserver(readCursorFrame);
    StringValue text("");
    inputText(text, 0, 0, 0);
    setBufferSwapObserver(nullptr);
    cursorFrames = nullptr;
    std::string seen;
    for (const auto& [frame, lit] : frames.litByFrame)
        seen += std::to_string(frame) + ":" + std::to_string(lit) + " ";
    // Frame 0 is the entry's first (the text without cursor), frame k its k-th pass.
    ASSERT_GE(frames.litByFrame.size(), 46u) << seen;
    for (const auto& [frame, lit] : frames.litByFrame) {
        if (frame <= 20 || (frame >= 42 && frame <= 45)) {
            EXPECT_EQ(lit, 0) << "cursor out of its time, frame " << frame << ": " << seen;
        } else if (frame >= 21 && frame <= 41) {
            EXPECT_GT(lit, 0) << "no cursor in idle frame " << frame << ": " << seen;
        }
    }
}

TEST_F(BlockingWaitTest, EscapeDuringEntryEndsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs the test again from its start: it takes the parent's file name.
    std::optional<testing::ScopedEnvironmentVariable> outName;
    if (std::getenv("TDL_WAITS_STDOUT") == nullptr)
        outName.emplace("TDL_WAITS_STDOUT", engine.scratch().at("stdout.txt").c_str());
    const std::string out = std::getenv("TDL_WAITS_STDOUT");
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, 1) < 0) std::exit(4);
            // Without keyboard focus the poll keeps the engine's copy, set here.
            script[10] = [] { inputState->keyState[1] = 0x80; };
            StringValue text("");
            inputText(text, 0, 0, 0);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(s.str().find("exit"), std::string::npos);
}

} // namespace
} // namespace tdl
