// Key reads of a game on a real X server (the child's own Xvfb), keys pressed through XTEST:
// a game that reads keys in a loop without showing frames, and a key held or released while
// another window had the focus and the game was paused.
#include "frame/frame_step.h"
#include "frame/started_engine_testlib.h"
#include "graphics/graphics_globals.h"
#include "input/char_queue.h"
#include "input/input_state.h"
#include "input/keyboard.h"
#include "platform/x_server_client_testlib.h"
#include "runtime/runtime_globals.h"

#include <gtest/gtest.h>

namespace tdl {
namespace {

constexpr uint32_t KEY_A = 30;
constexpr uint32_t KEY_D = 32;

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
        if (!x.focusEngineWindow(mainWindow)) {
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

TEST_F(KeyReadsOnXServer, AKeyHeldWhileThePausedGameHadNoFocusReadsDownOnItsReturn) {
    if (!testing::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (testing::ranInFreshProcess(testing::childRunOnXServer(scratch))) return;
    ASSERT_TRUE(start());
    ASSERT_EQ(autoPauseEnabled, 1);
    const unsigned long other = x.createWindow();
    for (bool releasedAway : {false, true}) {
        SCOPED_TRACE(releasedAway ? "released while away" : "held through");
        key("d", true);
        showScreen();
        EXPECT_EQ(isKeyDown(KEY_D), 1);
        x.focus(other);
        // Frames until the window procedure has taken the focus loss in and paused the game.
        ASSERT_TRUE(testing::waitUntil([] {
            showScreen();
            return isPaused != 0;
        }));
        EXPECT_EQ(readKeyState(*inputState, KEY_D), 1) << "the copy kept while away";
        if (releasedAway) key("d", false);
        x.focus(engineWindow);
        // The frame waits in the pause loop for the focus, then polls the keyboard.
        showScreen();
        ASSERT_EQ(isPaused, 0);
        const int32_t expected = releasedAway ? 0 : 1;
        EXPECT_EQ(isKeyDown(KEY_D), expected) << "first poll with the focus back";
        for (int frame = 0; frame < 10; ++frame) {
            showScreen();
            EXPECT_EQ(isKeyDown(KEY_D), expected) << "frame " << frame;
        }
        if (!releasedAway) key("d", false);
        showScreen();
        EXPECT_EQ(isKeyDown(KEY_D), 0);
    }
}

} // namespace
} // namespace tdl
