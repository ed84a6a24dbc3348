// The screen-mode switch and the file request dialog, which both change the window under the
// running program and re-bind what depends on it, and two small host entry points: the
// screen-size notification and query (the texture switch is with the texture backup).
#pragma once
#include "platform/file_dialog.h"
#include "runtime/string_value.h"

#include <cstdint>
#include <vector>

namespace tdl {

// Frames shown after a mode change so the new mode settles.
constexpr int MODE_SETTLE_FRAMES = 5;
// Bytes of the dialog's filter, file-name and folder buffers.
constexpr int DIALOG_BUFFER_BYTES = 1024;

// The pointer show/hide step with the input object's current visibility, then the input
// object's window, mainWindow and the sound device's window set to the graphics window.
void rebindWindowPointers();

// Applies width x height and the fullscreen flag (desktop colour depth), re-binds and shows
// five frames. A size of 0 or less, or beyond the GL viewport limit, is refused: the mode
// and the settings stay, the five frames are still shown.
void setScreenMode(int32_t width, int32_t height, int32_t fullscreen);

// The file dialog: open (flag non-zero) or save, file types from "description|pattern|..."
// (patterns "*.txt;*.doc"). Leaves fullscreen for the dialog and restores the mode after it,
// and the working directory. The chosen path as the dialog gives it (the file system's bytes,
// '/' separators, a '\\' kept as part of a name), or "NO_FILE".
StringValue requestFileName(int32_t openFlag, const StringValue& filter);

// Filter text as the dialog's buffer holds it: at most DIALOG_BUFFER_BYTES - 2 bytes, each
// '|' (and any zero byte) ending a part; parts taken in pairs up to the first empty part, a
// description without a pattern dropped.
std::vector<FileDialogFilter> dialogFiltersFromText(const StringValue& filter);

// Records a screen size given from outside: logged, taken as desktop and requested size, and
// as the graphics object's window size.
void notifyScreenSize(int32_t width, int32_t height);
// The requested screen size; a null pointer is skipped.
void queryScreenSize(int32_t* width, int32_t* height);
} // namespace tdl
