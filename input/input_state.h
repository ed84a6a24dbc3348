// The input object: every input device of the engine (keyboard, mice, game controllers,
// typed-character queue) behind the one global `inputState`, with its set-up and tear-down.
#pragma once
#include "input/input_globals.h"
#include "platform/keyboard.h"
#include "platform/window.h"
#include "runtime/grow_array.h"

#include <cstdint>

namespace tdl {

// Results of initInput.
constexpr int32_t INPUT_OK = 1;
constexpr int32_t INPUT_NO_DIRECT_INPUT = static_cast<int32_t>(0x8000000A);
constexpr int32_t INPUT_MOUSE_NOT_ACQUIRED = static_cast<int32_t>(0x8000000C);

// Cooperative levels of the mouse device.
constexpr int32_t COOP_EXCLUSIVE_FOREGROUND = 5;
constexpr int32_t COOP_NONEXCLUSIVE_FOREGROUND = 6;

constexpr int MAX_JOYSTICKS = 10;
constexpr int JOYSTICK_NAME_BYTES = 522;

// One mouse or pointer; positions in window client pixels.
struct MouseRecord {
    int32_t x = 0, y = 0;           // current position
    int32_t refX = 100, refY = 100; // position at the last resetting read
    int32_t wheel = 0;              // wheel steps since the last resetting read
};

// The keyboard device: bound to one window, readable only while acquired, and acquiring
// succeeds only while that window has keyboard focus.
struct KeyboardDevice {
    WindowHandle window = nullptr; // window of the cooperative level, null until set
    bool formatSet = false;        // the standard keyboard data format was set
    bool acquired = false;         // last acquire succeeded and focus has not moved since
};

// Opaque device records of the mice (input/mice.h) and the game controllers.
struct MouseDevice;
struct JoystickDevice;

struct InputState {
    GrowArray<uint8_t> charQueue{128, 512}; // typed characters, oldest first
    GrowArray<MouseRecord> mice{1, 4};      // one record per mouse or pointer
    int32_t activeMouse = 0;                // index into mice for mouse reads
    bool directInput = false;               // the keyboard/mouse service was opened
    KeyboardDevice* keyboard = nullptr;     // null: the fallback key map is in force
    MouseDevice* mouse = nullptr;           // exclusive mouse device, usually null
    JoystickDevice* joysticks[MAX_JOYSTICKS] = {};
    char joystickNames[MAX_JOYSTICKS][JOYSTICK_NAME_BYTES] = {};
    uint8_t keyState[KEY_CODE_COUNT] = {}; // state of the last poll (bit 7 = down)
    WindowHandle window = nullptr;         // window the devices are bound to
    uint8_t cursorVisible = 0;             // 1 while the system pointer is shown
    int32_t mouseCooperativeLevel = 0;     // 5 hidden pointer, 6 shown pointer
    int32_t joystickCount = 0;             // controllers found
    uint16_t keyMap[KEY_CODE_COUNT] = {};  // scan code -> virtual-key code (fallback)
};

// Empty object: no devices, one mouse record {0, 0, 100, 100, 0} with room for four.
void constructInput(InputState& state);

// Opens the keyboard service and the devices for the window; returns INPUT_OK,
// INPUT_NO_DIRECT_INPUT or INPUT_MOUSE_NOT_ACQUIRED. Failures are logged.
int32_t initInput(InputState& state, WindowHandle window, void* instance, bool exclusiveMouse);

// Shows (arrow) or hides the system pointer; a shown pointer that was hidden is first put
// at the active mouse's reference point. A mouse device is given cooperative level 6 (shown)
// or 5 (hidden) and acquired again. cursorVisible takes the new state. Built with the mice.
void showSystemPointer(InputState& state, bool show);

// Releases every device and the storage of the queues; the pointer is shown again.
void destroyInput(InputState& state);

} // namespace tdl
