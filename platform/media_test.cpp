// Media service: streams that start at different times come out on the container's one
// clock (checked against ffprobe's reading of the start times), and a cut file gives every
// picture ffmpeg itself decodes from it. The files are made by the ffmpeg program.
#include "platform/media.h"

#include "platform/audio.h"
#include "platform/movie_writer_testlib.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tdl {
namespace {

// What a whole decode gave: the pictures' times and the sound (stereo frames).
struct Decoded {
    std::vector<double> pictureMs;
    std::vector<int16_t> sound;
    bool opened = false;
};

Decoded decodeWhole(const std::string& path) {
    Decoded d;
    MediaFile* media = openMediaFile(path.c_str());
    if (media == nullptr) return d;
    d.opened = true;
    if (mediaInfo(media).hasVideo) setMediaOutputSize(media, 32, 24);
    for (int steps = 0; steps < 1000000; ++steps) {
        const MediaStep step = decodeMedia(media);
        takeMediaSound(media, d.sound);
        double ms = 0.0;
        if (mediaFrame(media, &ms) != nullptr) {
            d.pictureMs.push_back(ms);
            takeMediaFrame(media);
        }
        if (step == MediaStep::End) break;
    }
    closeMediaFile(media);
    return d;
}

// Where the sound is first heard, in ms of the output.
double firstSoundMs(const std::vector<int16_t>& sound) {
    for (size_t i = 0; i < sound.size(); i += 2)
        if (std::abs(sound[i]) > 100)
            return static_cast<double>(i / 2) * 1000.0 / AUDIO_DEVICE_RATE;
    return NAN;
}

class MediaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::runFfmpeg({"-f", "lavfi", "-i", "nullsrc=d=0.1", "-f", "null", "-"}))
            GTEST_SKIP() << "needs the ffmpeg program";
    }
    testing::ScratchFolder scratch;
};

// A solid picture stream (24 per second) and a 441 Hz tone, either starting late by its
// offset (-itsoffset moves the stream's time stamps, not its content).
std::vector<std::string> lateStartArguments(double pictureOffset, double soundOffset,
                                            const std::string& out) {
    std::vector<std::string> args;
    if (pictureOffset > 0) args.insert(args.end(), {"-itsoffset", std::to_string(pictureOffset)});
    args.insert(args.end(), {"-f", "lavfi", "-i", "color=c=0xD02020:size=64x48:rate=24:d=1.5"});
    if (soundOffset > 0) args.insert(args.end(), {"-itsoffset", std::to_string(soundOffset)});
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=441:sample_rate=22050:d=1.5",
                             "-c:v", "mpeg4", "-c:a", "pcm_s16le", out});
    return args;
}

TEST_F(MediaTest, StreamsThatStartLateKeepTheirPlaceOnTheContainersClock) {
    struct Case {
        const char* name;
        double pictureOffset, soundOffset; // s
    };
    const Case cases[] = {
        {"late_sound.mkv", 0.0, 0.977},
        {"late_pictures.mkv", 1.023, 0.0},
        {"both_start_together.mkv", 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.at(c.name);
        ASSERT_TRUE(testing::runFfmpeg(lateStartArguments(c.pictureOffset, c.soundOffset, path)));
        const double origin = testing::ffprobeStartMs(path, "");
        const double pictureStart = testing::ffprobeStartMs(path, "v") - origin;
        const double soundStart = testing::ffprobeStartMs(path, "a") - origin;
        ASSERT_FALSE(std::isnan(pictureStart) || std::isnan(soundStart));
        EXPECT_NEAR(pictureStart, c.pictureOffset * 1000.0, 50.0) << "the file as made";
        EXPECT_NEAR(soundStart, c.soundOffset * 1000.0, 50.0) << "the file as made";

        const Decoded d = decodeWhole(path);
        ASSERT_TRUE(d.opened);
        ASSERT_EQ(d.pictureMs.size(), 36u);
        EXPECT_NEAR(d.pictureMs[0], pictureStart, 0.5);
        EXPECT_NEAR(d.pictureMs[35] - d.pictureMs[0], 35 * 1000.0 / 24, 2.0);
        // Silence until the sound's own time, then the tone (its second sample is the first
        // one heard).
        EXPECT_NEAR(firstSoundMs(d.sound), soundStart + 1000.0 / 22050, 0.5);
        EXPECT_NEAR(static_cast<double>(d.sound.size() / 2), (soundStart / 1000.0 + 1.5) * 22050,
                    2.0);
    }
}

// Silence before sound that starts very late is handed out a second at a time.
TEST_F(MediaTest, LongSilenceBeforeLateSoundComesInPieces) {
    const std::string path = scratch.at("very_late_sound.mkv");
    ASSERT_TRUE(testing::runFfmpeg(lateStartArguments(0.0, 4.5, path)));
    MediaFile* media = openMediaFile(path.c_str());
    ASSERT_NE(media, nullptr);
    std::vector<int16_t> sound;
    size_t largest = 0;
    for (int steps = 0; steps < 100000; ++steps) {
        const MediaStep step = decodeMedia(media);
        const size_t before = sound.size();
        takeMediaSound(media, sound);
        largest = std::max(largest, sound.size() - before);
        if (mediaFrame(media, nullptr) != nullptr) takeMediaFrame(media);
        if (step == MediaStep::End) break;
    }
    closeMediaFile(media);
    EXPECT_LE(largest, size_t{AUDIO_DEVICE_RATE} * 2 + 8192) << "no block much over a second";
    EXPECT_NEAR(firstSoundMs(sound), 4500.0 + 1000.0 / 22050, 0.5);
}

// A file cut short: the decoder reports the damaged last packets, and every picture it can
// still give comes out, as many as ffmpeg's own decode of the file gives.
TEST_F(MediaTest, ACutFileGivesEveryPictureFfmpegDecodes) {
    const std::string whole = scratch.at("whole.mp4");
    ASSERT_TRUE(
        testing::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=24:d=1.5", "-c:v",
                            "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", whole}));
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 2000u);
    const std::string cut = scratch.write("cut.mp4", bytes.substr(0, bytes.size() * 9 / 10));

    struct Case {
        std::string path;
        int pictures; // what ffmpeg decodes
    };
    const Case cases[] = {{whole, 36}, {cut, testing::ffprobeDecodedPictures(cut)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_GT(c.pictures, 0);
        const Decoded d = decodeWhole(c.path);
        ASSERT_TRUE(d.opened);
        EXPECT_EQ(static_cast<int>(d.pictureMs.size()), c.pictures);
    }
}

} // namespace
} // namespace tdl
