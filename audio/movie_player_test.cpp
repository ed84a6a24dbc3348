// Movie player: the destination rule; movies written at test time played on the offscreen
// GL window and read back (filling, black bands), what stops a movie (a held key or button
// at the call does not; a character through the pump does), the music loop check during a
// movie, the movie's sound on the disk driver, damaged and sound-only files, a shutdown
// from inside the loop; the movie's clock: it starts with the first picture shown, pictures
// that start late are held until their time, and pictures the clock has passed are skipped.
#include "audio/movie_player.h"

#include "audio/audio_steps.h"
#include "audio/music_player.h"
#include "audio/sound_device.h"
#include "audio/wav_testlib.h"
#include "graphics/gl_context_testlib.h"
#include "graphics/graphics_fixture_testlib.h"
#include "graphics/graphics_object.h"
#include "graphics/present.h"
#include "graphics/render_state.h"
#include "platform/audio.h"
#include "platform/movie_writer_testlib.h"
#include "testing/scratch_folder.h"
#include "platform/typed_input_testlib.h"
#include "runtime/timer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace tdl {
namespace {

using testing::ScratchFolder;

TEST(MovieDestination, ScalesToFitAndCentres) {
    struct Case {
        int32_t sw, sh, cw, ch;
        bool shown;
        MovieRect rect;
    };
    const Case cases[] = {
        {320, 240, 640, 480, true, {0, 0, 640, 480}},   // scale 2, fills the client area
        {320, 200, 640, 480, true, {0, 40, 640, 400}},  // bands above and below
        {200, 480, 640, 480, true, {220, 0, 200, 480}}, // bands left and right
        {1280, 720, 640, 480, true, {0, 60, 640, 360}}, // larger than the client: scaled down
        {3, 3, 640, 480, true, {80, 0, 480, 480}},
        {8192, 1, 640, 480, false, {}}, // a side truncated to 0: no picture
        {0, 240, 640, 480, false, {}},  // no picture (sound only)
        {320, 240, 0, 480, false, {}},
    };
    for (const Case& c : cases) {
        MovieRect r;
        EXPECT_EQ(movieDestination(c.sw, c.sh, c.cw, c.ch, r), c.shown) << c.sw << "x" << c.sh;
        EXPECT_EQ(r.x, c.rect.x) << c.sw << "x" << c.sh;
        EXPECT_EQ(r.y, c.rect.y) << c.sw << "x" << c.sh;
        EXPECT_EQ(r.width, c.rect.width) << c.sw << "x" << c.sh;
        EXPECT_EQ(r.height, c.rect.height) << c.sw << "x" << c.sh;
    }
}

// What the fixture's fakes see.
struct Seen {
    int typedQueued = 0;     // characters waiting in the fake input queue
    bool buttonDown = false; // the fake mouse button; a message through the pump releases it
    int buttonReads = 0;
    int hookCalls = 0;
    std::vector<uint32_t> firstPicture; // pixels of picture 0: rows of the probe points
    int pictures = 0;
    int typeAtPicture = -1; // the observer types a character at this picture
    WindowHandle window = nullptr;
    // Every picture shown: its centre pixel, its time in the movie, the timer when it was
    // drawn and the movie's sound the mixer had taken by then (ms; -1 without sound).
    struct Shown {
        uint32_t centre;
        double pictureMs, timerMs, soundMs;
        double heldUntil; // the timer value the observer held it until (0: not held)
    };
    std::vector<Shown> shown;
    // The observer holds picture number n (from 0) until the timer has gone on by holdMs[n],
    // as a slow show or a slow decode would.
    std::vector<double> holdMs;
};
Seen seen;

// Probe points (x, y from the top) read from each picture 0.
constexpr int PROBES[][2] = {{320, 240}, {5, 5}, {634, 474}, {320, 20}, {320, 460}, {320, 45}};

uint32_t readPixel(int x, int yFromTop) {
    uint8_t rgba[4] = {};
    glReadPixels(x, 479 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2];
}

void observePicture(int32_t picture, double pictureMs) {
    seen.pictures = picture + 1;
    if (picture == 0) {
        seen.firstPicture.clear();
        for (const auto& p : PROBES)
            seen.firstPicture.push_back(readPixel(p[0], p[1]));
    }
    if (picture == seen.typeAtPicture) testing::pushTypedText(seen.window, "q");
    double soundMs = -1.0;
    if (soundDevice != nullptr && soundDevice->device != nullptr &&
        soundDevice->device->stream != nullptr)
        soundMs = static_cast<double>(soundStreamConsumed(*soundDevice->device->stream)) * 1000.0 /
                  AUDIO_DEVICE_RATE;
    const double now = getTimerMs();
    double heldUntil = 0.0;
    if (static_cast<size_t>(picture) < seen.holdMs.size() && seen.holdMs[picture] > 0) {
        heldUntil = now + seen.holdMs[picture];
        sleepUntilTimerMs(heldUntil);
    }
    seen.shown.push_back({readPixel(320, 240), pictureMs, now, soundMs, heldUntil});
}

// The pictures of a movie of `count` at `perSecond` were shown in their order, none twice,
// ending with its last (a picture the clock has passed may be skipped on a busy machine).
void expectShownInOrderToTheLast(int count, int perSecond, const char* what) {
    ASSERT_GE(seen.shown.size(), 2u) << what;
    EXPECT_LE(seen.shown.size(), static_cast<size_t>(count)) << what;
    EXPECT_EQ(seen.shown.front().pictureMs, 0.0) << what;
    for (size_t i = 1; i < seen.shown.size(); ++i)
        EXPECT_GT(seen.shown[i].pictureMs, seen.shown[i - 1].pictureMs) << what;
    EXPECT_NEAR(seen.shown.back().pictureMs, (count - 1) * 1000.0 / perSecond, 1.0) << what;
}

bool near(uint32_t a, uint32_t b, int tolerance = 24) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(d) > tolerance) return false;
    }
    return true;
}

