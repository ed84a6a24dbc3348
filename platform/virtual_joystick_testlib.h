// SDL's virtual joystick for tests: a device with 6 axes, 32 buttons and 1 hat, attached
// before the engine looks for controllers and driven through its setters.
#pragma once

#include <cstdint>

namespace tdl {

class VirtualJoystick {
  public:
    // Starts the joystick subsystem when needed and attaches the device with this UTF-8 name.
    explicit VirtualJoystick(const char* name = "Test Pad");
    ~VirtualJoystick(); // detaches when still attached
    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;

    bool attached() const { return device_ != nullptr; }
    void setAxis(int axis, int16_t value);
    void setButton(int button, bool down);
    // SDL hat bits: up 1, right 2, down 4, left 8 (0 centred).
    void setHat(uint8_t mask);
    // Takes the device away while the engine still holds it open.
    void detach();

  private:
    int index_ = -1;
    void* device_ = nullptr; // SDL_Joystick*
};

} // namespace tdl
