// Loads the media libraries on first use, by the names of the major versions the engine was
// compiled against (a library of another major version has another ABI and is not taken).
#include "platform/media_library.h"

#include <dlfcn.h>

namespace tdl {

namespace {

#define TDL_STRINGIFY_VALUE(x) #x
#define TDL_STRINGIFY(x) TDL_STRINGIFY_VALUE(x)
#define TDL_SONAME(library, MAJOR) "lib" #library ".so." TDL_STRINGIFY(MAJOR)

// Dependencies first, so each load finds the ones below it already mapped.
struct LibraryName {
    const char* soname;
    void* handle;
};
enum LibraryIndex { avutil, swresample, swscale, avcodec, avformat, LIBRARY_COUNT };

bool loadAll(MediaLibrary& out) {
    LibraryName libraries[LIBRARY_COUNT] = {
        {TDL_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), nullptr},
        {TDL_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR), nullptr},
        {TDL_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR), nullptr},
        {TDL_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), nullptr},
        {TDL_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), nullptr},
    };
    // The handles are never closed: the functions stay valid for the rest of the run.
    for (LibraryName& library : libraries) {
        library.handle = dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
        if (library.handle == nullptr) return false;
    }
    bool complete = true;
#define TDL_MEDIA_LOAD(library, name)                                                              \
    out.name = reinterpret_cast<decltype(&::name)>(dlsym(libraries[library].handle, #name));       \
    complete = complete && out.name != nullptr;
    TDL_MEDIA_FUNCTIONS(TDL_MEDIA_LOAD)
#undef TDL_MEDIA_LOAD
    return complete;
}

} // namespace

const MediaLibrary* mediaLibrary() {
    static MediaLibrary functions;
    static const bool loaded = loadAll(functions);
    return loaded ? &functions : nullptr;
}

} // namespace tdl
