// Test helper: key codes by key name (see key_names_testlib.h).
#include "platform/key_names_testlib.h"

#include "platform/keyboard.h"

#include <SDL.h>

namespace tdl::testing {

uint32_t keyCodeOfKeyName(const char* name) {
    return keyCodeForScancode(SDL_GetScancodeFromName(name));
}

} // namespace tdl::testing
