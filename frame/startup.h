// Program start-up: the project settings the game writes, the engine objects start-up
// creates in its fixed order, and the window caption.
#pragma once
#include "platform/window.h"
#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// Project settings, written by the game's applyProjectSettings before start-up.
extern int32_t screenWidthSetting;  // requested window width in pixels
extern int32_t screenHeightSetting; // requested window height in pixels
extern int32_t fullscreenSetting;   // 1 = start in fullscreen mode
extern int32_t debugModeSetting;    // 1 = debug mode (no auto-pause, end report in the log)
extern int32_t hideMouseSetting;    // 1 = hidden pointer and exclusive mouse
extern int32_t multisampleSetting;  // sample count of the pixel format, 0 = none
extern int32_t frameRateSetting;    // frames per second of the frame pacing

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
