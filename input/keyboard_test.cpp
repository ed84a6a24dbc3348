// Tests of the input object's keyboard: the fallback key map, the focus gate and the kept
// key state, the poll counter, and the set-up's failure log lines.
#include "input/fake_keyboard_testlib.h"
#include "input/input_state.h"
#include "input/input_test_window_testlib.h"
#include "input/keyboard.h"
#include "platform/window.h"
#include "runtime/error_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tdl {
namespace {

// Wraps the test window's log reader so each test can compare the error log with one exact string.
std::string readLog() {
    return InputTestWindow::readLog();
}

class KeyboardTest : public ::testing::Test {
  protected:
    // The fake keyboard is reset before each test so that down flags, counters and focus from an
    // earlier test do not carry over. The global inputState is pointed at this fixture's state so
    // that isKeyDown and the other global reads reach it.
    void SetUp() override {
        fakeKeyboard = FakeKeyboard{};
        ASSERT_TRUE(env.open("keys"));
        window = env.window;
        inputState = &state;
        constructInput(state);
    }
    // Clears the global after destroying the object, so that no read between tests reaches the
    // destroyed state.
    void TearDown() override {
        destroyInput(state);
        inputState = nullptr;
        env.close();
    }
    // Focus goes to this window by putting its id in the fake; off stores 0 instead.
    void focus(bool on) { fakeKeyboard.focusWindowId = on ? windowIdOf(window) : 0; }

    InputState state;
    InputTestWindow env;
    WindowHandle window = nullptr;
};

// The loop checks all four reserved records, not only the one counted, so records added later by
// growth start from the same reference point of 100,100.
TEST_F(KeyboardTest, ConstructedObjectHasOneMouseRecordWithRoomForFour) {
    EXPECT_EQ(state.mice.count, 1u);
    EXPECT_EQ(state.mice.capacity, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(state.mice.data[i].refX, 100);
        EXPECT_EQ(state.mice.data[i].refY, 100);
        EXPECT_EQ(state.mice.data[i].x, 0);
    }
    EXPECT_EQ(state.charQueue.capacity, 0u);
    EXPECT_EQ(state.keyboard, nullptr);
    EXPECT_EQ(state.cursorVisible, 0);
}

// Each expected value follows from the table's runs. Scan 43 is index 4 of the run starting at 39,
// so it gives 191. Scan 58 is the last slot of the run starting at 51, which holds 0. Codes in no
// run, such as 84, 89, 129, 202 and 255, keep 255.
TEST_F(KeyboardTest, GermanFallbackMapAndIdentityMap) {
    buildKeyMap(state, false);
    struct Case {
        int scan, vk;
    } cases[] = {
        {0, 13},    {1, 27},    {2, 49},    {11, 48},  {14, 8},    {21, 90},  {26, 186}, {28, 13},
        {29, 17},   {30, 65},   {39, 192},  {43, 191}, {44, 89},   {53, 189}, {56, 18},  {57, 32},
        {58, 0},    {59, 112},  {68, 121},  {70, 145}, {74, 109},  {82, 96},  {83, 110}, {86, 226},
        {87, 122},  {88, 123},  {156, 13},  {157, 17}, {181, 111}, {184, 18}, {199, 36}, {201, 33},
        {203, 37},  {205, 39},  {207, 35},  {211, 46}, {219, 91},  {221, 93}, {84, 255}, {89, 255},
        {129, 255}, {202, 255}, {255, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state.keyMap[c.scan], c.vk) << "scan " << c.scan;
    // The identity build overwrites every entry, so nothing from the German map above survives it.
    buildKeyMap(state, true);
    for (int i = 0; i < KEY_CODE_COUNT; ++i)
        EXPECT_EQ(state.keyMap[i], i);
}

// No focus(true) here, so the device cannot be acquired. Set-up still returns INPUT_OK and keeps
// the device, with one log line.
TEST_F(KeyboardTest, SetUpWithoutFocusLogsTheFirstAcquireFailure) {
    EXPECT_EQ(initInput(state, window, nullptr, false), INPUT_OK);
    ASSERT_NE(state.keyboard, nullptr);
    EXPECT_EQ(readLog(), "can't aquire keyboard - first try\n");
    EXPECT_EQ(state.keyMap[44], 44); // identity while a keyboard device exists
    EXPECT_EQ(state.cursorVisible, 1);
}

// Key code 21 falls in the run starting at 16 at index 5, which holds virtual key 90.
TEST_F(KeyboardTest, SetUpWithoutKeyboardServiceFallsBack) {
    fakeKeyboard.available = false;
    EXPECT_EQ(initInput(state, window, nullptr, false), INPUT_NO_DIRECT_INPUT);
    EXPECT_EQ(state.keyboard, nullptr);
    EXPECT_EQ(readLog(), "No DX_Input\n");
    EXPECT_EQ(state.keyMap[21], 90);
    // Fallback reads go through the virtual-key map, whatever has focus.
    fakeKeyboard.virtualDown[90] = true;
    EXPECT_EQ(isKeyDown(21), 1);
    // Code 44 maps to virtual key 89, which is not down.
    EXPECT_EQ(isKeyDown(44), 0);
    fakeKeyboard.virtualDown[13] = true;
    EXPECT_EQ(isKeyDown(0), 1);   // code 0 reads Enter
    EXPECT_EQ(isKeyDown(156), 1); // keypad Enter reads Enter
}

TEST_F(KeyboardTest, PollReadsOnlyWithFocusAndKeepsStateAcrossFocusLoss) {
    focus(true);
    ASSERT_EQ(initInput(state, window, nullptr, false), INPUT_OK);
    EXPECT_EQ(readLog(), "");
    fakeKeyboard.down[57] = true;
    pollKeyboard(state);
    EXPECT_EQ(readKeyState(state, 57), 1);
    EXPECT_EQ(readKeyState(state, 57 + 256), 1); // only the low 8 bits count
    // Focus lost while Space is held: the engine's copy keeps it down.
    focus(false);
    fakeKeyboard.down[57] = false;
    // The unchanged read counter shows that a poll without focus never touches the device.
    int reads = fakeKeyboard.reads;
    pollKeyboard(state);
    EXPECT_EQ(fakeKeyboard.reads, reads);
    EXPECT_EQ(readKeyState(state, 57), 1);
    // Once focus is back, the next poll reads the released key.
    focus(true);
    pollKeyboard(state);
    EXPECT_EQ(readKeyState(state, 57), 0);
    EXPECT_EQ(readKeyState(state, 0), 0);
}

// The first 128 calls each add 1 to the counter and read the state of the poll made before Space
// went down. The 129th call finds 128 + 1 > 128, resets the counter and polls.
TEST_F(KeyboardTest, IsKeyDownPollsAgainOnThe129thRead) {
    focus(true);
    ASSERT_EQ(initInput(state, window, nullptr, false), INPUT_OK);
    // The counter is global and earlier tests leave it non-zero.
    keyPollCounter = 0;
    pollKeyboard(state);
    fakeKeyboard.down[57] = true;
    for (int i = 0; i < KEY_READS_PER_POLL; ++i)
        ASSERT_EQ(isKeyDown(313), 0) << i;
    EXPECT_EQ(keyPollCounter, KEY_READS_PER_POLL);
    EXPECT_EQ(isKeyDown(313), 1); // 313 & 0xFF = 57
    EXPECT_EQ(keyPollCounter, 0);
}

} // namespace
} // namespace tdl
