// Process-wide state of the application frame that start-up sets and shutdown clears: the
// window caption and the program folder as the working directory.
#pragma once
#include "platform/window.h"
#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// The caption text, created empty on first use; destroyCaptionString, registered with the
// exit functions at that first use, releases it.
StringValue& getWindowCaption();
void destroyCaptionString();

// Makes the program folder (with '/' separators, no trailing separator) the working
// directory; false when that fails. Start-up and shutdown both use it.
bool enterProgramFolder();

} // namespace tdl
