// A scripted machine serial, linked into the system tests in place of the platform's, so
// that the device identity can be tested on machines with and without a serial.
#pragma once
#include <cstdint>

namespace tdl::fake_serial {

// What volumeSerialNumber answers; 0 (no serial) unless a test sets it.
extern uint32_t value;

} // namespace tdl::fake_serial
