// Shared set-up of the input tests: a window to bind devices to and a private temporary
// folder, so each test's diagnostic log is its own.
#pragma once
#include "platform/window.h"

#include <string>

namespace tdl {

struct InputTestWindow {
    WindowHandle window = nullptr;
    std::string folder;
    // Starts video, creates the window and points TMPDIR at a new folder; false on failure.
    bool open(const char* title);
    // Destroys the window and removes the folder with its contents.
    void close();
    // The diagnostic log's text so far.
    static std::string readLog();
};

} // namespace tdl
