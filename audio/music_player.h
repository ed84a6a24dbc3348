// The music player: one piece of music at a time from a real file, which can loop; the
// engine restarts looping music itself at a restart time on the engine timer, checked by
// the frame step, the blocking waits and the movie player. Main thread only.
#pragma once

#include <cstdint>

#include "audio/audio_globals.h"
#include "runtime/string_value.h"

namespace tdl {

struct MusicStream;

// The current music: kept even when the file did not open (stream null), as a music that
// plays nothing and counts as MUSIC_MIN_LOOP_MS long.
struct MusicRecord {
    MusicStream* stream = nullptr;
};

// Looping music restarts no sooner than this after its start (ms).
constexpr double MUSIC_MIN_LOOP_MS = 500.0;

// The player's state (musicWindow, musicLoopTime, musicPauseTime, musicVolume) is declared in
// audio_globals.h.

// What the player asks of the outside: the timer and the music service. The engine's uses
// getTimerMs and platform/music.h; tests install one that records.
class MusicOutput {
  public:
    virtual ~MusicOutput() = default;
    virtual double now() = 0;
    virtual MusicStream* open(const char* path) = 0; // null when the file does not open
    virtual void close(MusicStream* stream) = 0;
    virtual void play(MusicStream* stream) = 0; // from the start
    virtual void stop(MusicStream* stream) = 0;
    virtual void pause(MusicStream* stream) = 0;
    virtual void resume(MusicStream* stream) = 0;
    virtual void setVolume(int32_t volume) = 0;       // 1000 normal
    virtual double lengthMs(MusicStream* stream) = 0; // -1 unknown; 0 without a stream
    virtual double positionMs(MusicStream* stream) = 0;
    virtual bool finished(MusicStream* stream) = 0;
};
// Null puts the engine's back.
void setMusicOutput(MusicOutput* output);

// Stops and closes the current music. A name that does not resolve (packed archive
// included) raises runtime error 3 and leaves no music. A packed entry resolves to a
// memory block, which is not streamed (the block is freed at the media slot's next lookup):
// it gets a record that plays nothing. The new music starts at volume 1000.
void playMusic(StringValue name, int32_t loop);
// Stops and closes the current music; returns 0. Shutdown does the same.
int32_t stopMusic();
// Plays the current music from its start; the restart time stays.
void restartMusic();
// Non-zero pauses, 0 resumes; a resume moves the restart time on by the time paused.
void pauseMusic(int32_t pause);
// 1.0 normal; the same value twice sends nothing the second time.
void setMusicVolume(double volume);
// 1 for looping music (even past its end), else 1 while it has not reached its end.
int32_t isMusicPlaying();
// Restarts looping music whose restart time has passed: every length (at least
// MUSIC_MIN_LOOP_MS) on the timer, or, when the length is unknown, once it has finished.
void checkMusicLoop();

} // namespace tdl
