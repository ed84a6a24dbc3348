// Key reads of a game on a real X server (the child's own Xvfb), keys pressed through XTEST:
// a game that reads keys in a loop without showing frames.
#include "frame/frame_step.h"
#include "frame/started_engine_testlib.h"
#include "graphics/graphics_globals.h"
#include "input/char_queue.h"
#include "input/input_state.h"
#include "input/keyboard.h"
#include "platform/keyboard.h"
#include "platform/x_server_client_testlib.h"

#include <gtest/gtest.h>

namespace tdl {
namespace {

constexpr uint32_t KEY_A = 30;

// The started engine with its window focused, and the test's own client; in the child.
class KeyReadsOnXServer : public ::testing::Test {
  protected:
    bool start() {
        if (!engine.start("key reads") || !x.connected()) {
            ADD_FAILURE() << "no engine or no X client";
            return false;
        }
        started = true;
        x.setAutoRepeat(false);
        engineWindow = testing::x11WindowOf(mainWindow);
        x.focus(engineWindow);
        if (!testing::waitUntil([] { return windowHasKeyboardFocus(windowIdOf(mainWindow)); })) {
            ADD_FAILURE() << "the window never had the focus";
            return false;
        }
        showScreen();
        return true;
    }
    void TearDown() override {
        if (started) engine.stop();
    }
    // Presses or releases the key; on return its event waits in the engine's connection.
    void key(const char* keysym, bool down) {
        x.pressKey(x.keycodeOf(keysym), down);
        testing::syncVideoConnection(mainWindow);
    }
    // isKeyDown calls until the key reads `down`, at most `limit`; the calls made.
    static int readsUntil(uint32_t code, int32_t down, int limit) {
        int reads = 0;
        while (reads < limit) {
            ++reads;
            if (isKeyDown(code) == down) break;
        }
        return reads;
    }

    testing::ScratchFolder scratch;
    testing::StartedEngine engine;
    testing::XServerClient x;
    bool started = false;
    unsigned long engineWindow = 0;
};

TEST_F(KeyReadsOnXServer, AKeyPressedWhileTheGameReadsKeysWithoutFramesReadsDownSoon) {
    if (!testing::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (testing::ranInFreshProcess(testing::childRunOnXServer(scratch))) return;
    ASSERT_TRUE(start());
    while (popInputChar(*inputState) != 0) {
    }
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(isKeyDown(KEY_A), 0) << i;
    // From here on, no frame: the key reads refresh the state on their own.
    key("a", true);
    // The next refresh, at most KEY_READS_PER_POLL + 1 reads away, sees it.
    EXPECT_LE(readsUntil(KEY_A, 1, 1000), KEY_READS_PER_POLL + 1) << "A never read down";
    key("a", false);
    EXPECT_LE(readsUntil(KEY_A, 0, 1000), KEY_READS_PER_POLL + 1) << "A never read up";
    // The messages the refreshes read wait for the engine's pump, each once.
    showScreen();
    EXPECT_EQ(popInputChar(*inputState), 'a');
    EXPECT_EQ(popInputChar(*inputState), 0);
}

} // namespace
} // namespace tdl
