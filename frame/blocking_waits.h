// The blocking waits (a typed key, a mouse click) and the on-screen text entry with its
// integer and floating-point variants. All keep the program alive while they wait: window
// messages, the music loop check, the pause loop and Escape run as in the frame step.
#pragma once
#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// Background slot that holds the screen under a text entry for its duration.
constexpr int32_t TEXT_ENTRY_BACKGROUND_SLOT = 3;
// Idle frames after which the entry's cursor flips: it changes every 21 idle frames.
constexpr int32_t TEXT_ENTRY_BLINK_FRAMES = 20;

// Returns after a character has been typed; characters typed before the call, and the one
// that ends the wait, are discarded.
void waitForKey();
// Returns after a mouse button has been pressed and released; a button held at the call is
// first waited out.
void waitForMouseButton();
// Edits text at screen position (x, y) in the current font until Enter; Backspace removes
// the last character, every other typed byte (0..255) is appended. The result is left in
// text.
void inputText(StringValue& text, double x, double y, int32_t proportional);
// inputText on an empty text, then the engine's integer and decimal text rules.
void inputTextInt(int32_t* value, double x, double y, int32_t proportional);
void inputTextFloat(double* value, double x, double y, int32_t proportional);

} // namespace tdl
