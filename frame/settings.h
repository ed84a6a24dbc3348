// The project settings: process-wide values the game writes before start-up
// (applyProjectSettings) and start-up, the window procedure and the end of the run read.
#pragma once
#include <cstdint>

namespace tdl {

extern int32_t screenWidthSetting;  // requested window width in pixels
extern int32_t screenHeightSetting; // requested window height in pixels
extern int32_t fullscreenSetting;   // 1 = start in fullscreen mode
extern int32_t debugModeSetting;    // 1 = debug mode (no auto-pause, end report in the log)
extern int32_t hideMouseSetting;    // 1 = hidden pointer and exclusive mouse
extern int32_t multisampleSetting;  // sample count of the pixel format, 0 = none
extern int32_t frameRateSetting;    // frames per second of the frame pacing

} // namespace tdl
