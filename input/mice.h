// Mice and pointers: the mouse records of the input object read through touch slots (which
// the window procedure fills from pointer messages), the exclusive mouse device or the system
// cursor; readings against a reference point, the
// pointer show/hide step, and the game's mouse commands in screen terms.
#pragma once
#include "input/input_globals.h"
#include "input/input_state.h"

#include <cstdint>

namespace tdl {

// The values of pointerMode: how the system delivers mouse input.
constexpr int32_t POINTER_MODE_UNKNOWN = 0;
constexpr int32_t POINTER_MODE_POINTER_MESSAGES = 1; // one record per touch slot
constexpr int32_t POINTER_MODE_SINGLE_MOUSE = 2;     // one record, device or cursor

constexpr int32_t POINTER_MODE_MOUSE_COUNT = 32;

// Mouse flags of a device read.
constexpr uint32_t MOUSE_FLAG_BUTTON1 = 1; // left
constexpr uint32_t MOUSE_FLAG_BUTTON2 = 2; // right
constexpr uint32_t MOUSE_FLAG_BUTTON3 = 4; // middle

// Where the cursor is parked while hidden without a mouse device.
constexpr int32_t HIDDEN_CURSOR_PARK_X = 200;
constexpr int32_t HIDDEN_CURSOR_PARK_Y = 200;

// One touch point (or the mouse in pointer mode), in client pixels of the engine window.
struct TouchSlot {
    int32_t x = 0;         // last horizontal position
    int32_t y = 0;         // last vertical position
    int32_t down = 0;      // 1 while the pointer is pressed, else 0
    int32_t pointerId = 0; // the system's pointer id owning the slot; 0 = free
};

// Copies a slot's position and pressed state; an index outside 0..31 gives zeros.
void readTouchSlot(int32_t index, int32_t& x, int32_t& y, int32_t& down);

struct MouseReading {
    int16_t button1 = 0, button2 = 0, button3 = 0; // 1 when down
    int16_t dx = 0, dy = 0;                        // position minus reference point
    int16_t wheel = 0;                             // steps since the last resetting read
};

// The exclusive mouse device: bound to a window with a cooperative level; readable only while
// acquired, and acquiring succeeds only while that window has keyboard focus.
struct MouseDevice {
    WindowHandle window = nullptr;
    bool formatSet = false;
    int32_t cooperativeLevel = 0; // 0 until set
    bool acquired = false;
};

MouseDevice* createMouseDevice();
void releaseMouseDevice(MouseDevice* device); // unacquires first; null is ignored
void setMouseDataFormat(MouseDevice& device);
// Level 5 (exclusive) or 6 (non-exclusive) for a window; false for another level or no window.
bool setMouseCooperativeLevel(MouseDevice& device, WindowHandle window, int32_t level);
// False without format and level, or while the window lacks keyboard focus. An exclusive
// device holds the pointer in relative mode while acquired.
bool acquireMouse(MouseDevice& device);
void unacquireMouse(MouseDevice& device);

// 32 when the system gives pointer messages, else 1. The first call logs "Win: %d, %d\n".
int32_t getMouseCount();

// One device read of the active mouse into the pre-loaded position; wheelStep -1, 0 or +1.
// Returns the mouse flags.
uint32_t readMouseDevice(InputState& state, int32_t* x, int32_t* y, int32_t* wheelStep);

// Reads the active record into reading; with reset the current position becomes the
// reference and the wheel sum is cleared.
void readMouseState(InputState& state, MouseReading* reading, bool reset);

// One resetting read per record, then one plain read: is any of its buttons down?
bool isAnyMouseButtonDown(InputState& state);

// Selects the record for mouse reads (at most getMouseCount - 1; a negative index selects 0)
// and grows mice to getMouseCount records when the record does not exist yet.
void setActiveMouse(InputState& state, int32_t index);

// The show/hide step on inputState for a game value: non-zero (NaN included) shows.
void showSystemPointer(double show);

// ---- Game commands, all on inputState -------------------------------------------------

int32_t getMouseCountCommand();
// Selects index when below getMouseCount, else record 0.
void selectMouse(int32_t index);
// Non-resetting read: 0 x and 1 y movement turned to the screen orientation, 2 wheel,
// 3 to 5 buttons 1 to 3; any other type 0.
int32_t getMouseAxis(uint32_t type);
// Resetting read: the position in screen terms (clamped to the screen, then undone of the
// virtual resolution on the back buffer) and buttons 1 and 2 as 0 or 1.
void getMouseStateCommand(int32_t* x, int32_t* y, int32_t* button1, int32_t* button2);
void getMouseStateFloat(double* x, double* y, double* button1, double* button2);
// Stores a screen point as the active record's position and reference; the system cursor
// itself is not moved.
void setMousePosition(int32_t x, int32_t y);

} // namespace tdl
