// Shared set-up of the input tests: a window to bind devices to and a private temporary
// folder, so each test's diagnostic log is its own.
#pragma once
#include "platform/window.h"
#include "testing/scratch_folder.h"

#include <optional>
#include <string>

namespace tdl {

struct InputTestWindow {
    WindowHandle window = nullptr;
    // Starts video, creates the window and points TMPDIR at a new folder; false on failure.
    bool open(const char* title);
    // Destroys the window, puts TMPDIR back and removes the folder with its contents.
    void close();
    // The diagnostic log's text so far.
    static std::string readLog();

  private:
    std::optional<testing::ScratchFolder> scratch_;
};

} // namespace tdl
