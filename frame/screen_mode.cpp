// Screen-mode switch, file request dialog and the host entry points (see the header).
#include "frame/screen_mode.h"

#include "audio/sound_device.h"
#include "frame/frame_step.h"
#include "frame/frame_globals.h"
#include "graphics/display_modes.h"
#include "graphics/display_window.h"
#include "graphics/graphics_object.h"
#include "input/input_state.h"
#include "platform/file_dialog.h"
#include "platform/process.h"
#include "runtime/error_log.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace tdl {

namespace {

// The largest viewport the context allows; without a context nothing is known and only the
// lower bound is checked.
bool sizeAllowed(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    if (graphicsEngine == nullptr) return true;
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    if (dims[0] <= 0 || dims[1] <= 0) return true;
    return width <= dims[0] && height <= dims[1];
}

void showSettleFrames() {
    for (int i = 0; i < MODE_SETTLE_FRAMES; ++i) {
        presentFrameAndPoll();
        resetFrameRenderState();
    }
}

// The working directory, or empty when it is longer than the folder buffer.
std::string workingDirectory() {
    char folder[DIALOG_BUFFER_BYTES] = {};
    return getcwd(folder, sizeof folder) != nullptr ? std::string(folder) : std::string();
}

} // namespace

void rebindWindowPointers() {
    if (graphicsEngine == nullptr) return;
    WindowHandle window = graphicsEngine->window;
    if (inputState != nullptr) {
        showSystemPointer(*inputState, inputState->cursorVisible != 0);
        inputState->window = window;
    }
    mainWindow = window;
    if (soundDevice != nullptr) setSoundWindow(*soundDevice, window);
}

void setScreenMode(int32_t width, int32_t height, int32_t fullscreen) {
    if (sizeAllowed(width, height)) {
        fullscreenSetting = fullscreen;
        screenHeightSetting = height;
        screenWidthSetting = width;
        if (graphicsEngine != nullptr) {
            applyScreenMode(*graphicsEngine, width, height, 0, fullscreen != 0 ? 1 : 0);
            rebindWindowPointers();
        }
    }
    showSettleFrames();
}

std::vector<FileDialogFilter> dialogFiltersFromText(const StringValue& filter) {
    // The platform's filter buffer: the text cut so that two closing zero bytes fit.
    char buffer[DIALOG_BUFFER_BYTES] = {};
    const int32_t n =
        filter.length < DIALOG_BUFFER_BYTES - 2 ? filter.length : DIALOG_BUFFER_BYTES - 2;
    if (n > 0) std::memcpy(buffer, filter.buf, static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        if (buffer[i] == '|') buffer[i] = '\0';
    std::vector<FileDialogFilter> filters;
    const char* p = buffer;
    const char* end = buffer + n + 1;
    while (p < end && *p != '\0') {
        const char* description = p;
        p += std::strlen(p) + 1;
        if (p >= end || *p == '\0') break; // a description without a pattern
        filters.push_back({description, p});
        p += std::strlen(p) + 1;
    }
    return filters;
}

StringValue requestFileName(int32_t openFlag, const StringValue& filter) {
    const std::vector<FileDialogFilter> filters = dialogFiltersFromText(filter);
    const std::string folder = workingDirectory();
    if (graphicsEngine != nullptr) hideWindowForDialog(*graphicsEngine);
    std::string path;
    const bool chosen = runFileDialog(openFlag != 0, filters, folder, path);
    if (!folder.empty()) changeWorkingFolder(folder.c_str());
    if (graphicsEngine != nullptr) {
        if (fullscreenSetting != 0) {
            fullscreenSetting = 1;
            applyScreenMode(*graphicsEngine, screenWidthSetting, screenHeightSetting, 0, 1);
            rebindWindowPointers();
            showSettleFrames();
        } else {
            enterWindowedMode(*graphicsEngine);
            rebindWindowPointers();
        }
    }
    // The answer as the dialog gave it: its separators are already '/', and a '\\' in it is
    // part of a name.
    if (!chosen || path.empty()) return StringValue("NO_FILE");
    return StringValue(path.c_str());
}

void notifyScreenSize(int32_t width, int32_t height) {
    char line[64];
    std::snprintf(line, sizeof line, "tdl_notify_screen_size %dx%d\n", width, height);
    appendErrorLog(line);
    desktopWidth = screenWidthSetting = width;
    desktopHeight = screenHeightSetting = height;
    if (graphicsEngine != nullptr) {
        graphicsEngine->windowWidth = width;
        graphicsEngine->windowHeight = height;
    }
}

void queryScreenSize(int32_t* width, int32_t* height) {
    if (width != nullptr) *width = screenWidthSetting;
    if (height != nullptr) *height = screenHeightSetting;
}

} // namespace tdl