// The graphics object of the shared 640 x 480 window, as the main window.
class MoviePlayerTest : public testing::GraphicsObjectTest {
  protected:
    void SetUp() override {
        initTimerFrequency(); // the counter timer, as start-up chooses it
        GraphicsObjectTest::SetUp();
        if (HasFatalFailure()) return;
        ctx = &testing::testGlContext();
        g->window = ctx->window;
        glReadBuffer(GL_BACK);
        graphicsEngine = g.get();
        seen = Seen{};
        seen.window = ctx->window;
        EngineMessage old;
        while (takeMessage(ctx->window, old)) {
        }
        setMovieInput({[]() -> int32_t {
                           if (seen.typedQueued == 0) return 0;
                           --seen.typedQueued;
                           return 1;
                       },
                       [] {
                           ++seen.buttonReads;
                           return seen.buttonDown;
                       }});
        setMovieFrameObserver(observePicture);
        setMessageHookLookup([]() -> MessageHook { return [] { ++seen.hookCalls; }; });
        setEngineMessageHandler([](const EngineMessage& m) {
            seen.buttonDown = false;
            if (m.kind == MSG_CHAR) ++seen.typedQueued;
        });
    }
    void TearDown() override {
        setMovieInput({});
        setMovieFrameObserver(nullptr);
        setMessageHookLookup(nullptr);
        setEngineMessageHandler(nullptr);
        graphicsEngine = nullptr;
        g->window = nullptr;
    }
    std::string movie(const char* name, const testing::TestMovie& recipe) {
        const std::string path = scratch.at(name);
        EXPECT_TRUE(testing::writeTestMovie(path, recipe)) << name;
        return path;
    }
    // Plays and returns the time it took (ms).
    double timedPlay(const std::string& path, int32_t loop, int32_t* result) {
        const double start = getTimerMs();
        *result = playMovie(StringValue(path.c_str()), loop);
        return getTimerMs() - start;
    }

