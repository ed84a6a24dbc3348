// Process-wide state of the application frame that start-up sets and shutdown clears: the
// main window, the window caption, the current font slot, and the program folder as the
// working directory.
#pragma once
#include "platform/window.h"
#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// The window that the display creation made; null before start-up and after shutdown.
extern WindowHandle mainWindow;
// The current font slot (0..31).
extern int32_t currentFont;

// The caption text, created empty on first use; destroyCaptionString, registered with the
// exit functions at that first use, releases it.
StringValue& getWindowCaption();
void destroyCaptionString();

// mainWindow, for the program-running and platform-information services.
WindowHandle getMainWindowHandle();

// Makes the program folder (with '/' separators, no trailing separator) the working
// directory; false when that fails. Start-up and shutdown both use it.
bool enterProgramFolder();

} // namespace tdl
