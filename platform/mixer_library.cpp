// Loads the mixer library on first use, by the name of its major version 2 (the one its
// header here declares); a library without one of the functions is not taken.
#include "platform/mixer_library.h"

#include <dlfcn.h>

#include <string>

static_assert(SDL_MIXER_MAJOR_VERSION == 2, "the library name below is that of version 2");

namespace tdl {

namespace {

constexpr const char* MIXER_SONAME = "libSDL2_mixer-2.0.so.0";

std::string failure;

bool loadMixer(MixerLibrary& out) {
    // Never closed: the functions stay valid for the rest of the run.
    void* handle = dlopen(MIXER_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        failure = std::string(MIXER_SONAME) + " cannot be loaded: " + (why ? why : "");
        return false;
    }
#define TDL_MIXER_LOAD(name)                                                                       \
    out.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                          \
    if (out.name == nullptr) {                                                                     \
        failure = std::string(MIXER_SONAME) + " has no " #name;                                    \
        return false;                                                                              \
    }
    TDL_MIXER_FUNCTIONS(TDL_MIXER_LOAD)
#undef TDL_MIXER_LOAD
    return true;
}

} // namespace

const MixerLibrary* mixerLibrary() {
    static MixerLibrary functions;
    static const bool loaded = loadMixer(functions);
    return loaded ? &functions : nullptr;
}

const char* mixerLibraryFailure() {
    mixerLibrary();
    return failure.c_str();
}

} // namespace tdl
