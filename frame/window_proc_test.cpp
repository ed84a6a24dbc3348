// The window procedure: activation pauses and resumes and marks the title, close ends the run,
// the message table's fixed results, the screen saver, the touch slots filled from pointer
// messages, the message hook's own lookup and the start-up's pointer binding step.
#include "frame/window_proc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "frame/end_of_run.h"
#include "frame/frame_globals.h"
#include "frame/startup.h"
#include "graphics/graphics_object.h"
#include "graphics/present.h"
#include "input/input_state.h"
#include "platform/dynlib.h"
#include "platform/typed_input_testlib.h"
#include "runtime/dll_binding.h"
#include "runtime/sub_calls.h"
#include "testing/scratch_folder.h"

namespace tdl {
namespace {

int pauseCalls = 0;
int resumeCalls = 0;
int hookCalls = 0;
const SubNameEntry focusTable[] = {
    {[] { ++pauseCalls; }, SUB_ON_PAUSE},
    {[] { ++resumeCalls; }, SUB_ON_RESUME},
    {[] { ++hookCalls; }, SUB_WIN32_MSG},
    {nullptr, nullptr},
};

class WindowProc : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(initVideo());
        g = std::make_unique<OpenGLLumora>();
        g->window = createWindow("start", 32, 32, PixelFormatRequest{});
        ASSERT_NE(g->window, nullptr);
        graphicsEngine = g.get();
        mainWindow = g->window;
        getWindowCaption() = StringValue("Game \xE9");
        autoPauseEnabled = 1;
        isPaused = 0;
        savedTable = subNameTable;
        subNameTable = focusTable;
        pauseCalls = resumeCalls = 0;
    }
    void TearDown() override {
        subNameTable = savedTable;
        mainWindow = nullptr;
        destroyWindow(g->window);
        g->window = nullptr;
        graphicsEngine = nullptr;
        debugModeSetting = 0;
        for (TouchSlot& slot : touchSlots)
            slot = TouchSlot{};
        getPointerTouchInfoBound = nullptr;
        takeQuitMessage(nullptr); // the close tests ask the thread to quit
    }
    std::unique_ptr<OpenGLLumora> g;
    const SubNameEntry* savedTable = nullptr;
};

TEST_F(WindowProc, ActivationPausesAndMarksTheTitle) {
    windowProc({MSG_ACTIVATE, 0, 0});
    EXPECT_EQ(isPaused, 1);
    EXPECT_EQ(getWindowTitle(g->window), "Game \xE9 <pause>");
    windowProc({MSG_ACTIVATE, 1, 0});
    EXPECT_EQ(isPaused, 0);
    EXPECT_EQ(getWindowTitle(g->window), "Game \xE9");
    autoPauseEnabled = 0; // not paused: the plain caption
    windowProc({MSG_ACTIVATE, 0, 0});
    EXPECT_EQ(isPaused, 0);
    EXPECT_EQ(getWindowTitle(g->window), "Game \xE9");
}

TEST_F(WindowProc, FocusChangesCallThePauseAndResumeFunctionsOncePerChange) {
    // A deactivation while minimised carries flags in the high word; only the low word counts.
    EXPECT_EQ(windowProc({MSG_ACTIVATE, 0x10000, 0}), 0);
    EXPECT_EQ(windowProc({MSG_ACTIVATE, 0, 0}), 0);
    EXPECT_EQ(pauseCalls, 1);
    EXPECT_EQ(isPaused, 1);
    EXPECT_EQ(windowProc({MSG_ACTIVATE, 3, 0}), 0); // not an activation state: nothing
    EXPECT_EQ(isPaused, 1);
    windowProc({MSG_ACTIVATE, 2, 0}); // activated by a click
    windowProc({MSG_ACTIVATE, 1, 0});
    EXPECT_EQ(resumeCalls, 1);
    EXPECT_EQ(isPaused, 0);
    // With auto-pause off the game is not paused and the title is left as it is.
    autoPauseEnabled = 0;
    setWindowTitle(g->window, "other");
    windowProc({MSG_ACTIVATE, 0, 0});
    EXPECT_EQ(pauseCalls, 1);
    EXPECT_EQ(getWindowTitle(g->window), "other");
}

TEST_F(WindowProc, DebugModeLeavesActivationAlone) {
    debugModeSetting = 1;
    windowProc({MSG_ACTIVATE, 0, 0});
    EXPECT_EQ(isPaused, 0);
    EXPECT_EQ(pauseCalls, 0);
    EXPECT_EQ(getWindowTitle(g->window), "start");
    windowProc({MSG_MOUSEMOVE, 0, 0}); // other messages change nothing here
    EXPECT_EQ(getWindowTitle(g->window), "start");
}

