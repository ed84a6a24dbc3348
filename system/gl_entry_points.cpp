// Entry-point presence from the configure-time table of the installed OpenGL headers: a
// "GL_VERSION_m_n" row is met by a context of at least that version, any other row by its
// extension name in the context's extension string.
#include "system/gl_entry_points.h"

#include "graphics/display_window.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

namespace tdl {

namespace {

struct EntryPointRow {
    const char* name;
    const char* feature;
};

const EntryPointRow ENTRY_POINTS[] = {
#include "gl_entry_point_table.inc"
};
constexpr size_t ENTRY_POINT_COUNT = sizeof ENTRY_POINTS / sizeof ENTRY_POINTS[0];

bool featureMet(const char* feature, const char* extensions, int major, int minor) {
    int needMajor = 0;
    int needMinor = 0;
    if (std::sscanf(feature, "GL_VERSION_%d_%d", &needMajor, &needMinor) == 2)
        return major > needMajor || (major == needMajor && minor >= needMinor);
    return extensionListHasWord(extensions, feature);
}

} // namespace

bool glEntryPointProvided(const char* name, const char* extensions, int major, int minor) {
    if (name == nullptr || name[0] == '\0') return false;
    size_t low = 0;
    size_t high = ENTRY_POINT_COUNT;
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (std::strcmp(ENTRY_POINTS[mid].name, name) < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    for (size_t i = low; i < ENTRY_POINT_COUNT && std::strcmp(ENTRY_POINTS[i].name, name) == 0; ++i)
        if (featureMet(ENTRY_POINTS[i].feature, extensions, major, minor)) return true;
    return false;
}

bool glEntryPointAvailable(const char* name) {
    // With no current context GL answers null strings.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version == nullptr) return false;
    int major = 0;
    int minor = 0;
    if (std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
    // The swap interval is no GL function here: the display decided whether it works.
    if (name != nullptr && std::strcmp(name, "wglSwapIntervalEXT") == 0)
        return glExtensions.wglSwapIntervalEXT != nullptr;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return glEntryPointProvided(name, extensions, major, minor);
}

} // namespace tdl
