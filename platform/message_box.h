// Message-box service: a modal box with a caption and text, for warnings a person should
// read. Never shown where no person can answer (see displayIsInteractive).
#pragma once

namespace tdl {

enum MessageBoxIcon { MESSAGE_BOX_INFORMATION, MESSAGE_BOX_WARNING, MESSAGE_BOX_ERROR };

// Shows the box (caption and text in Windows-1252) and waits until it is closed. Returns
// true when it was shown; false when nobody could answer it or it could not be shown.
bool showMessageBox(const char* caption, const char* text, MessageBoxIcon icon);

} // namespace tdl