TEST_F(WindowProc, ScreenSaverIsHeldOffWhileTheWindowIsActive) {
    for (int debug : {0, 1}) {
        debugModeSetting = debug;
        windowProc({MSG_ACTIVATE, 0, 0});
        EXPECT_TRUE(screenSaverAllowed()) << debug;
        windowProc({MSG_ACTIVATE, 1, 0});
        EXPECT_FALSE(screenSaverAllowed()) << debug;
    }
}

TEST_F(WindowProc, CloseEndsTheRun) {
    EXPECT_EXIT(windowProc({MSG_CLOSE, 0, 0}), ::testing::ExitedWithCode(0), "");
}

TEST_F(WindowProc, CloseWhileTheRunEndsHidesTheWindowAndAsksToQuit) {
    showWindow(g->window);
    endOfRunUnderWay = true;
    EXPECT_EQ(windowProc({MSG_CLOSE, 0, 0}), 0);
    endOfRunUnderWay = false;
    EXPECT_FALSE(windowIsShown(g->window));
    EXPECT_TRUE(isLiveWindow(g->window)); // destroyed only by the graphics object
    int32_t code = -1;
    EXPECT_TRUE(quitMessagePosted(&code));
    EXPECT_EQ(code, 0);
}

// Typed characters do not pass through the window procedure's table: the pump's handler, as
// start-up installs it, queues each one before the message is dispatched. Typed here through
// SDL's own queue and taken by the engine's pump.
TEST_F(WindowProc, PumpQueuesEachTypedCharacterBeforeDispatching) {
    InputState state;
    InputState* const savedState = inputState;
    inputState = &state;
    setEngineMessageHandler(handleEngineMessage);
    testing::pushTypedText(g->window, "ab");
    testing::pushControlKeyDown(g->window, 13);
    testing::pushControlKeyDown(g->window, 9);
    testing::pushTypedText(g->window, "\xC3\xA9 "); // e acute, space
    testing::pushControlKeyDown(g->window, 27);     // Escape: a control character, dropped
    EXPECT_EQ(pumpMessages(*g, nullptr), 1);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(state.charQueue.data), state.charQueue.count),
        "ab\n\t\xE9 ");
    EngineMessage m;
    EXPECT_FALSE(takeMessage(g->window, m)); // every message was taken
    setEngineMessageHandler(nullptr);
    inputState = savedState;
}

TEST_F(WindowProc, FixedResultsOfTheMessageTable) {
    EXPECT_EQ(windowProc({MSG_ERASEBKGND, 0, 0}), 1);
    EXPECT_EQ(windowProc({MSG_SYSKEYUP, 0x12, 0}), 0);
    EXPECT_EQ(windowProc({MSG_SYSCOMMAND, SC_SCREENSAVE, 0}), 0);
    EXPECT_EQ(windowProc({MSG_SYSCOMMAND, SC_MONITORPOWER | 2, 0}), 0);
    EngineMessage m;
    EXPECT_FALSE(takeMessage(g->window, m)); // refused commands leave nothing to do
    // The close command asks to quit, then the default handling closes the window.
    EXPECT_EQ(windowProc({MSG_SYSCOMMAND, SC_CLOSE, 0}), 0);
    EXPECT_TRUE(quitMessagePosted(nullptr));
    ASSERT_TRUE(takeMessage(g->window, m));
    EXPECT_EQ(m.kind, MSG_CLOSE);
}

// The pointer positions the test hands out as the system's, in desktop pixels.
struct FakePointer {
    int32_t screenX = 0, screenY = 0;
    int32_t result = 1;
    int calls = 0;
};
FakePointer fakePointer;

int32_t fakeTouchInfo(uint32_t pointerId, PointerTouchInfo* info) {
    ++fakePointer.calls;
    *info = PointerTouchInfo{pointerId, fakePointer.screenX, fakePointer.screenY, 0};
    return fakePointer.result;
}

class TouchSlots : public WindowProc {
  protected:
    void SetUp() override {
        WindowProc::SetUp();
        fakePointer = FakePointer{};
        getPointerTouchInfoBound = &fakeTouchInfo;
    }
    // Puts the system's pointer at client point (x, y).
    void placeAt(int32_t x, int32_t y) {
        ASSERT_TRUE(clientToScreen(mainWindow, x, y));
        fakePointer.screenX = x;
        fakePointer.screenY = y;
    }
    // The pointer message with the pointer at client point (x, y).
    void send(uint32_t kind, uint64_t id, int32_t x, int32_t y) {
        placeAt(x, y);
        windowProc({kind, id, 0});
    }
    void expectSlot(int index, int32_t x, int32_t y, int32_t down, int32_t id) {
        SCOPED_TRACE(index);
        EXPECT_EQ(touchSlots[index].x, x);
        EXPECT_EQ(touchSlots[index].y, y);
        EXPECT_EQ(touchSlots[index].down, down);
        EXPECT_EQ(touchSlots[index].pointerId, id);
    }
};

