// The test-controlled pointer service of the input tests.
#pragma once
#include "platform/pointer.h"

namespace tdl {

struct FakePointer {
    int32_t screenX = 0, screenY = 0; // cursor on the desktop
    int32_t originX = 0, originY = 0; // client area's origin on the desktop
    uint32_t buttons = 0;             // POINTER_BUTTON_* held
    bool visible = true;
    int32_t outerWidth = 640, outerHeight = 480; // window's outer rectangle
    bool relativeMode = false;
    bool relativeModeWorks = true;
    RelativePointerMotion pending; // motion the next relative read reports
    int32_t relativeReads = 0;
    int32_t major = 6, minor = 2; // system version
    int32_t versionQueries = 0;
};
extern FakePointer fakePointer;

} // namespace tdl
