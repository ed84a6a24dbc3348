// Music service: one music stream at a time from a real file, played by the mixer library
// on the open audio device (any format it reads: WAV, OGG, FLAC, MP3, MIDI). Main thread only.
// Length and position are in milliseconds; where the library gives no position, the
// service keeps its own clock from the last start, less the time spent paused.
#pragma once

#include <cstdint>

namespace tdl {

struct MusicStream;

// The mixer's volume range; MUSIC_VOLUME_NORMAL (the engine's 1000) maps to its top.
constexpr int32_t MUSIC_MIXER_VOLUME_MAX = 128;
constexpr int32_t MUSIC_VOLUME_NORMAL = 1000;

// Opens the file (a path in the file system, never a memory-file name); null when it does
// not open or no audio device is open.
MusicStream* openMusicStream(const char* path);
// Halts the stream when it is the one playing, then frees it. Null is ignored.
void closeMusicStream(MusicStream* stream);
// Starts the stream from its beginning, once (a stream already playing starts over).
bool playMusicStream(MusicStream* stream);
// Halts the stream; the next play starts from the beginning.
void stopMusicStream(MusicStream* stream);
// Pauses or resumes the stream when it is the one playing.
void pauseMusicStream(MusicStream* stream);
void resumeMusicStream(MusicStream* stream);
// Music volume on the engine's scale (1000 normal): below 0 counts as 0, above 1000 as
// 1000 (the mixer cannot amplify), linear onto 0..MUSIC_MIXER_VOLUME_MAX between.
void setMusicStreamVolume(int32_t volume);
// The mixer value a volume maps to.
int32_t musicMixerVolume(int32_t volume);
// The length, or -1 when the library cannot tell (some MIDI files).
double musicStreamLengthMs(MusicStream* stream);
// The position since the last start; the length once the stream has finished.
double musicStreamPositionMs(MusicStream* stream);
// True once the stream has played to its end or was stopped (a paused one has not).
bool musicStreamFinished(MusicStream* stream);

} // namespace tdl
