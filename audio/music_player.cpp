// The music player over the music service: play, stop, restart, pause, volume, the
// playing test and the restart check of looping music.
#include "audio/music_player.h"

#include "platform/music.h"
#include "runtime/memory_files.h"
#include "runtime/numeric_helpers.h"
#include "runtime/runtime_errors.h"
#include "runtime/sub_calls.h"
#include "runtime/timer.h"
#include "storage/packed_archive.h"

namespace tdl {

MusicRecord* musicWindow = nullptr;
double musicLoopTime = 0.0;
double musicPauseTime = 0.0;
double musicVolume = -1.0;

namespace {

class EngineMusicOutput final : public MusicOutput {
  public:
    double now() override { return getTimerMs(); }
    MusicStream* open(const char* path) override { return openMusicStream(path); }
    void close(MusicStream* stream) override { closeMusicStream(stream); }
    void play(MusicStream* stream) override { playMusicStream(stream); }
    void stop(MusicStream* stream) override { stopMusicStream(stream); }
    void pause(MusicStream* stream) override { pauseMusicStream(stream); }
    void resume(MusicStream* stream) override { resumeMusicStream(stream); }
    void setVolume(int32_t volume) override { setMusicStreamVolume(volume); }
    double lengthMs(MusicStream* stream) override { return musicStreamLengthMs(stream); }
    double positionMs(MusicStream* stream) override { return musicStreamPositionMs(stream); }
    bool finished(MusicStream* stream) override { return musicStreamFinished(stream); }
};

EngineMusicOutput engineOutput;
MusicOutput* output = &engineOutput;

// The name of the current music; made by the first play and kept to the end of the process.
StringValue& musicFileName() {
    static StringValue name;
    return name;
}

// The loop length: unknown (negative) stays unknown, anything shorter than the minimum
// counts as the minimum.
double loopLengthMs() {
    const double length = output->lengthMs(musicWindow->stream);
    if (length < 0.0) return -1.0;
    return length < MUSIC_MIN_LOOP_MS ? MUSIC_MIN_LOOP_MS : length;
}

// The next restart time from now; music of unknown length is checked again from
// MUSIC_MIN_LOOP_MS on, and restarted once it has finished.
double nextLoopTime() {
    const double length = loopLengthMs();
    return output->now() + (length < 0.0 ? MUSIC_MIN_LOOP_MS : length);
}

void closeMusic() {
    musicVolume = -1.0;
    musicLoopTime = 0.0;
    if (musicWindow == nullptr) return;
    output->stop(musicWindow->stream);
    output->close(musicWindow->stream);
    delete musicWindow;
    musicWindow = nullptr;
}

} // namespace

void setMusicOutput(MusicOutput* replacement) {
    output = replacement != nullptr ? replacement : &engineOutput;
}

void playMusic(StringValue name, int32_t loop) {
    closeMusic();
    StringValue& file = musicFileName();
    file = name;
    if (!resolvePackedPath(file)) {
        raiseRuntimeError(ERR_NO_SUCH_FILE);
        return;
    }
    musicWindow = new MusicRecord;
    if (!isMemoryFileName(file.buf)) musicWindow->stream = output->open(file.buf);
    musicLoopTime = loop != 0 ? nextLoopTime() : 0.0;
    output->play(musicWindow->stream);
    if (musicVolume != 1.0) {
        musicVolume = 1.0;
        output->setVolume(MUSIC_VOLUME_NORMAL);
    }
    notifyPause(0);
}

int32_t stopMusic() {
    closeMusic();
    return 0;
}

void restartMusic() {
    if (musicWindow != nullptr) output->play(musicWindow->stream);
}

void pauseMusic(int32_t pause) {
    if (musicWindow == nullptr) return;
    if (pause != 0) {
        if (musicLoopTime > 0.0) {
            musicPauseTime = output->now();
            musicLoopTime = -musicLoopTime;
        }
        output->pause(musicWindow->stream);
        return;
    }
    if (musicLoopTime < 0.0) musicLoopTime = -musicLoopTime + (output->now() - musicPauseTime);
    output->resume(musicWindow->stream);
}

void setMusicVolume(double volume) {
    // A NaN compares unequal to everything, so it always counts as a change.
    if (volume == musicVolume) return;
    musicVolume = volume;
    if (musicWindow == nullptr) return;
    const int32_t sent = truncToInt32(volume * MUSIC_VOLUME_NORMAL);
    output->setVolume(sent < 0 ? 0 : sent);
}

int32_t isMusicPlaying() {
    if (musicWindow == nullptr) return 0;
    if (musicLoopTime > 0.0) return 1;
    MusicStream* stream = musicWindow->stream;
    const double length = output->lengthMs(stream);
    if (length < 0.0) return output->finished(stream) ? 0 : 1;
    return output->positionMs(stream) < length ? 1 : 0;
}

void checkMusicLoop() {
    if (!(musicLoopTime > 0.0) || output->now() < musicLoopTime || musicWindow == nullptr) return;
    MusicStream* stream = musicWindow->stream;
    if (loopLengthMs() < 0.0 && !output->finished(stream)) return;
    musicLoopTime = nextLoopTime();
    output->play(stream);
}

} // namespace tdl
