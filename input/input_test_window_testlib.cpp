// Shared set-up of the input tests: window, private temporary folder and log reader.
#include "input/input_test_window_testlib.h"

#include "runtime/error_log.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tdl {

bool InputTestWindow::open(const char* title) {
    if (!initVideo()) return false;
    window = createWindow(title, 64, 64, PixelFormatRequest{});
    if (window == nullptr) return false;
    char pattern[] = "/tmp/tdl_input_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    folder = pattern;
    setenv("TMPDIR", pattern, 1);
    return true;
}

void InputTestWindow::close() {
    destroyWindow(window);
    window = nullptr;
    if (!folder.empty()) std::filesystem::remove_all(folder);
    folder.clear();
}

std::string InputTestWindow::readLog() {
    std::ifstream in(errorLogPath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace tdl