    testing::TestGlContext* ctx = nullptr;
    ScratchFolder scratch;
};

TEST_F(MoviePlayerTest, PicturesFillTheClientAreaOrLeaveBlackBands) {
    struct Case {
        const char* what;
        int width, height;
        testing::TestVideoCodec codec;
        bool bands; // black above 40 and below 440
    };
    const Case cases[] = {
        {"320x240 MPEG-4 fills 640x480", 320, 240, testing::TestVideoCodec::Mpeg4, false},
        {"320x200 MJPEG leaves bands", 320, 200, testing::TestVideoCodec::Mjpeg, true},
    };
    for (const Case& c : cases) {
        testing::TestMovie recipe;
        recipe.width = c.width;
        recipe.height = c.height;
        recipe.framesPerSecond = 24;
        recipe.codec = c.codec;
        recipe.soundSeconds = 0;
        recipe.colours.assign(12, 0x00D02020);
        seen.pictures = 0;
        seen.shown.clear();
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        int32_t result = -1;
        const double took = timedPlay(movie("fill.avi", recipe), 0, &result);
        EXPECT_EQ(result, 0) << c.what;
        expectShownInOrderToTheLast(12, 24, c.what);
        // Twelve pictures at 24 per second are timed by the clock: half a second at least.
        EXPECT_GE(took, 400.0) << c.what;
        GLfloat clear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_FLOAT_EQ(clear[1], 0.5f) << c.what << ": the game's clear colour stays";
        ASSERT_EQ(seen.firstPicture.size(), std::size(PROBES)) << c.what;
        const uint32_t red = 0xD02020, black = 0;
        const uint32_t band = c.bands ? black : red;
        const uint32_t expected[] = {red, band, band, band, band, red};
        for (size_t i = 0; i < std::size(PROBES); ++i)
            EXPECT_TRUE(near(seen.firstPicture[i], expected[i]))
                << c.what << " at " << PROBES[i][0] << "," << PROBES[i][1] << ": " << std::hex
                << seen.firstPicture[i];
    }
}

// A recording music service on the real timer.
struct CountingMusic : MusicOutput {
    int plays = 0;
    double now() override { return getTimerMs(); }
    MusicStream* open(const char*) override { return reinterpret_cast<MusicStream*>(this); }
    void close(MusicStream*) override {}
    void play(MusicStream*) override { ++plays; }
    void stop(MusicStream*) override {}
    void pause(MusicStream*) override {}
    void resume(MusicStream*) override {}
    void setVolume(int32_t) override {}
    double lengthMs(MusicStream*) override { return 200.0; }
    double positionMs(MusicStream*) override { return 0.0; }
    bool finished(MusicStream*) override { return false; }
};

TEST_F(MoviePlayerTest, OnlyInputAfterTheCallStopsALoopingMovieAndMusicLoopsMeanwhile) {
    testing::TestMovie recipe;
    recipe.framesPerSecond = 24;
    recipe.soundSeconds = 0;
    const std::string path = movie("loop.avi", recipe);
    CountingMusic music;
    setMusicOutput(&music);
    const std::string musicFile = scratch.at("music.ogg");
    std::ofstream(musicFile) << "x";
    playMusic(StringValue(musicFile.c_str()), 1);
    const int playsBefore = music.plays;

    // A character queued and a button held at the call: the characters are dropped, the
    // button is waited out; only a message through the pump releases it.
    seen.typedQueued = 2;
    seen.buttonDown = true;
    testing::pushTypedText(ctx->window, "a"); // the release, delivered by the wait's pump
    seen.typeAtPicture = 30;                  // after two and a half passes of the movie
    int32_t result = -1;
    const double took = timedPlay(path, 1, &result);
    EXPECT_EQ(result, 0);
    EXPECT_GE(seen.pictures, 31) << "the looping movie ran past its end until the character";
    EXPECT_LT(seen.pictures, 40);
    EXPECT_GE(seen.hookCalls, 2) << "the game's hook runs before the messages";
    // The loop sleeps: about 1.3 s of movie with a 5 ms wait at most per pass.
    EXPECT_GT(took, 1000.0);
    EXPECT_LT(seen.buttonReads, took + 50) << "the reads of the wait and the loop do not spin";
    EXPECT_GE(music.plays - playsBefore, 2) << "the 200 ms music restarted every 500 ms";
    stopMusic();
    setMusicOutput(nullptr);
}