TEST_F(TouchSlots, PressClaimsMovesFollowAndReleaseFrees) {
    send(MSG_POINTERDOWN, 7, 10, 20);
    expectSlot(0, 10, 20, 1, 7);
    send(MSG_POINTERDOWN, 9 | (0x1234u << 16), 1, 2); // a second finger; flags in the high word
    expectSlot(1, 1, 2, 1, 9);
    send(MSG_POINTERUPDATE, 7, 11, 21);
    expectSlot(0, 11, 21, 1, 7);
    send(MSG_POINTERUP, 7, 12, 22);
    expectSlot(0, 12, 22, 0, 0);
    // A pointer holding no slot writes into the first free one without claiming it.
    send(MSG_POINTERUPDATE, 5, 30, 31);
    expectSlot(0, 30, 31, 0, 0);
    send(MSG_POINTERUP, 5, 32, 33);
    expectSlot(0, 32, 33, 0, 0);
    expectSlot(1, 1, 2, 1, 9);
    int32_t x = 0, y = 0, down = 0;
    readTouchSlot(1, x, y, down);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(down, 1);
    readTouchSlot(32, x, y, down);
    EXPECT_EQ(x + y + down, 0);
}

TEST_F(TouchSlots, FullTableAndUnknownPositions) {
    for (int i = 0; i < TOUCH_SLOT_COUNT; ++i)
        send(MSG_POINTERDOWN, 100 + i, i, i);
    send(MSG_POINTERDOWN, 99, 50, 50); // no slot left: nothing changes
    for (int i = 0; i < TOUCH_SLOT_COUNT; ++i)
        expectSlot(i, i, i, 1, 100 + i);
    send(MSG_POINTERUP, 131, 5, 6); // frees the last slot, which the next press takes
    send(MSG_POINTERDOWN, 99, 7, 8);
    expectSlot(31, 7, 8, 1, 99);
    // Pointer id 0 is no pointer: not even asked about.
    const int calls = fakePointer.calls;
    send(MSG_POINTERDOWN, 0x50000, 1, 1);
    EXPECT_EQ(fakePointer.calls, calls);
    // When the system knows no position, or cannot be asked, the slot keeps its last one.
    send(MSG_POINTERUP, 99, 3, 4);
    fakePointer.result = 0;
    send(MSG_POINTERDOWN, 98, 40, 40);
    expectSlot(31, 3, 4, 1, 98);
    getPointerTouchInfoBound = nullptr;
    send(MSG_POINTERUP, 98, 40, 40);
    expectSlot(31, 3, 4, 0, 0);
    // The stand-alone update is the same without the default handling.
    getPointerTouchInfoBound = &fakeTouchInfo;
    fakePointer.result = 1;
    send(MSG_POINTERUP, 100, 0, 0);
    placeAt(40, 41);
    handlePointerMessage(POINTER_PRESSED, 77);
    expectSlot(0, 40, 41, 1, 77);
    placeAt(42, 43);
    handlePointerMessage(2, 77); // any other mode is a move
    expectSlot(0, 42, 43, 1, 77);
    handlePointerMessage(POINTER_RELEASED, 77);
    expectSlot(0, 42, 43, 0, 0);
}

TEST_F(WindowProc, MessageHookIsLookedUpOnceOnItsOwn) {
    hookCalls = 0;
    callWin32MessageHook();
    callWin32MessageHook();
    EXPECT_EQ(hookCalls, 2);
    const SubNameEntry none[] = {{nullptr, nullptr}};
    subNameTable = none; // the address found first is kept
    callWin32MessageHook();
    EXPECT_EQ(hookCalls, 3);
}

TEST(PointerBindingStep, BindsBothFunctionsAndSwitchesPointerModeOn) {
    testing::ScratchFolder scratch;
    scratch.useAsTemporaryFolder();
    enableMouseInPointer(0);
    registerPointerFunctions();
    registerPointerFunctions(); // once per process: the pair is registered once
    EXPECT_EQ(getDeclareRegistry().entries.count, 2u);
    ::testing::internal::CaptureStderr();
    bindPointerFunctions();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(getPointerTouchInfoBound, &getPointerTouchInfo);
    EXPECT_EQ(enableMouseInPointerBound, &enableMouseInPointer);
    EXPECT_TRUE(mouseIsPointer());
    enableMouseInPointer(0);

    // A system without the function: one line on standard error, pointer mode stays off.
    registerBuiltInFunction("user32.dll", "EnableMouseInPointer", nullptr);
    ::testing::internal::CaptureStderr();
    bindPointerFunctions();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "!!! EnableMouseInPointer() not found in user32.dll. If this is >=Win8, you get no "
              "mouse messages.\n");
    EXPECT_EQ(enableMouseInPointerBound, nullptr);
    EXPECT_FALSE(mouseIsPointer());
    registerBuiltInFunction("user32.dll", "EnableMouseInPointer",
                            reinterpret_cast<void*>(&enableMouseInPointer));
    getPointerTouchInfoBound = nullptr;
}

} // namespace
} // namespace tdl
