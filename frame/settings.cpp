// The project settings (declared in frame_globals.h), with the values a game that writes
// none runs with.
#include "frame/frame_globals.h"

namespace tdl {

int32_t screenWidthSetting = 640;
int32_t screenHeightSetting = 480;
int32_t fullscreenSetting = 0;
int32_t debugModeSetting = 0;
int32_t hideMouseSetting = 0;
int32_t multisampleSetting = 0;
int32_t frameRateSetting = 60;

} // namespace tdl
