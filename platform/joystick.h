// Game controller service: raw joysticks over SDL (the device's own axis order, not a
// controller mapping), read as the engine's joystick record, and the fallback path through
// the Linux joystick device files when SDL video is not running. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace tdl {

struct PlatformJoystick;                  // opaque; owned by this service
using JoystickHandle = PlatformJoystick*; // null = none

// Most axes, hats and buttons a reading carries.
constexpr int JOYSTICK_READ_AXES = 8; // X, Y, Z, Rx, Ry, Rz, slider 0, slider 1
constexpr int JOYSTICK_READ_HATS = 4;
constexpr int JOYSTICK_READ_BUTTONS = 32;
// Hat value while centred (and for hats the device does not have).
constexpr uint32_t JOYSTICK_HAT_CENTRED = 0xFFFFFFFFu;
// Button byte of a pressed button.
constexpr uint8_t JOYSTICK_BUTTON_DOWN = 128;

// One controller state. Axes in -32768..32767; hats in hundredths of a degree clockwise
// from up (0..31500) or JOYSTICK_HAT_CENTRED; buttons JOYSTICK_BUTTON_DOWN or 0.
struct JoystickReading {
    int32_t axes[JOYSTICK_READ_AXES] = {};
    uint32_t hats[JOYSTICK_READ_HATS] = {JOYSTICK_HAT_CENTRED, JOYSTICK_HAT_CENTRED,
                                         JOYSTICK_HAT_CENTRED, JOYSTICK_HAT_CENTRED};
    uint8_t buttons[JOYSTICK_READ_BUTTONS] = {};
};

// Starts SDL's joystick and haptic subsystems once per process, with joystick events
// allowed while the window lacks focus (the engine decides what a read without focus
// gives). False when the joystick subsystem cannot start.
bool initJoystickService();
// Attached joysticks, or 0 when the service is not started.
int joystickDeviceCount();
// Opens the device at index (0 .. count-1); null when it cannot be opened.
JoystickHandle openJoystick(int deviceIndex);
void closeJoystick(JoystickHandle joystick); // null is ignored
// True while the opened device is still attached.
bool joystickAttached(JoystickHandle joystick);
// The device's name in Windows-1252 (unmappable characters dropped); empty for null.
std::string joystickName(JoystickHandle joystick);
// Fresh state of an attached device; false (reading left neutral) for null or detached.
bool readJoystick(JoystickHandle joystick, JoystickReading& reading);

// SDL's hat bit mask (up 1, right 2, down 4, left 8) as hundredths of a degree.
uint32_t hatAngleFromMask(uint8_t mask);

// ---- Fallback: /dev/input/js<N> -------------------------------------------------------

// The folder of the device files, ending with '/': "/dev/input/" unless a test points it at
// a folder of its own (a file or pipe of joystick events named js<N> there is read as the
// device is).
void setFallbackJoystickFolder(const std::string& folder);

// Joystick device files js0 .. js<limit-1> that exist, counted from js0 up to the first
// missing one.
int fallbackJoystickCount(int limit);
// The name the driver gives device file N (JSIOCGNAME), in Windows-1252; empty when unknown.
std::string fallbackJoystickName(int index);
// The current state of device file N. The driver's axis map (JSIOCGAXMAP) tells the hat axes
// from the others; a file without one (not a driver's device) numbers its axes by their event
// codes. The other axes fill the reading's axes in their order, as the SDL path does; each
// hat's x and y axes make its angle. False when the file cannot be opened or gives nothing.
struct FallbackJoystickState {
    int32_t axes[JOYSTICK_READ_AXES] = {}; // -32767..32767
    uint32_t hats[JOYSTICK_READ_HATS] = {JOYSTICK_HAT_CENTRED, JOYSTICK_HAT_CENTRED,
                                         JOYSTICK_HAT_CENTRED, JOYSTICK_HAT_CENTRED};
    uint32_t buttons = 0; // bit i set while button i is down (up to 32)
};
bool readFallbackJoystick(int index, FallbackJoystickState& state);

} // namespace tdl
