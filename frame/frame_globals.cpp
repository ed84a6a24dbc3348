// The application frame's process-wide state shared by start-up and shutdown.
#include "frame/frame_globals.h"

#include "platform/process.h"

#include <cstdlib>

namespace tdl {

WindowHandle mainWindow = nullptr;
int32_t currentFont = 0;

namespace {
StringValue* captionValue = nullptr;
} // namespace

StringValue& getWindowCaption() {
    if (captionValue == nullptr) {
        captionValue = new StringValue;
        std::atexit(destroyCaptionString);
    }
    return *captionValue;
}

void destroyCaptionString() {
    delete captionValue;
    captionValue = nullptr;
}

WindowHandle getMainWindowHandle() { return mainWindow; }

bool enterProgramFolder() { return changeWorkingFolder(programFolder().c_str()); }

} // namespace tdl
