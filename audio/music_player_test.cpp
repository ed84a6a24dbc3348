// Music player: the restart rule of looping music on a scripted clock through a recording
// music service (one table), pause and resume, the playing test, the volume sent, the
// refusal of missing and packed names; and a real WAV through the mixer to the disk driver.
#include "audio/music_player.h"

#include "audio/sound_device.h"
#include "audio/wav_testlib.h"
#include "platform/audio.h"
#include "platform/music.h"
#include "testing/scratch_folder.h"
#include "runtime/runtime_errors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <thread>

namespace tdl {
namespace {

using testing::ScratchFolder;

// A music service on a scripted clock: the media of a stream lasts mediaMs from its last
// play (it is then finished), and its reported length is lengthMs (-1 unknown).
struct RecordingOutput : MusicOutput {
    double time = 10000.0;
    double lengthReported = 200.0;
    double mediaMs = 200.0;
    bool opens = true;
    double lastPlay = 0.0;
    bool paused = false;
    int opened = 0;
    std::vector<double> plays; // clock readings of each play of a stream
    std::vector<int32_t> volumes;
    static MusicStream* token() { return reinterpret_cast<MusicStream*>(&tokenByte); }
    static inline char tokenByte = 0;

    double now() override { return time; }
    MusicStream* open(const char*) override {
        ++opened;
        return opens ? token() : nullptr;
    }
    void close(MusicStream*) override {}
    void play(MusicStream* s) override {
        if (s == nullptr) return;
        plays.push_back(time);
        lastPlay = time;
    }
    void stop(MusicStream*) override {}
    void pause(MusicStream*) override { paused = true; }
    void resume(MusicStream*) override { paused = false; }
    void setVolume(int32_t v) override { volumes.push_back(v); }
    double lengthMs(MusicStream* s) override { return s == nullptr ? 0.0 : lengthReported; }
    double positionMs(MusicStream* s) override {
        if (s == nullptr) return 0.0;
        return time - lastPlay < mediaMs ? time - lastPlay : mediaMs;
    }
    bool finished(MusicStream* s) override { return s == nullptr || time - lastPlay >= mediaMs; }
};

class MusicPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setMusicOutput(&out);
        clearLastError();
        std::ofstream(file) << "music";
    }
    void TearDown() override {
        stopMusic();
        setMusicOutput(nullptr);
    }
    // Runs the loop check every 10 ms of the clock up to `until` (ms after the start).
    void runChecks(double until) {
        const double start = 10000.0;
        while (out.time < start + until) {
            out.time += 10.0;
            checkMusicLoop();
        }
    }
    std::vector<double> playsFromStart() const {
        std::vector<double> times;
        for (double t : out.plays)
            times.push_back(t - 10000.0);
        return times;
    }
    ScratchFolder scratch;
    std::string file = scratch.at("piece.ogg");
    RecordingOutput out;
};

TEST_F(MusicPlayerTest, LoopingMusicRestartsByTheTimer) {
    struct Case {
        const char* what;
        double reported, media; // length the service reports, and how long the media lasts
        bool opens;
        double pauseAt, pauseFor; // ms after the start; pauseFor 0 = no pause
        double until;
        std::vector<double> plays;
    };
    const Case cases[] = {
        {"200 ms counts as 500", 200, 200, true, 0, 0, 1600, {0, 500, 1000, 1500}},
        {"3000 ms", 3000, 3000, true, 0, 0, 6500, {0, 3000, 6000}},
        {"a 2 s pause moves the restart 2 s", 3000, 3000, true, 1000, 2000, 8500, {0, 5000, 8000}},
        // No length from the service: restarted when it has finished, not every 500 ms.
        {"unknown length", -1, 1230, true, 0, 0, 2600, {0, 1230, 2460}},
        // A file that did not open still loops, as a 500 ms piece of nothing.
        {"no stream", 200, 200, false, 0, 0, 1600, {}},
    };
    for (const Case& c : cases) {
        out = RecordingOutput{};
        out.lengthReported = c.reported;
        out.mediaMs = c.media;
        out.opens = c.opens;
        playMusic(StringValue(file.c_str()), 1);
        ASSERT_NE(musicWindow, nullptr) << c.what;
        if (c.pauseFor > 0) {
            runChecks(c.pauseAt);
            pauseMusic(1);
            EXPECT_TRUE(out.paused) << c.what;
            EXPECT_LT(musicLoopTime, 0.0) << c.what;
            runChecks(c.pauseAt + c.pauseFor);
            pauseMusic(0);
            EXPECT_FALSE(out.paused) << c.what;
        }
        runChecks(c.until);
        EXPECT_EQ(playsFromStart(), c.plays) << c.what;
        EXPECT_EQ(isMusicPlaying(), 1) << c.what << ": looping music counts as playing";
        if (!c.opens) {
            EXPECT_GT(musicLoopTime, out.time) << c.what;
        }
        stopMusic();
    }
}

