// Shared set-up of the input tests: window, private temporary folder and log reader.
#include "input/input_test_window_testlib.h"

#include "testing/file_contents.h"

namespace tdl {

bool InputTestWindow::open(const char* title) {
    if (!initVideo()) return false;
    window = createWindow(title, 64, 64, PixelFormatRequest{});
    if (window == nullptr) return false;
    scratch_.emplace();
    if (scratch_->root.empty()) return false;
    scratch_->useAsTemporaryFolder();
    return true;
}

void InputTestWindow::close() {
    destroyWindow(window);
    window = nullptr;
    scratch_.reset();
}

std::string InputTestWindow::readLog() {
    return testing::readErrorLog();
}

} // namespace tdl
