// Message boxes over SDL (see message_box.h).
#include "platform/message_box.h"

#include <SDL.h>

#include "platform/window.h"
#include "platform/windows_1252.h"

namespace tdl {

// Nothing reaches SDL when displayIsInteractive says no one can answer. Any icon other than error
// or warning is shown as information. Caption and text are converted because SDL takes UTF-8. No
// parent window is given, and SDL returns 0 when the box was shown.
bool showMessageBox(const char* caption, const char* text, MessageBoxIcon icon) {
    if (!displayIsInteractive()) return false;
    const Uint32 flags = icon == MESSAGE_BOX_ERROR     ? SDL_MESSAGEBOX_ERROR
                         : icon == MESSAGE_BOX_WARNING ? SDL_MESSAGEBOX_WARNING
                                                       : SDL_MESSAGEBOX_INFORMATION;
    const std::string utf8Caption = windows1252ToUtf8(caption);
    const std::string utf8Text = windows1252ToUtf8(text);
    return SDL_ShowSimpleMessageBox(flags, utf8Caption.c_str(), utf8Text.c_str(), nullptr) == 0;
}

} // namespace tdl
