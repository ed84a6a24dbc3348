// Test helper shared by the test binaries of several folders: the key code the keyboard
// service gives a key named as the video layer names its keys, so that named key codes can
// be checked against the service's own table.
#pragma once

#include <cstdint>

namespace tdl::testing {

// The key code of the key with this name ("A", "1", "Return", "Left Shift", "Keypad 7",
// "PageUp"); 0 for a name the video layer does not know.
uint32_t keyCodeOfKeyName(const char* name);

} // namespace tdl::testing
