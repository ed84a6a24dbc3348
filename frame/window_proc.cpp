// The engine window's message procedure (see window_proc.h).
#include "frame/window_proc.h"

#include <string>

#include "frame/end_of_run.h"
#include "frame/settings.h"
#include "frame/startup.h"
#include "graphics/graphics_object.h"
#include "runtime/string_value.h"
#include "runtime/sub_calls.h"

namespace tdl {

// The input object's queue supplies this; until it does, typed characters are dropped.
__attribute__((weak)) void pushTypedChar(int8_t) {}

void windowProc(const EngineMessage& message) {
    switch (message.kind) {
    case MSG_ACTIVATE:
        if (debugModeSetting == 0) {
            notifyPause(message.w == 0 ? 1 : 0);
            std::string title = getWindowCaption().buf;
            if (isPaused == 1) title += " <pause>";
            if (graphicsEngine) setWindowTitle(graphicsEngine->window, title.c_str());
        }
        break;
    case MSG_CLOSE:
        endApplication();
        break;
    default:
        break;
    }
}

} // namespace tdl
