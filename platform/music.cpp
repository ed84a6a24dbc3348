// Music over the mixer library's one music channel: open, play from the start, halt,
// pause, volume, and length and position with a clock of our own where the library has none.
#include "platform/music.h"

#include <SDL.h>
#include "platform/mixer_library.h"

#include "platform/audio.h"
#include "platform/clock.h"

namespace tdl {

struct MusicStream {
    Mix_Music* music = nullptr;
    double startedAt = 0.0; // monotonic ms of the last start, moved on by each pause
    double pausedAt = -1.0; // monotonic ms of the pause under way; -1 = not paused
    bool started = false;   // played since it was opened (or stopped)
};

namespace {

// The stream now on the mixer's music channel, if any.
MusicStream* current = nullptr;

bool isCurrent(MusicStream* stream) {
    return stream != nullptr && stream == current;
}

} // namespace

MusicStream* openMusicStream(const char* path) {
    if (path == nullptr || !audioDeviceIsOpen()) return nullptr;
    Mix_Music* music = mixer().Mix_LoadMUS(path);
    if (music == nullptr) return nullptr;
    auto* stream = new MusicStream;
    stream->music = music;
    return stream;
}

void closeMusicStream(MusicStream* stream) {
    if (stream == nullptr) return;
    if (isCurrent(stream)) {
        mixer().Mix_HaltMusic();
        current = nullptr;
    }
    mixer().Mix_FreeMusic(stream->music);
    delete stream;
}

bool playMusicStream(MusicStream* stream) {
    if (stream == nullptr) return false;
    if (mixer().Mix_PlayMusic(stream->music, 1) != 0) return false;
    current = stream;
    stream->startedAt = monotonicMilliseconds();
    stream->pausedAt = -1.0;
    stream->started = true;
    return true;
}

void stopMusicStream(MusicStream* stream) {
    if (!isCurrent(stream)) return;
    mixer().Mix_HaltMusic();
    stream->started = false;
    stream->pausedAt = -1.0;
}

void pauseMusicStream(MusicStream* stream) {
    if (!isCurrent(stream) || stream->pausedAt >= 0.0) return;
    mixer().Mix_PauseMusic();
    stream->pausedAt = monotonicMilliseconds();
}

void resumeMusicStream(MusicStream* stream) {
    if (!isCurrent(stream) || stream->pausedAt < 0.0) return;
    mixer().Mix_ResumeMusic();
    stream->startedAt += monotonicMilliseconds() - stream->pausedAt;
    stream->pausedAt = -1.0;
}

int32_t musicMixerVolume(int32_t volume) {
    if (volume <= 0) return 0;
    if (volume >= MUSIC_VOLUME_NORMAL) return MUSIC_MIXER_VOLUME_MAX;
    return static_cast<int32_t>(int64_t{volume} * MUSIC_MIXER_VOLUME_MAX / MUSIC_VOLUME_NORMAL);
}

void setMusicStreamVolume(int32_t volume) {
    if (!audioDeviceIsOpen()) return;
    mixer().Mix_VolumeMusic(musicMixerVolume(volume));
}

double musicStreamLengthMs(MusicStream* stream) {
    if (stream == nullptr) return 0.0;
    const double seconds = mixer().Mix_MusicDuration(stream->music);
    return seconds >= 0.0 ? seconds * 1000.0 : -1.0;
}

bool musicStreamFinished(MusicStream* stream) {
    if (!isCurrent(stream) || !stream->started) return true;
    return mixer().Mix_PlayingMusic() == 0 && mixer().Mix_PausedMusic() == 0;
}

double musicStreamPositionMs(MusicStream* stream) {
    if (stream == nullptr) return 0.0;
    const double length = musicStreamLengthMs(stream);
    if (!stream->started) return 0.0;
    if (musicStreamFinished(stream)) return length >= 0.0 ? length : 0.0;
    const double seconds = mixer().Mix_GetMusicPosition(stream->music);
    if (seconds >= 0.0) return seconds * 1000.0;
    const double now = stream->pausedAt >= 0.0 ? stream->pausedAt : monotonicMilliseconds();
    double position = now - stream->startedAt;
    if (length >= 0.0 && position > length) position = length;
    return position;
}

} // namespace tdl
