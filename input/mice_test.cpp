// Tests of the mice: the pointer mode and its log line, record selection and growth, the
// three device paths (touch slots, exclusive device, system cursor), readings against the
// reference point, the show/hide step and the screen-term commands.
#include "graphics/graphics_object.h"
#include "graphics/screen_commands.h"
#include "input/fake_keyboard_testlib.h"
#include "input/fake_pointer_testlib.h"
#include "input/input_state.h"
#include "input/input_test_window_testlib.h"
#include "input/mice.h"
#include "platform/window.h"
#include "runtime/error_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace tdl {
namespace {

std::string readLog() {
    return InputTestWindow::readLog();
}

// Counts occurrences of part in text. Each search resumes one character after the last match, so
// overlapping matches count: "aa" occurs twice in "aaa".
size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class MiceTest : public ::testing::Test {
  protected:
    // The fakes and touch slots are reset before the window opens, so no value from an earlier
    // test reaches initialisation. The global inputState is pointed at this fixture's state before
    // constructInput runs. Single-mouse mode is the default here; tests of other modes set
    // pointerMode themselves, and the pointer-mode test resets it to unknown.
    void SetUp() override {
        fakeKeyboard = FakeKeyboard{};
        fakePointer = FakePointer{};
        for (auto& slot : touchSlots)
            slot = TouchSlot{};
        ASSERT_TRUE(env.open("mice"));
        window = env.window;
        inputState = &state;
        constructInput(state);
        state.window = window;
        pointerMode = POINTER_MODE_SINGLE_MOUSE;
        resetVirtualScreenGlobals();
    }
    // graphicsEngine may point at gfx, which this fixture owns, so it is cleared here. pointerMode
    // goes back to unknown.
    void TearDown() override {
        graphicsEngine = nullptr;
        destroyInput(state);
        inputState = nullptr;
        pointerMode = POINTER_MODE_UNKNOWN;
        env.close();
    }
    // The fake keyboard's focused window id stands for focus: this window's id, or 0 for none. The
    // lost-device and no-focus tests show that acquiring the exclusive device depends on it.
    void focus(bool on) { fakeKeyboard.focusWindowId = on ? windowIdOf(window) : 0; }
    // An acquired exclusive device as initInput leaves it, with the pointer hidden.
    void useExclusiveDevice() {
        focus(true);
        // Without focus this call returns INPUT_MOUSE_NOT_ACQUIRED instead, which is why focus is
        // set first.
        ASSERT_EQ(initInput(state, window, nullptr, true), INPUT_OK);
        ASSERT_NE(state.mouse, nullptr);
    }
    // Indexes by activeMouse on every call, so after a selection it names the newly active record.
    MouseRecord& record() { return state.mice.data[state.activeMouse]; }
    // With reset set, the read also moves the record's reference point to the position it reports
    // from; in the shown-pointer test refX becomes 30.
    MouseReading read(bool reset) {
        MouseReading r;
        readMouseState(state, &r, reset);
        return r;
    }
    // A graphics object of W x H device pixels (no GL is needed by the mouse commands).
    OpenGLLumora& graphics(int32_t W, int32_t H, int32_t orientation) {
        gfx = std::make_unique<OpenGLLumora>();
        gfx->windowWidth = W;
        gfx->windowHeight = H;
        gfx->orientation = orientation;
        graphicsEngine = gfx.get();
        return *gfx;
    }

    InputState state;
    InputTestWindow env;
    WindowHandle window = nullptr;
    std::unique_ptr<OpenGLLumora> gfx;
};

TEST_F(MiceTest, PointerModeFollowsSystemVersionAndIsLoggedOnce) {
    struct Case {
        int32_t major, minor, count;
        const char* line;
    } cases[] = {{6, 2, 32, "Win: 6, 2\n"},
                 {10, 0, 32, "Win: 10, 0\n"},
                 {6, 1, 1, "Win: 6, 1\n"},
                 {5, 1, 1, "Win: 5, 1\n"}};
    // For each case the log file is removed and the mode reset to unknown. Three count queries and
    // one selection must then look up the version once and write its line once. Versions 6.2 and
    // 10.0 give 32 mice; 6.1 and 5.1 give 1.
    for (const Case& c : cases) {
        std::filesystem::remove(errorLogPath());
        pointerMode = POINTER_MODE_UNKNOWN;
        fakePointer.major = c.major;
        fakePointer.minor = c.minor;
        fakePointer.versionQueries = 0;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(getMouseCountCommand(), c.count) << c.line;
        setActiveMouse(state, 0);
        EXPECT_EQ(fakePointer.versionQueries, 1) << c.line;
        EXPECT_EQ(countOf(readLog(), c.line), 1u) << c.line;
    }
}

TEST_F(MiceTest, SelectingGrowsRecordsToMouseCountAndFallsBackToZero) {
    pointerMode = POINTER_MODE_POINTER_MESSAGES;
    record().x = 7;
    record().refX = 8;
    // Selecting 31 grows the records to the 32-mouse count with capacity 33. Record 0 is kept, and
    // each new record starts at position 0, 0 with reference 100, 100 and no wheel.
    selectMouse(31);
    EXPECT_EQ(state.activeMouse, 31);
    EXPECT_EQ(state.mice.count, 32u);
    EXPECT_EQ(state.mice.capacity, 33u);
    EXPECT_EQ(state.mice.data[0].x, 7); // old record kept
    EXPECT_EQ(state.mice.data[0].refX, 8);
    for (uint32_t i = 1; i < 32; ++i) {
        const MouseRecord& m = state.mice.data[i];
        EXPECT_EQ(m.x, 0);
        EXPECT_EQ(m.y, 0);
        EXPECT_EQ(m.refX, 100);
        EXPECT_EQ(m.refY, 100);
        EXPECT_EQ(m.wheel, 0);
    }
    // For the out-of-range numbers 40 and -3, selectMouse falls back to record 0. setActiveMouse
    // instead turns 99 into the last record, 31, and grows nothing.
    selectMouse(40);
    EXPECT_EQ(state.activeMouse, 0);
    selectMouse(-3);
    EXPECT_EQ(state.activeMouse, 0);
    setActiveMouse(state, 99); // the engine call clamps instead
    EXPECT_EQ(state.activeMouse, 31);
    EXPECT_EQ(state.mice.count, 32u);

    // One mouse record without pointer messages: every number selects it, nothing grows.
    InputState single;
    // A second state built in single-mouse mode: setActiveMouse(5) still gives record 0, and the
    // records keep count 1 and the capacity 4 that constructInput gives them.
    constructInput(single);
    pointerMode = POINTER_MODE_SINGLE_MOUSE;
    setActiveMouse(single, 5);
    EXPECT_EQ(single.activeMouse, 0);
    EXPECT_EQ(single.mice.count, 1u);
    EXPECT_EQ(single.mice.capacity, 4u);
    destroyInput(single);
}

TEST_F(MiceTest, TouchSlotsBecomeMouseRecordsWithoutClamping) {
    pointerMode = POINTER_MODE_POINTER_MESSAGES;
    // Slot 3 holds position (-5, 9000) and a 1 in its third field, which becomes button1. The
    // resetting read copies the position into the reference unclamped.
    touchSlots[3] = TouchSlot{-5, 9000, 1, 7};
    fakePointer.buttons = POINTER_BUTTON_RIGHT | POINTER_BUTTON_MIDDLE; // not read for touches
    state.cursorVisible = 1;
    selectMouse(3);
    EXPECT_TRUE(isAnyMouseButtonDown(state));
    MouseReading r = read(true);
    EXPECT_EQ(r.button1, 1);
    EXPECT_EQ(r.button2, 0);
    EXPECT_EQ(r.button3, 0);
    EXPECT_EQ(record().refX, -5);
    EXPECT_EQ(record().refY, 9000);
    touchSlots[3] = TouchSlot{10, 9020, 0, 0};
    // Measured from that reference: dx = 10 - (-5) = 15 and dy = 9020 - 9000 = 20. The 0 in the
    // third field releases button1.
    r = read(false);
    EXPECT_EQ(r.dx, 15);
    EXPECT_EQ(r.dy, 20);
    EXPECT_EQ(r.button1, 0);
    EXPECT_FALSE(isAnyMouseButtonDown(state));
    // Record 0 follows slot 0, untouched by slot 3.
    selectMouse(0);
    EXPECT_EQ(read(true).button1, 0);
    EXPECT_EQ(record().refX, 0);
}

TEST_F(MiceTest, HiddenPointerWithoutDeviceSumsCursorMovesAndParksIt) {
    state.cursorVisible = 0;
    record() = MouseRecord{100, 100, 100, 100, 0};
    // With the pointer hidden and no device, each read takes the cursor's move away from (200,
    // 200), adds it to the record and puts the cursor back at (200, 200). Moving to 210 gives dx
    // 10, and the resetting read moves the reference to 110.
    fakePointer.screenX = 200;
    fakePointer.screenY = 200;
    MouseReading r = read(true);
    EXPECT_EQ(r.dx, 0);
    EXPECT_EQ(fakePointer.screenX, 200);
    fakePointer.screenX = 210;
    r = read(true);
    EXPECT_EQ(r.dx, 10);
    EXPECT_EQ(r.dy, 0);
    EXPECT_EQ(record().x, 110);
    EXPECT_EQ(record().refX, 110);
    EXPECT_EQ(fakePointer.screenX, 200);
    EXPECT_EQ(fakePointer.screenY, 200);
    // Moves without reset accumulate in the record, measured from the same reference.
    fakePointer.screenX = 205;
    fakePointer.screenY = 197;
    // The first plain read adds (5, -3) and parks the cursor again, so the second read sees only
    // the new screenX and adds 5 more. That gives x = 110 + 5 + 5 = 120, dx = 120 - 110 = 10 and
    // dy = 97 - 100 = -3.
    r = read(false);
    fakePointer.screenX = 205;
    r = read(false);
    EXPECT_EQ(r.dx, 10);
    EXPECT_EQ(r.dy, -3);
    EXPECT_EQ(record().x, 120);
    // The sum is held to the outer rectangle, both limits included.
    struct Case {
        int32_t moveX, moveY, x, y;
    } cases[] = {{-5000, -5000, 0, 0}, {5000, 5000, 640, 480}, {640, 0, 640, 0}};
    // Each case starts the sum at 0, 0. A move of -5000 gives 0, a move of 5000 gives 640 and 480,
    // and a move of exactly 640 is kept.
    for (const Case& c : cases) {
        record().x = record().y = 0;
        fakePointer.screenX = 200 + c.moveX;
        fakePointer.screenY = 200 + c.moveY;
        read(false);
        EXPECT_EQ(record().x, c.x);
        EXPECT_EQ(record().y, c.y);
    }
}

TEST_F(MiceTest, ShownPointerReadsCursorInClientPixelsAndButtons) {
    state.cursorVisible = 1;
    fakePointer.originX = 1000;
    fakePointer.originY = 500;
    fakePointer.screenX = 1030;
    fakePointer.screenY = 540;
    record() = MouseRecord{1, 2, 100, 100, 0};
    // The client position is the cursor minus the window origin: (1030 - 1000, 540 - 500) = (30,
    // 40). Measured from reference 100, 100 this gives dx -70 and dy -60.
    MouseReading r = read(false);
    EXPECT_EQ(r.dx, -70);
    EXPECT_EQ(r.dy, -60);
    EXPECT_EQ(record().x, 1);             // a plain read of a shown pointer leaves the position
    EXPECT_EQ(fakePointer.screenX, 1030); // and does not move the cursor
    read(true);
    EXPECT_EQ(record().x, 30);
    EXPECT_EQ(record().refX, 30);
    EXPECT_EQ(record().y, 40);
    struct Case {
        uint32_t held;
        int16_t b1, b2, b3;
    } cases[] = {{0, 0, 0, 0},
                 {POINTER_BUTTON_LEFT, 1, 0, 0},
                 {POINTER_BUTTON_RIGHT, 0, 1, 0},
                 {POINTER_BUTTON_MIDDLE, 0, 0, 1},
                 {POINTER_BUTTON_LEFT | POINTER_BUTTON_MIDDLE, 1, 0, 1}};
    // Left, right and middle map to button1, button2 and button3. isAnyMouseButtonDown is true
    // when any of them is held.
    for (const Case& c : cases) {
        fakePointer.buttons = c.held;
        r = read(false);
        EXPECT_EQ(r.button1, c.b1) << c.held;
        EXPECT_EQ(r.button2, c.b2) << c.held;
        EXPECT_EQ(r.button3, c.b3) << c.held;
        EXPECT_EQ(isAnyMouseButtonDown(state), c.held != 0) << c.held;
    }
    // Outside the window the cursor position is held to the rectangle.
    fakePointer.screenX = 900;
    fakePointer.screenY = 2000;
    // 900 - 1000 = -100 clamps to 0, and 2000 - 500 = 1500 clamps to 480.
    read(true);
    EXPECT_EQ(record().x, 0);
    EXPECT_EQ(record().y, 480);
}

TEST_F(MiceTest, DeviceMovesAccumulateAndWheelSumsUntilResettingRead) {
    useExclusiveDevice();
    // Acquiring the exclusive device switches the fake pointer to relative mode at the
    // exclusive-foreground level.
    EXPECT_TRUE(fakePointer.relativeMode);
    EXPECT_EQ(state.mouseCooperativeLevel, COOP_EXCLUSIVE_FOREGROUND);
    record() = MouseRecord{50, 50, 50, 50, 0};
    fakePointer.pending = RelativePointerMotion{4, -6, 3, POINTER_BUTTON_RIGHT};
    // The pending motion is added once: the second plain read still shows dx 4, and refX ends at
    // 54. The wheel sum of 1 stays until a resetting read, which reports 2 and clears the record's
    // wheel. A wheel of -120 counts as -1, is reported by the next resetting read as well, and is
    // gone after it.
    MouseReading r = read(false);
    EXPECT_EQ(r.dx, 4);
    EXPECT_EQ(r.dy, -6);
    EXPECT_EQ(r.wheel, 1); // the sign of the wheel axis, not its size
    EXPECT_EQ(r.button2, 1);
    r = read(false);
    EXPECT_EQ(r.wheel, 1);
    EXPECT_EQ(r.dx, 4);
    fakePointer.pending.wheel = 1;
    r = read(true);
    EXPECT_EQ(r.wheel, 2);
    EXPECT_EQ(record().wheel, 0);
    EXPECT_EQ(record().refX, 54);
    fakePointer.pending.wheel = -120;
    EXPECT_EQ(read(false).wheel, -1);
    EXPECT_EQ(read(true).wheel, -1);
    EXPECT_EQ(read(false).wheel, 0);
}

TEST_F(MiceTest, LostDeviceIsReacquiredInsideTheRead) {
    useExclusiveDevice();
    record() = MouseRecord{50, 50, 50, 50, 0};
    focus(false);
    fakePointer.pending = RelativePointerMotion{9, 9, 1, POINTER_BUTTON_LEFT};
    // Without focus the read reports no button, wheel or move, and the device stays unacquired at
    // its exclusive-foreground level.
    MouseReading r = read(false);
    EXPECT_EQ(r.button1, 0);
    EXPECT_EQ(r.wheel, 0);
    EXPECT_EQ(record().x, 50);
    EXPECT_FALSE(state.mouse->acquired);
    EXPECT_EQ(state.mouse->cooperativeLevel, COOP_EXCLUSIVE_FOREGROUND);
    // Back in focus the read acquires the device; motion from before that is not reported.
    focus(true);
    // The held left button is reported while dx stays 0. The next motion, (3, 2), comes through in
    // full.
    r = read(false);
    EXPECT_TRUE(state.mouse->acquired);
    EXPECT_EQ(r.button1, 1);
    EXPECT_EQ(r.dx, 0);
    fakePointer.pending = RelativePointerMotion{3, 2, 0, POINTER_BUTTON_LEFT};
    r = read(false);
    EXPECT_EQ(r.dx, 3);
    EXPECT_EQ(r.dy, 2);
}

TEST_F(MiceTest, ExclusiveMouseWithoutFocusIsLoggedAndKept) {
    focus(false);
    // Without focus, initInput reports the mouse as not acquired but keeps the device object,
    // writes its log lines and leaves relative mode off.
    EXPECT_EQ(initInput(state, window, nullptr, true), INPUT_MOUSE_NOT_ACQUIRED);
    ASSERT_NE(state.mouse, nullptr);
    EXPECT_FALSE(state.mouse->acquired);
    EXPECT_NE(readLog().find("can't aquire mouse - first try\nNo DX_Mouse\n"), std::string::npos);
    EXPECT_FALSE(fakePointer.relativeMode);
}

TEST_F(MiceTest, ShowHideStepSetsLevelPlacesCursorAndTakesGameValues) {
    useExclusiveDevice();
    fakePointer.originX = 300;
    fakePointer.originY = 100;
    record().refX = 12;
    record().refY = 34;
    // Showing places the cursor at the window origin plus the record's reference, (300 + 12, 100 +
    // 34). It drops to the non-exclusive foreground level, stays acquired and turns relative mode
    // off.
    showSystemPointer(1.0);
    EXPECT_EQ(state.cursorVisible, 1);
    EXPECT_TRUE(fakePointer.visible);
    EXPECT_EQ(fakePointer.screenX, 312);
    EXPECT_EQ(fakePointer.screenY, 134);
    EXPECT_EQ(state.mouseCooperativeLevel, COOP_NONEXCLUSIVE_FOREGROUND);
    EXPECT_TRUE(state.mouse->acquired);
    EXPECT_FALSE(fakePointer.relativeMode);
    // Showing a shown pointer does not move it.
    fakePointer.screenX = 5;
    showSystemPointer(std::nan(""));
    EXPECT_EQ(fakePointer.screenX, 5);
    EXPECT_EQ(state.cursorVisible, 1);
    // 0.0 hides the pointer and returns to exclusive foreground with relative mode on.
    showSystemPointer(0.0);
    EXPECT_EQ(state.cursorVisible, 0);
    EXPECT_FALSE(fakePointer.visible);
    EXPECT_EQ(state.mouseCooperativeLevel, COOP_EXCLUSIVE_FOREGROUND);
    EXPECT_TRUE(fakePointer.relativeMode);
    // destroyInput turns relative mode off and shows the pointer. constructInput then rebuilds the
    // state so that TearDown's destroyInput has a constructed state to destroy.
    destroyInput(state);
    EXPECT_FALSE(fakePointer.relativeMode);
    EXPECT_TRUE(fakePointer.visible);
    constructInput(state);
}

TEST_F(MiceTest, AxisTurnsMovementToOrientation) {
    state.cursorVisible = 1;
    struct Case {
        int32_t orientation, x, y;
    } cases[] = {{0, 7, -3}, {1, -3, -7}, {2, -7, 3}, {3, 3, 7}};
    // The cursor is 7 right of and 3 above the reference 100, 100, so the raw move is (7, -3).
    // Orientations 1, 2 and 3 turn it into (-3, -7), (-7, 3) and (3, 7).
    for (const Case& c : cases) {
        graphics(640, 480, c.orientation);
        record() = MouseRecord{0, 0, 100, 100, 0};
        fakePointer.screenX = 107;
        fakePointer.screenY = 97;
        EXPECT_EQ(getMouseAxis(0), c.x) << c.orientation;
        EXPECT_EQ(getMouseAxis(1), c.y) << c.orientation;
        // An unmoved mouse gives 0 in every orientation.
        fakePointer.screenX = 100;
        fakePointer.screenY = 100;
        EXPECT_EQ(getMouseAxis(0), 0) << c.orientation;
        EXPECT_EQ(getMouseAxis(1), 0) << c.orientation;
    }
    // Axes 3 to 5 read buttons, the middle one being 5. Axis 6 and a huge index give 0, and axis 2
    // returns the record's wheel sum.
    fakePointer.buttons = POINTER_BUTTON_MIDDLE;
    EXPECT_EQ(getMouseAxis(3), 0);
    EXPECT_EQ(getMouseAxis(4), 0);
    EXPECT_EQ(getMouseAxis(5), 1);
    fakePointer.buttons = POINTER_BUTTON_LEFT | POINTER_BUTTON_RIGHT;
    EXPECT_EQ(getMouseAxis(3), 1);
    EXPECT_EQ(getMouseAxis(4), 1);
    EXPECT_EQ(getMouseAxis(6), 0);
    EXPECT_EQ(getMouseAxis(0xFFFFFFFFu), 0);
    record().wheel = 4;
    EXPECT_EQ(getMouseAxis(2), 4);
}

TEST_F(MiceTest, StateCommandGivesScreenPointClampedThenUnscaled) {
    state.cursorVisible = 1;
    fakePointer.outerWidth = 5000;
    fakePointer.outerHeight = 5000;
    struct Case {
        int32_t orientation, cursorX, cursorY, x, y;
    } cases[] = {
        {0, 10, 20, 10, 20},  {0, 900, 20, 640, 20}, // right of the window: the width itself
        {1, 10, 20, 20, 629}, {1, 10, 700, 480, 629}, {2, 10, 20, 629, 459},
        {3, 10, 20, 459, 10}, {3, 700, 20, 459, 640},
    };
    for (const Case& c : cases) {
        // From 640 by 480: orientation 1 gives (y, 639 - x), so (10, 20) becomes (20, 629), and y
        // 700 clamps to 480 first. Orientation 2 gives (639 - x, 479 - y) = (629, 459).
        // Orientation 3 gives (479 - y, x), with x 700 clamped to 640. The right button reads as
        // the second button.
        graphics(640, 480, c.orientation);
        fakePointer.screenX = c.cursorX;
        fakePointer.screenY = c.cursorY;
        fakePointer.buttons = POINTER_BUTTON_RIGHT;
        int32_t x = -1, y = -1, b1 = -1, b2 = -1;
        getMouseStateCommand(&x, &y, &b1, &b2);
        EXPECT_EQ(x, c.x) << c.orientation << " " << c.cursorX;
        EXPECT_EQ(y, c.y) << c.orientation << " " << c.cursorX;
        EXPECT_EQ(b1, 0);
        EXPECT_EQ(b2, 1);
        EXPECT_EQ(record().refX, c.cursorX); // the record stays in window pixels
    }
    // A virtual resolution on the back buffer: the clamped point minus the offset, over the
    // scale, truncated toward zero; on an off-screen screen the point is left as it is.
    graphics(640, 480, 0);
    virtualScreenScale = 2.0f;
    virtualScreenOffsetX = 20;
    virtualScreenOffsetY = 0;
    fakePointer.screenX = 5; // (5 - 20) / 2 = -7.5
    fakePointer.screenY = 901;
    double x = 0, y = 0, b1 = 0, b2 = 0;
    // y 901 clamps to 480, and (480 - 0) / 2 = 240. With currentScreen 3 the clamped point (5,
    // 480) comes back unscaled.
    getMouseStateFloat(&x, &y, &b1, &b2);
    EXPECT_EQ(x, -7.0);
    EXPECT_EQ(y, 240.0);
    EXPECT_EQ(b2, 1.0);
    gfx->currentScreen = 3;
    getMouseStateFloat(&x, &y, &b1, &b2);
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(y, 480.0);
}

TEST_F(MiceTest, SetPositionStoresWindowPointWithoutMovingCursor) {
    graphics(640, 480, 1);
    fakePointer.screenX = 77;
    // With orientation 1 the game point (10, 20) becomes window point (639 - 20, 10) = (619, 10),
    // stored as both position and reference. With no graphics object the point is stored
    // unchanged.
    setMousePosition(10, 20);
    EXPECT_EQ(record().x, 619);
    EXPECT_EQ(record().refX, 619);
    EXPECT_EQ(record().y, 10);
    EXPECT_EQ(record().refY, 10);
    EXPECT_EQ(fakePointer.screenX, 77);
    graphicsEngine = nullptr;
    setMousePosition(10, 20);
    EXPECT_EQ(record().x, 10);
    EXPECT_EQ(record().y, 20);
}

} // namespace
} // namespace tdl
