// The application frame's process-wide state shared by start-up and shutdown.
#include "frame/frame_globals.h"

#include "platform/process.h"

#include <cstdlib>

namespace tdl {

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

bool enterProgramFolder() {
    return changeWorkingFolder(programFolder().c_str());
}

} // namespace tdl
