// The engine window's message procedure and the pointer updates of the touch-slot table
// (see window_proc.h).
#include "frame/window_proc.h"

#include <string>

#include "frame/end_of_run.h"
#include "frame/frame_globals.h"
#include "graphics/graphics_object.h"
#include "input/char_queue.h"
#include "input/input_state.h"
#include "runtime/dll_binding.h"
#include "runtime/error_log.h"
#include "runtime/runtime_errors.h"
#include "runtime/string_value.h"
#include "runtime/sub_calls.h"

namespace tdl {

GetPointerTouchInfoFunction getPointerTouchInfoBound = nullptr;
EnableMouseInPointerFunction enableMouseInPointerBound = nullptr;

void registerPointerFunctions() {
    // Once per process: a second start-up (a test's) must not bind the pair twice.
    static bool registered = false;
    if (registered) return;
    registered = true;
    registerDeclare("user32.dll", "GetPointerTouchInfo", getPointerTouchInfoBound);
    registerDeclare("User32.dll", "EnableMouseInPointer", enableMouseInPointerBound);
}

void bindPointerFunctions() {
    resolveAllDeclares();
    if (enableMouseInPointerBound != nullptr) {
        appendErrorLog("Win8+ mouse as pointer\n");
        enableMouseInPointerBound(1);
    } else {
        printToStderr(StringValue("!!! EnableMouseInPointer() not found in user32.dll. If this is "
                                  ">=Win8, you get no mouse messages.\n"));
    }
}

namespace {

// The caption, with " <pause>" after it when marked, as the engine window's title.
void showCaption(bool paused) {
    std::string title(getWindowCaption().buf, static_cast<size_t>(getWindowCaption().length));
    if (paused) title += " <pause>";
    setWindowTitle(mainWindow, title.c_str());
}

void handleActivate(uint64_t wParam) {
    const uint64_t state = wParam & 0xFFFF;
    if (state > 2) return;
    // The screen saver and display power-off stay away while the window is active (Windows
    // offers them to the active window as system commands, which are refused below).
    setScreenSaverAllowed(state == 0);
    if (debugModeSetting != 0) return;
    if (state == 0) {
        notifyPause(1);
        if (isPaused != 0) showCaption(true);
    } else {
        notifyPause(0);
        if (isPaused == 0) showCaption(false);
    }
}

void handleClose() {
    endApplication();
    // Only reached while the run is already ending. The shutdown under way destroys the
    // window with the graphics object, so it is hidden here rather than destroyed twice.
    hideWindow(mainWindow);
    postQuitMessage(0);
}

} // namespace

int64_t windowProc(const EngineMessage& message) {
    switch (message.kind) {
    case MSG_ACTIVATE:
        handleActivate(message.w);
        return 0;
    case MSG_CLOSE:
        handleClose();
        return 0;
    case MSG_ERASEBKGND:
        return 1; // the background is never erased (GL draws every pixel)
    case MSG_SYSKEYUP:
        return 0; // releasing Alt or F10 must not reach the default procedure
    case MSG_SYSCOMMAND: {
        const uint64_t command = message.w & 0xFFF0;
        if (command == SC_SCREENSAVE || command == SC_MONITORPOWER) return 0;
        if (command == SC_CLOSE) postQuitMessage(0);
        break;
    }
    case MSG_POINTERDOWN:
        handlePointerMessage(POINTER_PRESSED, message.w);
        break;
    case MSG_POINTERUP:
        handlePointerMessage(POINTER_RELEASED, message.w);
        break;
    case MSG_POINTERUPDATE:
        handlePointerMessage(POINTER_MOVED, message.w);
        break;
    default:
        break;
    }
    return defaultWindowMessage(mainWindow, message);
}

void handleEngineMessage(const EngineMessage& message) {
    if (message.kind == MSG_CHAR) pushTypedChar(static_cast<int8_t>(message.w & 0xFF));
    windowProc(message);
}

void handlePointerMessage(int32_t mode, uint64_t wParam) {
    const int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
    if (id == 0) return;
    // Unbound, the position is unknown; the slot keeps its last one (the claim or release
    // still happens). A failed query leaves the same zeroed record, so it is treated alike.
    PointerTouchInfo info;
    const bool located = getPointerTouchInfoBound != nullptr &&
                         getPointerTouchInfoBound(static_cast<uint32_t>(id), &info) != 0;
    TouchSlot* slot = nullptr;
    for (TouchSlot& s : touchSlots)
        if (s.pointerId == id) {
            slot = &s;
            break;
        }
    if (slot == nullptr)
        for (TouchSlot& s : touchSlots)
            if (s.pointerId == 0) {
                slot = &s;
                break;
            }
    if (slot == nullptr) return;
    if (mode == POINTER_PRESSED) {
        slot->down = 1;
        slot->pointerId = id;
    } else if (mode == POINTER_RELEASED) {
        slot->down = 0;
        slot->pointerId = 0;
    }
    if (located) {
        int32_t x = info.screenX, y = info.screenY;
        screenToClient(mainWindow, x, y);
        slot->x = x;
        slot->y = y;
    }
}

void callWin32MessageHook() {
    static SubFunction hook = nullptr;
    static bool lookedUp = false;
    if (!lookedUp) {
        hook = findSubByName(StringValue(SUB_WIN32_MSG));
        lookedUp = true;
    }
    if (hook != nullptr) hook();
}

} // namespace tdl