TEST_F(MoviePlayerTest, DamagedMissingAndSoundOnlyFilesReturnPromptly) {
    testing::TestMovie recipe;
    recipe.framesPerSecond = 24;
    recipe.soundSeconds = 0;
    const std::string whole = movie("whole.avi", recipe);
    // The same file cut after about half its pictures (half of what follows the start of
    // the picture data, "movi"): its header still states twelve.
    std::ifstream wholeIn(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(wholeIn)),
                            std::istreambuf_iterator<char>());
    const size_t movi = bytes.find("movi");
    ASSERT_NE(movi, std::string::npos);
    std::ofstream(scratch.at("cut.avi"), std::ios::binary)
        << bytes.substr(0, movi + (bytes.size() - movi) / 2);
    std::ofstream(scratch.at("garbage.avi"), std::ios::binary) << std::string(5000, '\x5A');
    testing::TestMovie soundOnly;
    soundOnly.colours.clear();
    soundOnly.soundSeconds = 0.3;
    const std::string sound = movie("sound.avi", soundOnly);

    struct Case {
        std::string path;
        int32_t result;
        int minPictures, maxPictures;
    };
    const Case cases[] = {
        {scratch.at("cut.avi"), 0, 2, 9}, // ends at the end of its data
        {scratch.at("garbage.avi"), 0, 0, 0},
        {scratch.at("missing.avi"), 3, 0, 0},
        {std::string(MOVIE_NAME_SIZE, 'm'), 3, 0, 0},
        {sound, 0, 1, 1}, // sound only: one black screen, no picture size from the file
    };
    for (const Case& c : cases) {
        seen.pictures = 0;
        int32_t result = -1;
        timedPlay(c.path, 0, &result);
        EXPECT_EQ(result, c.result) << c.path.substr(0, 80);
        EXPECT_GE(seen.pictures, c.minPictures) << c.path.substr(0, 80);
        EXPECT_LE(seen.pictures, c.maxPictures) << c.path.substr(0, 80);
    }
}

TEST_F(MoviePlayerTest, TheMoviesToneReachesTheDiskOutput) {
    const std::string outFile = scratch.at("mixed.raw");
    testing::ScopedEnvironmentVariable driver("SDL_AUDIODRIVER", "disk");
    testing::ScopedEnvironmentVariable file("SDL_DISKAUDIOFILE", outFile.c_str());
    // The driver's own pace, the device's: the movie's clock is the sound it takes.
    testing::TestMovie recipe;
    recipe.framesPerSecond = 24;
    recipe.soundSeconds = 0.5;
    const std::string path = movie("tone.avi", recipe);

    SoundDevice device;
    constructSoundDevice(device);
    openSoundDevice(device, nullptr);
    ASSERT_NE(device.device, nullptr);
    soundDevice = &device;
    int32_t result = -1;
    timedPlay(path, 0, &result);
    EXPECT_EQ(result, 0);
    expectShownInOrderToTheLast(12, 24, "tone.avi");
    EXPECT_EQ(device.device->stream, nullptr) << "the stream is off the mixer after the movie";
    soundDevice = nullptr;
    releaseSoundDevice(device);

    const std::vector<int16_t> out = readRawSamples(outFile);
    const std::vector<int16_t> tone = testing::testMovieTone(recipe);
    // The tone starts at its first sample of 500 or more (its second), at full level on
    // both sides; then every sample matches within a step.
    size_t first = 0;
    while (first < out.size() && out[first] < 500)
        first += 2;
    ASSERT_GE(first, 2u);
    const size_t start = first - 2;
    ASSERT_LE(start + 2 * tone.size(), out.size()) << "the tone is in the output";
    int off = 0;
    for (size_t i = 0; i < tone.size(); ++i)
        off += std::abs(out[start + 2 * i] - tone[i]) > 2 ||
               std::abs(out[start + 2 * i + 1] - tone[i]) > 2;
    EXPECT_EQ(off, 0);
}

