// Program start-up: the engine objects start-up creates in its fixed order, the main
// window and the window caption.
#pragma once
#include "frame/settings.h"
#include "platform/window.h"
#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// The window that the display creation made; null before start-up and after shutdown.
extern WindowHandle mainWindow;
// The current font slot (0..31).
extern int32_t currentFont;

// The start-up sequence; returns false when the display could not be created (only the
// graphics object exists then).
bool startEngine(ModuleInstance instance, int32_t showFlag, const StringValue& title);

// The caption text, created on first use and destroyed at process exit.
StringValue& getWindowCaption();
void destroyCaptionString();

// mainWindow, for the program-running and platform-information services.
WindowHandle getMainWindowHandle();

// Makes the program folder (with '/' separators, no trailing separator) the working
// directory; false when that fails. Start-up and shutdown both use it.
bool enterProgramFolder();

} // namespace tdl
