// The mixer library's functions the sound device and the music service call, loaded when the
// sound output is first opened (on the helper thread that opens it at start-up): the library
// and the synthesizers and decoders it brings cost tens of milliseconds to map and start,
// which the window and GL start-up then do not wait for. Every call keeps the type the
// library's header gives.
#pragma once

#include <SDL_mixer.h>

namespace tdl {

#define TDL_MIXER_FUNCTIONS(X)                                                                     \
    X(Mix_OpenAudioDevice)                                                                         \
    X(Mix_CloseAudio)                                                                              \
    X(Mix_QuerySpec)                                                                               \
    X(Mix_SetPostMix)                                                                              \
    X(Mix_LoadMUS)                                                                                 \
    X(Mix_FreeMusic)                                                                               \
    X(Mix_PlayMusic)                                                                               \
    X(Mix_HaltMusic)                                                                               \
    X(Mix_PauseMusic)                                                                              \
    X(Mix_ResumeMusic)                                                                             \
    X(Mix_VolumeMusic)                                                                             \
    X(Mix_MusicDuration)                                                                           \
    X(Mix_GetMusicPosition)                                                                        \
    X(Mix_PlayingMusic)                                                                            \
    X(Mix_PausedMusic)

// A member has the name and the declared type of the library function it stands for.
struct MixerLibrary {
#define TDL_MIXER_MEMBER(name) decltype(&::name) name = nullptr;
    TDL_MIXER_FUNCTIONS(TDL_MIXER_MEMBER)
#undef TDL_MIXER_MEMBER
};

// The loaded functions, loading the library on the first call (safe from any thread); null,
// for good, when the library or one of its functions is missing (mixerLibraryFailure says
// why).
const MixerLibrary* mixerLibrary();
const char* mixerLibraryFailure();

// The functions once loaded; only for code that runs with the sound output open (so after
// a successful mixerLibrary()).
inline const MixerLibrary& mixer() {
    return *mixerLibrary();
}

} // namespace tdl