// Pictures of a colour each, told apart by the two channels they step: picture i has red
// 20 + 40 (i % 6) and green 20 + 40 (i / 6).
uint32_t indexColour(int i) {
    return static_cast<uint32_t>(20 + 40 * (i % 6)) << 16 |
           static_cast<uint32_t>(20 + 40 * (i / 6)) << 8 | 0x40;
}
int colourIndex(uint32_t c) {
    const int r = static_cast<int>((c >> 16) & 0xFF), g = static_cast<int>((c >> 8) & 0xFF);
    return static_cast<int>(std::lround((r - 20) / 40.0)) +
           6 * static_cast<int>(std::lround((g - 20) / 40.0));
}

// A first picture slow to show does not start the clock early, so no burst of pictures
// follows it; once a picture is held long, the pictures the clock has passed are skipped
// rather than played fast, and the file's last picture is still shown.
TEST_F(MoviePlayerTest, TheClockStartsWithTheFirstPictureAndPassedPicturesAreSkipped) {
    testing::TestMovie recipe;
    recipe.framesPerSecond = 24;
    recipe.soundSeconds = 0;
    recipe.colours.clear();
    for (int i = 0; i < 24; ++i)
        recipe.colours.push_back(indexColour(i));
    const std::string path = movie("skip.avi", recipe);
    seen.holdMs = {300.0, 500.0};
    int32_t result = -1;
    timedPlay(path, 0, &result);
    EXPECT_EQ(result, 0);
    ASSERT_GE(seen.shown.size(), 2u);
    const double period = 1000.0 / 24;
    std::vector<int> order;
    for (const Seen::Shown& p : seen.shown) {
        const int index = colourIndex(p.centre);
        order.push_back(index);
        EXPECT_NEAR(p.pictureMs, index * period, 1.0) << "picture " << index;
        EXPECT_TRUE(near(p.centre, indexColour(index))) << std::hex << p.centre;
        // The clock starts once the first picture is shown (after its hold): no picture is
        // shown before its time on it.
        if (order.size() > 1) {
            EXPECT_GE(p.timerMs - seen.shown[0].heldUntil, p.pictureMs - 1.0)
                << "picture " << index;
        }
    }
    EXPECT_EQ(order[0], 0);
    // The second picture shown (picture 1, unless decoding was already behind) is held
    // 500 ms. It was shown no earlier than its time, so when the hold ended the clock stood
    // at least at its time plus the hold: every picture whose successor was due by then is
    // skipped, rather than played fast (at speed, pictures up to 12). The file's last
    // picture is shown whatever the clock says.
    if (order.size() > 2 && order[2] != 23) {
        const Seen::Shown& held = seen.shown[1];
        const double clockAfterHold = held.pictureMs + (held.heldUntil - held.timerMs);
        EXPECT_GT((order[2] + 1) * period, clockAfterHold - 1.0) << "picture " << order[2];
    }
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_GT(order[i], order[i - 1]);
    EXPECT_EQ(order.back(), 23) << "the last picture is shown";
    EXPECT_LT(order.size(), 24u);
}

