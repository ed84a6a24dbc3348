// Game controllers and force feedback: discovery at input set-up (the SDL joystick service,
// or the joystick device files when it is not running), state reads as the engine's joystick
// record, constant forces, and the game's controller commands in screen terms.
#pragma once
#include "input/input_state.h"
#include "platform/haptic.h"
#include "platform/joystick.h"
#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// The joystick record the reads fill: 80 bytes, the layout the engine's commands index.
struct JoystickState {
    int32_t lX, lY, lZ, lRx, lRy, lRz; // axes, -32768..32767
    int32_t rglSlider[2];              // axes 6 and 7
    uint32_t rgdwPOV[4];               // hats: hundredths of a degree, or JOYSTICK_HAT_CENTRED
    uint8_t rgbButtons[32];            // 128 down (the fallback stores the button's bit value)
};
static_assert(sizeof(JoystickState) == 80);

// One opened controller. It stays open (also once unplugged, when it reads as neutral) until
// the input object is destroyed.
struct JoystickDevice {
    JoystickHandle handle = nullptr;
    HapticHandle haptic = nullptr; // null: no constant-force feedback
    int lastEffect = -1;           // the effect of the last force, destroyed by the next one
};

// Longest part of a name (instance name, product name) in bytes.
constexpr int JOYSTICK_NAME_PART_BYTES = 260;
// Controller files the fallback path reads: indices 0 and 1.
constexpr int FALLBACK_READ_SLOTS = 2;

// Discovery, from initInput: with the keyboard/mouse service up, the SDL joysticks (the
// first MAX_JOYSTICKS that open); otherwise the joystick device files, at most
// MAX_JOYSTICKS counted and named, 0 and 1 readable.
void discoverJoysticks(InputState& state);
// Closes every controller (effects, haptic devices, joysticks); joystickCount becomes 0.
void releaseJoysticks(InputState& state);

// Copies the name of controller index when 0 <= index < joystickCount, else "".
void getJoystickName(const InputState& state, char* destination, int32_t index);
int32_t getJoystickCount(const InputState& state);
// Fills out for controller index. out always starts neutral (zeros, hats centred); it stays
// so for a detached device or while the engine window lacks keyboard focus. Returns 1 when a
// device (or fallback file) was asked, 0 for an index with none.
int32_t readJoystickState(const InputState& state, JoystickState* out, int32_t index);
// Plays a constant force (duration in ms, x and y in -1..1) on controller index; the previous
// force on it is stopped and its effect destroyed first.
void playJoystickForce(InputState& state, int32_t index, int32_t iterations, float duration,
                       float x, float y);

// Hat 0 as -1, 0, +1, before any turn.
int32_t hatDirectionX(uint32_t angle);
int32_t hatDirectionY(uint32_t angle);
// True when a controller shows input (button down, X/Y or Z stick outside the rest zone, or
// hat 0 pressed), read from the last controller down: the idle wait's controller test.
bool joysticksShowActivity(const InputState& state);

// ---- Game commands (on inputState) ---------------------------------------------------

int32_t isJoystickButtonDown(int32_t joystick, uint32_t button);
void readJoystickDigital(int32_t* x, int32_t* y, int32_t* button1, int32_t* button2);
void readJoystickDigitalFloat(double* x, double* y, double* button1, double* button2);
double getJoystickX(int32_t joystick);
double getJoystickY(int32_t joystick);
double getJoystickZ(int32_t joystick);
double getJoystickRX(int32_t joystick);
double getJoystickRY(int32_t joystick);
double getJoystickRZ(int32_t joystick);
int32_t getJoystickHatX(int32_t joystick);
int32_t getJoystickHatY(int32_t joystick);
StringValue getJoystickNameCommand(int32_t joystick);
int32_t getJoystickCountCommand();
void playJoystickForceCommand(int32_t joystick, double duration, double x, double y);

} // namespace tdl
