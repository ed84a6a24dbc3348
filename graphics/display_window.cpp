// The engine window and its OpenGL context (see display_window.h).
#include "graphics/display_window.h"

#include <cstring>

#include "platform/gl.h"

namespace tdl {

GlExtensionTable glExtensions;
bool windowClassRegistered = false;
bool softwareWarningShown = false;
std::string rendererString;
bool rendererStringKnown = false;
int32_t desktopWidth = 0;
int32_t desktopHeight = 0;

bool extensionListHasWord(const char* list, const char* name) {
    if (!list || !name || !*name) return false;
    const size_t length = std::strlen(name);
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name)) {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

bool isExtensionSupported(const char* name) {
    return extensionListHasWord(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

} // namespace tdl