// Pictures that start after the sound (1 s later, as ffprobe reads the file): black is shown
// first and the first picture waits until the sound the mixer has taken reaches its time; the
// movie's tone goes out from the start.
TEST_F(MoviePlayerTest, PicturesThatStartLateAreHeldUntilTheirTimeOnTheSoundsClock) {
    const std::string path = scratch.at("late_pictures.mkv");
    if (!testing::runFfmpeg({"-itsoffset", "1.023", "-f", "lavfi", "-i",
                             "color=c=0xD02020:size=320x240:rate=24:d=0.5", "-f", "lavfi", "-i",
                             "sine=frequency=441:sample_rate=22050:d=1.8", "-c:v", "mpeg4", "-c:a",
                             "pcm_s16le", path}))
        GTEST_SKIP() << "needs the ffmpeg program";
    const double pictureStart =
        testing::ffprobeStartMs(path, "v") - testing::ffprobeStartMs(path, "");
    ASSERT_GT(pictureStart, 1000.0);

    const std::string outFile = scratch.at("mixed.raw");
    testing::ScopedEnvironmentVariable driver("SDL_AUDIODRIVER", "disk");
    testing::ScopedEnvironmentVariable file("SDL_DISKAUDIOFILE", outFile.c_str());
    SoundDevice device;
    constructSoundDevice(device);
    openSoundDevice(device, nullptr);
    ASSERT_NE(device.device, nullptr);
    soundDevice = &device;
    int32_t result = -1;
    timedPlay(path, 0, &result);
    soundDevice = nullptr;
    releaseSoundDevice(device);
    EXPECT_EQ(result, 0);

    // Black, then the twelve pictures (some may be skipped on a busy machine, never the last).
    ASSERT_GE(seen.shown.size(), 3u);
    EXPECT_LE(seen.shown.size(), 13u);
    EXPECT_NEAR(seen.shown.back().pictureMs, pictureStart + 11 * 1000.0 / 24, 1.0);
    EXPECT_EQ(seen.shown[0].pictureMs, -1.0);
    EXPECT_TRUE(near(seen.shown[0].centre, 0)) << "black until the pictures start";
    EXPECT_NEAR(seen.shown[1].pictureMs, pictureStart, 0.5);
    EXPECT_TRUE(near(seen.shown[1].centre, 0xD02020));
    // The clock runs at most SOUND_CLOCK_LEAD_MS (100 ms) ahead of the sound taken.
    for (size_t i = 1; i < seen.shown.size(); ++i)
        EXPECT_GE(seen.shown[i].soundMs, seen.shown[i].pictureMs - 100.0) << "picture " << i;
    // The tone (amplitude 1/8 of full scale: 84% of its samples are over 1000) goes out at
    // least as long as the pictures last (1.5 s): counted against the tone itself, not the
    // output's length, which grows with the silence a slow machine leaves around the movie.
    const std::vector<int16_t> out = readRawSamples(outFile);
    size_t loud = 0;
    for (int16_t v : out)
        loud += std::abs(v) > 1000;
    EXPECT_GT(loud, size_t{22050} * 2) << "a second of the tone is in the output";
}

TEST_F(MoviePlayerTest, ShutdownInsideTheLoopTakesTheStreamOffTheMixerFirst) {
    testing::TestMovie recipe;
    recipe.soundSeconds = 1.0;
    const std::string path = movie("close.avi", recipe);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SoundDevice device;
            constructSoundDevice(device);
            openSoundDevice(device, nullptr);
            soundDevice = &device;
            static SoundDevice* shutDown = nullptr;
            shutDown = &device;
            // What a window close does in the loop: the shutdown's steps, then the exit.
            setMovieFrameObserver([](int32_t picture, double) {
                if (picture < 2) return;
                stopMusicForShutdown();
                const bool detached =
                    shutDown->device == nullptr || shutDown->device->stream == nullptr;
                releaseSoundDevice(*shutDown);
                std::exit(detached ? 0 : 1);
            });
            playMovie(StringValue(path.c_str()), 1);
            std::exit(2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tdl