TEST_F(MusicPlayerTest, PlayingTestAndStop) {
    EXPECT_EQ(isMusicPlaying(), 0) << "no music";
    out.mediaMs = out.lengthReported = 300;
    playMusic(StringValue(file.c_str()), 0);
    EXPECT_EQ(musicLoopTime, 0.0);
    out.time += 299;
    EXPECT_EQ(isMusicPlaying(), 1);
    out.time += 1;
    EXPECT_EQ(isMusicPlaying(), 0) << "at its end";
    restartMusic();
    EXPECT_EQ(isMusicPlaying(), 1) << "played again from the start";
    out.lengthReported = -1;
    EXPECT_EQ(isMusicPlaying(), 1) << "unknown length: until it has finished";
    out.time += 300;
    EXPECT_EQ(isMusicPlaying(), 0);
    EXPECT_EQ(stopMusic(), 0);
    EXPECT_EQ(musicWindow, nullptr);
    EXPECT_EQ(isMusicPlaying(), 0);
}

TEST_F(MusicPlayerTest, VolumeIsSentOnceForEachChange) {
    playMusic(StringValue(file.c_str()), 0);
    setMusicVolume(0.5);
    setMusicVolume(0.5);
    setMusicVolume(-0.25); // negative is silence, not a query of the volume
    setMusicVolume(1.0005);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    setMusicVolume(nan);
    setMusicVolume(nan); // never equal to itself: sent again
    EXPECT_EQ(out.volumes, (std::vector<int32_t>{1000, 500, 0, 1000, 0, 0}));
    playMusic(StringValue(file.c_str()), 0);
    EXPECT_EQ(out.volumes.back(), 1000) << "a new play starts at 1000";
    EXPECT_EQ(musicVolume, 1.0);
}

TEST_F(MusicPlayerTest, MissingAndPackedNames) {
    playMusic(StringValue(file.c_str()), 1);
    playMusic(StringValue(scratch.at("missing.ogg").c_str()), 1);
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
    EXPECT_EQ(musicWindow, nullptr) << "the old music is stopped, no new one";
    EXPECT_EQ(musicLoopTime, 0.0);
    // A memory block (what a packed entry resolves to) is not streamed: a silent record.
    clearLastError();
    testing::MemoryFile packed("music bytes");
    const int opened = out.opened;
    playMusic(StringValue(packed.name.c_str()), 0);
    EXPECT_EQ(lastErrorCode, 0);
    ASSERT_NE(musicWindow, nullptr);
    EXPECT_EQ(musicWindow->stream, nullptr);
    EXPECT_EQ(out.opened, opened);
}

TEST(MusicVolumeMapping, OntoTheMixerRange) {
    const int32_t cases[][2] = {{-5, 0}, {0, 0}, {500, 64}, {999, 127}, {1000, 128}, {5000, 128}};
    for (const auto& c : cases)
        EXPECT_EQ(musicMixerVolume(c[0]), c[1]) << c[0];
}

TEST(MusicOutputDevice, AWavToneReachesTheDiskOutput) {
    ScratchFolder scratch;
    const std::string outFile = scratch.at("mixed.raw");
    testing::ScopedEnvironmentVariable driver("SDL_AUDIODRIVER", "disk");
    testing::ScopedEnvironmentVariable file("SDL_DISKAUDIOFILE", outFile.c_str());
    testing::ScopedEnvironmentVariable delay("SDL_DISKAUDIODELAY", "1");
    // 0.2 s of a 441 Hz tone, stereo at the device's rate, so it reaches the output unchanged.
    std::vector<int16_t> tone(4410 * 2);
    for (size_t i = 0; i < tone.size() / 2; ++i)
        tone[2 * i] = tone[2 * i + 1] =
            static_cast<int16_t>(std::lround(9000 * std::sin(2 * M_PI * 441 * i / 22050.0)));
    const std::string path = scratch.at("tone.wav");
    const Bytes wav = riffFile({pcmFormat(2, 22050, 16), dataChunk(pcm16(tone))});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<long>(wav.size()));

    SoundDevice device;
    constructSoundDevice(device);
    openSoundDevice(device, nullptr);
    ASSERT_NE(device.device, nullptr);
    soundDevice = &device;
    playMusic(StringValue(path.c_str()), 0);
    ASSERT_NE(musicWindow, nullptr);
    ASSERT_NE(musicWindow->stream, nullptr);
    EXPECT_NEAR(musicStreamLengthMs(musicWindow->stream), 200.0, 1.0);
    for (int i = 0; i < 300 && isMusicPlaying(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(isMusicPlaying(), 0) << "the music played to its end";
    stopMusic();
    soundDevice = nullptr;
    releaseSoundDevice(device);

    const std::vector<int16_t> samples = readRawSamples(outFile);
    // The tone's run of samples appears in the output, sample for sample.
    size_t start = 0;
    while (start + 8 < samples.size() &&
           !(samples[start] == 0 && samples[start + 2] == tone[2] && samples[start + 4] == tone[4]))
        start += 2;
    ASSERT_LT(start + tone.size(), samples.size() + 1) << "the tone is in the output";
    int mismatches = 0;
    for (size_t i = 0; i < tone.size(); ++i)
        mismatches += samples[start + i] != tone[i];
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace tdl
