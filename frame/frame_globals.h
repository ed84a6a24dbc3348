// The application frame's engine-wide variables, in one place: the project settings, the
// frame step's switches, the game's source position and the bound pointer functions, each
// with its meaning, its unit and the thread that owns it (each is defined beside the code
// that owns it); and the frame's process-wide state that start-up sets and shutdown clears:
// the window caption and the program folder as the working directory.
#pragma once
#include "platform/events.h"
#include "platform/window.h"
#include "runtime/string_value.h"
#include "runtime/sub_calls.h"

#include <cstdint>

namespace tdl {

// ---- Project settings (settings.cpp): written by the game before start-up
// (applyProjectSettings); start-up, the window procedure and the end of the run read them.

// Requested window width in pixels (640 unless the game writes one); main thread.
extern int32_t screenWidthSetting;
// Requested window height in pixels (480 unless the game writes one); main thread.
extern int32_t screenHeightSetting;
// 1 = start in fullscreen mode, else 0; main thread.
extern int32_t fullscreenSetting;
// 1 = debug mode (no auto-pause, the end report in the log), else 0; main thread.
extern int32_t debugModeSetting;
// 1 = hidden pointer and exclusive mouse, else 0; main thread.
extern int32_t hideMouseSetting;
// Sample count of the pixel format, 0 = none; main thread.
extern int32_t multisampleSetting;
// Frames per second of the frame pacing (60 unless the game writes one); main thread.
extern int32_t frameRateSetting;

// ---- The frame step (frame_step.cpp) and the end of the run (end_of_run.cpp)

// 1 asks the next frame step or pause loop to bring the window forward, else 0; main thread.
extern int32_t activateRequest;
// The game's TDL_WIN32_MSG, null = none; main thread.
extern SubFunction win32MessageHook;
// -1 = win32MessageHook not looked up yet, 0 = the game has none, 1 = found; main thread.
extern int32_t win32MessageHookState;
// Source module number of the game being run, as setSourceLine last reported it; main thread.
extern int32_t currentSourceModule;

// ---- The window procedure (window_proc.cpp)

// "GetPointerTouchInfo" of user32.dll, bound at start-up; null before or if absent; main thread.
extern GetPointerTouchInfoFunction getPointerTouchInfoBound;
// "EnableMouseInPointer" of user32.dll, bound at start-up; null before or if absent; main thread.
extern EnableMouseInPointerFunction enableMouseInPointerBound;

// ---- Caption and working folder (frame_globals.cpp)

// The caption text, created empty on first use; destroyCaptionString, registered with the
// exit functions at that first use, releases it.
StringValue& getWindowCaption();
void destroyCaptionString();

// Makes the program folder (with '/' separators, no trailing separator) the working
// directory; false when that fails. Start-up and shutdown both use it.
bool enterProgramFolder();

} // namespace tdl
