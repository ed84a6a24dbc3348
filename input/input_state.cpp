// The input object: construction, device set-up and tear-down (the pointer show step is
// with the mice).
#include "input/input_state.h"

#include "input/joysticks.h"
#include "input/keyboard.h"
#include "input/mice.h"
#include "platform/pointer.h"
#include "runtime/error_log.h"

namespace tdl {

InputState* inputState = nullptr;

// Both arrays are released first. Then the mice array gets a block, and only one record counts as
// present.
void constructInput(InputState& state) {
    state.charQueue.release();
    state.mice.release();
    state.mice.reserve(3); // room for 4 records (the block is kept while capacity > n)
    // Every slot of the block is reset, not just the counted one, so each holds the default
    // record.
    for (uint32_t i = 0; i < state.mice.capacity; ++i)
        state.mice.data[i] = MouseRecord{};
    state.mice.count = 1;
    state.activeMouse = 0;
    state.directInput = false;
    state.keyboard = nullptr;
    state.mouse = nullptr;
    for (auto& j : state.joysticks)
        j = nullptr;
    state.window = nullptr;
    state.cursorVisible = 0;
    state.joystickCount = 0;
}

int32_t initInput(InputState& state, WindowHandle window, void* /*instance*/, bool exclusiveMouse) {
    state.activeMouse = 0;
    int32_t result = INPUT_OK;
    state.directInput = keyboardServiceAvailable();
    if (!state.directInput) {
        appendErrorLog("No DX_Input\n");
        result = INPUT_NO_DIRECT_INPUT;
    }
    state.window = window;
    int32_t x = 0, y = 0;
    // Position and reference point of the active record both start at the pointer.
    pointerPositionInWindow(window, x, y);
    MouseRecord& active = state.mice.data[state.activeMouse];
    active.x = active.refX = x;
    active.y = active.refY = y;
    for (auto& b : state.keyState)
        b = 0;
    // Without the keyboard service there is no keyboard or mouse device. Only joysticks and the
    // fallback key map are set up.
    if (result != INPUT_OK) {
        discoverJoysticks(state);
        buildKeyMap(state, false);
        return result;
    }
    state.keyboard = new KeyboardDevice{};
    state.keyboard->formatSet = true;
    state.keyboard->window = window;
    // Acquiring needs a window with keyboard focus. A failure is only logged, and the result stays
    // INPUT_OK.
    state.keyboard->acquired = window != nullptr && windowHasKeyboardFocus(windowIdOf(window));
    if (!state.keyboard->acquired) appendErrorLog("can't aquire keyboard - first try\n");
    // keyboard is non-null here, so the map is built for the device rather than the fallback.
    buildKeyMap(state, state.keyboard != nullptr);
    state.cursorVisible = 0;
    if (exclusiveMouse) {
        // A null device is skipped silently. The result changes only when the level call succeeds
        // and the acquire then fails; a failed level call leaves INPUT_OK.
        state.mouse = createMouseDevice();
        if (state.mouse != nullptr) {
            setMouseDataFormat(*state.mouse);
            state.mouseCooperativeLevel = COOP_EXCLUSIVE_FOREGROUND;
            if (setMouseCooperativeLevel(*state.mouse, window, COOP_EXCLUSIVE_FOREGROUND) &&
                !acquireMouse(*state.mouse)) {
                appendErrorLog("can't aquire mouse - first try\n");
                appendErrorLog("No DX_Mouse\n");
                result = INPUT_MOUSE_NOT_ACQUIRED;
            }
        }
    } else {
        showSystemPointer(state, true);
    }
    discoverJoysticks(state);
    return result;
}

void destroyInput(InputState& state) {
    // The pointer is shown while state.mouse is still set. Each device pointer is then nulled, so
    // nothing dangles after tear-down.
    showSystemPointer(state, true);
    releaseMouseDevice(state.mouse);
    state.mouse = nullptr;
    delete state.keyboard;
    state.keyboard = nullptr;
    releaseJoysticks(state);
    state.directInput = false;
    // The queues go last. After this, constructInput can prepare the object again.
    state.mice.release();
    state.charQueue.release();
}

} // namespace tdl
