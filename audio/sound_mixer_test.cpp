// Tests of the sound mixer: decibel gains, exact mixing of 8/16-bit mono and stereo
// buffers, saturation, frequency steps, one-shot and looping ends, stop and position, focus
// muting, shared samples of duplicates, format refusals, write locks, and releases in any
// order amid many buffers.
#include "audio/sound_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace tdl {
namespace {

// Builds a format that meets every rule the header lists: blockAlign is channels x bits / 8 and
// bytesPerSecond is blockAlign x rate, so pcm(2, 22050, 16) gives 4 and 88200. Refusal cases
// change one field of such a format afterwards.
SoundFormat pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
    SoundFormat f;
    f.formatTag = SOUND_FORMAT_PCM;
    f.channels = channels;
    f.samplesPerSecond = rate;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.bytesPerSecond = f.blockAlign * rate;
    return f;
}

// Static plus every control flag, so the setters succeed. GLOBAL_FOCUS is left out, so these
// buffers fall silent when the window loses focus.
constexpr uint32_t ALL_CONTROLS = SOUND_BUFFER_STATIC | SOUND_BUFFER_CTRL_PAN |
                                  SOUND_BUFFER_CTRL_VOLUME | SOUND_BUFFER_CTRL_FREQUENCY;

// Every buffer made through buffer() is recorded in `made`, and TearDown releases it while the
// mixer still exists. A test that releases a buffer itself must first remove it from `made`, or
// TearDown releases it a second time.
class MixerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 22050 is also mono16's default rate, so such a buffer advances exactly one frame per
        // output frame and output sample n is input sample n.
        mixer = createSoundMixer(22050);
        ASSERT_NE(mixer, nullptr);
        // windowFocused starts false, and buffers without SOUND_BUFFER_GLOBAL_FOCUS would then
        // advance silently.
        setMixerWindowFocus(*mixer, true);
    }
    void TearDown() override {
        for (SoundBuffer* b : made)
            releaseSoundBuffer(b);
        // The buffers were released first, so this frees only the mixer; null, left by a test that
        // destroyed it already, is ignored.
        destroySoundMixer(mixer);
    }
    // A buffer holding the bytes in the format, with the given flags.
    SoundBuffer* buffer(const SoundFormat& format, const std::vector<uint8_t>& bytes,
                        uint32_t flags = ALL_CONTROLS) {
        SoundBufferDescription d;
        d.flags = flags;
        d.bytes = static_cast<uint32_t>(bytes.size());
        d.format = &format;
        // createSoundBuffer hands back zeroed samples; the bytes are then copied straight in
        // without a lock, which works only because no audio thread mixes during tests.
        SoundBuffer* b = createSoundBuffer(*mixer, d);
        if (b != nullptr) {
            std::memcpy(b->samples->bytes, bytes.data(), bytes.size());
            made.push_back(b);
        }
        return b;
    }
    SoundBuffer* mono16(const std::vector<int16_t>& samples, uint32_t rate = 22050) {
        std::vector<uint8_t> bytes(samples.size() * 2);
        // Copies the int16 values in host byte order into the 16-bit signed format.
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        return buffer(pcm(1, rate, 16), bytes);
    }
    // `frames` output frames mixed over a starting value.
    std::vector<int16_t> mix(int32_t frames, int16_t start = 0) {
        // mixSoundBuffers adds into what the block already holds, so `start` stands for music
        // already mixed there.
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2, start);
        mixSoundBuffers(*mixer, out.data(), frames);
        return out;
    }
    // One side of mixed output.
    static std::vector<int16_t> side(const std::vector<int16_t>& out, int which) {
        std::vector<int16_t> s;
        // Even indices are the left side (which = 0), odd ones the right (which = 1).
        for (size_t i = static_cast<size_t>(which); i < out.size(); i += 2)
            s.push_back(out[i]);
        return s;
    }
    SoundMixer* mixer = nullptr;
    std::vector<SoundBuffer*> made;
};

TEST(SoundGains, HundredthsOfADecibelBecomeQ15Factors) {
    struct Case {
        int32_t hundredths;
        int32_t gain;
    } cases[] = {{0, 32768}, {300, 32768}, {-602, 16385}, {-2000, 3277}, {-4000, 328},
                 {-8000, 3}, {-9999, 0},   {-10000, 0},   {-20000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(soundGainQ15(c.hundredths), c.gain) << c.hundredths;
}

TEST(SoundGains, PanAttenuatesOnlyTheOtherSideAndAddsToTheVolume) {
    struct Case {
        int32_t volume, pan, left, right;
    } cases[] = {
        {0, 0, 32768, 32768},   {0, 10000, 0, 32768},    {0, -10000, 32768, 0},
        {0, 602, 16385, 32768}, {0, -2000, 32768, 3277}, {-602, 602, 8193, 16385},
        {-10000, 0, 0, 0},      {-6000, 6000, 0, 33},
    };
    // Volume and pan attenuations add on the side the pan points away from: (-602, 602) puts -1204
    // on the left (8193) and -602 on the right (16385). (-6000, 6000) puts -12000 on the left,
    // past silence, so 0, and -6000 on the right, 32.8, so 33.
    for (const Case& c : cases) {
        // Starting at -1 shows any side the function leaves unwritten.
        int32_t left = -1, right = -1;
        soundSideGains(c.volume, c.pan, left, right);
        EXPECT_EQ(left, c.left) << c.volume << " " << c.pan;
        EXPECT_EQ(right, c.right) << c.volume << " " << c.pan;
    }
}

TEST_F(MixerTest, FullVolumeCopiesSamplesExactlyAndConvertsEightBit) {
    SoundBuffer* b16 = mono16({1000, -1000, 32767, -32768});
    ASSERT_TRUE(playSoundBuffer(*b16, 0));
    std::vector<int16_t> out = mix(4);
    EXPECT_EQ(side(out, 0), (std::vector<int16_t>{1000, -1000, 32767, -32768}));
    EXPECT_EQ(side(out, 1), side(out, 0));

    // b16 ended exactly at the last frame of the previous block and has stopped, so only b8 sounds
    // here. Each 8-bit byte becomes (byte - 128) x 256: 0 gives -32768, 128 gives 0, 255 gives
    // 32512 and 1 gives -32512.
    SoundBuffer* b8 = buffer(pcm(1, 22050, 8), {0, 128, 255, 1});
    ASSERT_TRUE(playSoundBuffer(*b8, 0));
    EXPECT_EQ(side(mix(4), 0), (std::vector<int16_t>{-32768, 0, 32512, -32512}));

    int16_t lr[] = {100, -200, 300, -400};
    std::vector<uint8_t> bytes(sizeof lr);
    std::memcpy(bytes.data(), lr, sizeof lr);
    // Stereo frames keep their own left and right samples instead of sending one sample to both
    // sides.
    SoundBuffer* stereo = buffer(pcm(2, 22050, 16), bytes);
    ASSERT_TRUE(playSoundBuffer(*stereo, 0));
    EXPECT_EQ(mix(2), (std::vector<int16_t>{100, -200, 300, -400}));
}

TEST_F(MixerTest, VolumeAndPanScaleTheSides) {
    SoundBuffer* b = mono16({10000, -10000});
    ASSERT_TRUE(setSoundBufferVolume(*b, -602));
    ASSERT_TRUE(setSoundBufferPan(*b, 10000));
    ASSERT_TRUE(playSoundBuffer(*b, 0));
    // Left: -602 - 10000 is silence; right: 10000 x 16385 / 32768 rounded.
    EXPECT_EQ(mix(2), (std::vector<int16_t>{0, 5000, 0, -5000}));
}

// The sums are 30000 + 30000 + 1000 = 61000, clamped to 32767; -59000, clamped to -32768; and
// 20000 - 20000 + 1000 = 1000. So clamping happens only after the whole sum is made.
TEST_F(MixerTest, SumsSaturateAtTheSixteenBitLimits) {
    SoundBuffer* a = mono16({30000, -30000, 20000});
    SoundBuffer* b = mono16({30000, -30000, -20000});
    playSoundBuffer(*a, 0);
    playSoundBuffer(*b, 0);
    // Over music already in the block: the limits hold for the whole sum.
    EXPECT_EQ(side(mix(3, 1000), 0), (std::vector<int16_t>{32767, -32768, 1000}));
}

TEST_F(MixerTest, FrequencyStepsThroughTheSamples) {
    // At 11025 over a 22050 output the step is half a frame, so each sample repeats twice. After
    // six output frames the end is reached, the buffer stops and the seventh frame is 0.
    SoundBuffer* slow = mono16({1, 2, 3}, 11025);
    playSoundBuffer(*slow, 0);
    EXPECT_EQ(side(mix(7), 0), (std::vector<int16_t>{1, 1, 2, 2, 3, 3, 0}));

    SoundBuffer* b = mono16({1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(setSoundBufferFrequency(*b, 44100));
    EXPECT_EQ(b->frequency, 44100u);
    playSoundBuffer(*b, 0);
    // At 44100 the step is two frames, so samples 1, 3 and 5 are read; the fourth output frame
    // reaches the end and is silent.
    EXPECT_EQ(side(mix(4), 0), (std::vector<int16_t>{1, 3, 5, 0}));
    ASSERT_TRUE(setSoundBufferFrequency(*b, 0)); // back to the buffer's own rate
    EXPECT_EQ(b->frequency, 22050u);
    // 99 and 200001 lie just outside SOUND_RATE_MIN..SOUND_RATE_MAX.
    EXPECT_FALSE(setSoundBufferFrequency(*b, 99));
    EXPECT_FALSE(setSoundBufferFrequency(*b, 200001));
}

TEST_F(MixerTest, OneShotEndStopsAndRewindsWhileLoopingWraps) {
    SoundBuffer* once = mono16({1, 2, 3});
    playSoundBuffer(*once, 0);
    // After the third frame the one-shot buffer is finished, stops and rewinds, so status is 0 and
    // position is 0.
    EXPECT_EQ(side(mix(5), 0), (std::vector<int16_t>{1, 2, 3, 0, 0}));
    uint32_t status = 99;
    ASSERT_TRUE(getSoundBufferStatus(*once, status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(once->position, 0u);

    // Ending exactly at a block's last frame stops it at once.
    playSoundBuffer(*once, 0);
    mix(3);
    ASSERT_TRUE(getSoundBufferStatus(*once, status));
    EXPECT_EQ(status, 0u);

    SoundBuffer* loop = mono16({1, 2, 3});
    playSoundBuffer(*loop, SOUND_PLAY_LOOPING);
    ASSERT_TRUE(getSoundBufferStatus(*loop, status));
    EXPECT_EQ(status, SOUND_STATUS_PLAYING | SOUND_STATUS_LOOPING);
    // Looping wraps from frame 2 back to frame 0 with no silent frame between.
    EXPECT_EQ(side(mix(7), 0), (std::vector<int16_t>{1, 2, 3, 1, 2, 3, 1}));
}

TEST_F(MixerTest, StopKeepsThePositionAndPlayResumesThere) {
    SoundBuffer* b = mono16({1, 2, 3, 4});
    playSoundBuffer(*b, 0);
    mix(2);
    ASSERT_TRUE(stopSoundBuffer(*b));
    EXPECT_EQ(side(mix(1), 0), (std::vector<int16_t>{0}));
    uint32_t play = 0, write = 0;
    ASSERT_TRUE(getSoundBufferPosition(*b, play, write));
    // The cursor is in bytes: two frames of 2 bytes each.
    EXPECT_EQ(play, 4u); // two 2-byte frames
    playSoundBuffer(*b, 0);
    EXPECT_EQ(side(mix(2), 0), (std::vector<int16_t>{3, 4}));

    // 5 / 2 rounds down to frame 2. The buffer had ended and rewound after the previous mix, so
    // this sets the position from 0.
    ASSERT_TRUE(setSoundBufferPosition(*b, 5)); // rounds down to frame 2
    playSoundBuffer(*b, 0);
    EXPECT_EQ(side(mix(1), 0), (std::vector<int16_t>{3}));
    // 8 is the buffer's size in bytes, an offset at the end.
    EXPECT_FALSE(setSoundBufferPosition(*b, 8));
}

TEST_F(MixerTest, WithoutFocusOnlyGlobalFocusBuffersSoundButAllAdvance) {
    SoundBuffer* plain = mono16({5, 6, 7});
    // The bytes {100, 0} are the little-endian sample 100, three frames of it.
    SoundBuffer* global =
        buffer(pcm(1, 22050, 16), {100, 0, 100, 0, 100, 0}, SOUND_BUFFER_GLOBAL_FOCUS);
    setMixerWindowFocus(*mixer, false);
    playSoundBuffer(*plain, 0);
    playSoundBuffer(*global, 0);
    EXPECT_EQ(side(mix(2), 0), (std::vector<int16_t>{100, 100}));
    setMixerWindowFocus(*mixer, true);
    // `plain` advanced silently through the two frames without focus, so the first frame with
    // focus is its third sample, 7, plus global's 100. Both buffers then end, leaving 0.
    EXPECT_EQ(side(mix(2), 0), (std::vector<int16_t>{107, 0}));
}

TEST_F(MixerTest, DuplicatesShareSamplesAndPlayIndependently) {
    SoundBuffer* original = mono16({1, 2, 3});
    setSoundBufferVolume(*original, -602);
    // The copy takes the volume but not the playing state, and raises the shared users count to 2.
    SoundBuffer* copy = duplicateSoundBuffer(*original);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->samples, original->samples);
    EXPECT_EQ(original->samples->users, 2);
    EXPECT_EQ(copy->volume, -602);
    EXPECT_FALSE(copy->playing);

    // The original goes first; the copy keeps the samples alive.
    made.erase(made.begin());
    releaseSoundBuffer(original);
    EXPECT_EQ(copy->samples->users, 1);
    setSoundBufferVolume(*copy, 0);
    playSoundBuffer(*copy, 0);
    EXPECT_EQ(side(mix(3), 0), (std::vector<int16_t>{1, 2, 3}));
    releaseSoundBuffer(copy);
    made.clear();
    // Both releases took their buffers out of the mixer's list.
    EXPECT_EQ(mixer->buffers.count, 0u);
}

TEST_F(MixerTest, RefusesFormatsSizesAndFlagsItCannotPlay) {
    struct Case {
        const char* what;
        SoundFormat format;
        uint32_t bytes;
        uint32_t flags;
    };
    SoundFormat tag = pcm(1, 22050, 16);
    tag.formatTag = 3;
    SoundFormat align = pcm(2, 22050, 16);
    align.blockAlign = 2;
    SoundFormat perSecond = pcm(1, 22050, 16);
    perSecond.bytesPerSecond = 1;
    SoundFormat extra = pcm(1, 22050, 16);
    extra.extraBytes = 2;
    // Each case breaks exactly one rule: 24 bits, a channel count other than 1 or 2, a rate
    // outside the range, tag 3, blockAlign 2 where channels x bits / 8 gives 4, bytesPerSecond 1,
    // two extra bytes, fewer bytes than SOUND_BUFFER_MIN_BYTES, more than the maximum, or the
    // primary flag.
    const Case cases[] = {
        {"24 bits", pcm(1, 22050, 24), 12, 0},
        {"3 channels", pcm(3, 22050, 16), 12, 0},
        {"0 channels", pcm(0, 22050, 16), 12, 0},
        {"rate 99", pcm(1, 99, 16), 12, 0},
        {"rate 200001", pcm(1, 200001, 16), 12, 0},
        {"tag", tag, 12, 0},
        {"block align", align, 12, 0},
        {"bytes per second", perSecond, 12, 0},
        {"extra bytes", extra, 12, 0},
        {"3 bytes", pcm(1, 22050, 8), 3, 0},
        {"too large", pcm(1, 22050, 8), SOUND_BUFFER_MAX_BYTES + 1, 0},
        {"primary", pcm(1, 22050, 8), 12, SOUND_BUFFER_PRIMARY},
    };
    for (const Case& c : cases) {
        SoundBufferDescription d;
        d.bytes = c.bytes;
        d.flags = c.flags;
        d.format = &c.format;
        EXPECT_EQ(createSoundBuffer(*mixer, d), nullptr) << c.what;
    }
    // Rate 100 and 4 bytes are the lowest accepted values, so only the changed field decides each
    // refusal below.
    SoundFormat good = pcm(1, 100, 8);
    SoundBufferDescription d;
    d.bytes = 4;
    d.format = &good;
    d.size = 20;
    EXPECT_EQ(createSoundBuffer(*mixer, d), nullptr) << "description size";
    d.size = SOUND_BUFFER_DESCRIPTION_SIZE;
    // Set directly to show that refused flags are checked at creation.
    mixer->refusedFlags = SOUND_BUFFER_CTRL_PAN;
    d.flags = SOUND_BUFFER_CTRL_PAN | SOUND_BUFFER_STATIC;
    EXPECT_EQ(createSoundBuffer(*mixer, d), nullptr) << "refused control";
    d.flags = SOUND_BUFFER_STATIC;
    SoundBuffer* b = createSoundBuffer(*mixer, d);
    ASSERT_NE(b, nullptr);
    made.push_back(b);
    // Without the controls the setters fail and the buffer stays full and centred.
    EXPECT_FALSE(setSoundBufferVolume(*b, -100));
    EXPECT_FALSE(setSoundBufferPan(*b, 100));
    EXPECT_FALSE(setSoundBufferFrequency(*b, 8000));
    EXPECT_EQ(b->volume, 0);
    EXPECT_EQ(b->pan, 0);
}

TEST_F(MixerTest, ControlRangesAreChecked) {
    SoundBuffer* b = mono16({1, 2});
    EXPECT_TRUE(setSoundBufferVolume(*b, -10000));
    EXPECT_FALSE(setSoundBufferVolume(*b, -10001));
    EXPECT_FALSE(setSoundBufferVolume(*b, 1));
    EXPECT_TRUE(setSoundBufferPan(*b, -10000));
    EXPECT_TRUE(setSoundBufferPan(*b, 10000));
    EXPECT_FALSE(setSoundBufferPan(*b, 10001));
    EXPECT_EQ(b->volume, -10000);
    EXPECT_EQ(b->pan, 10000);
}

TEST_F(MixerTest, LocksWrapFromTheWriteCursorAndSilenceTheBuffer) {
    SoundBuffer* b = mono16({1, 2, 3, 4});
    playSoundBuffer(*b, SOUND_PLAY_LOOPING);
    // One frame mixed puts the play and write cursor at byte 2.
    mix(1); // write cursor at byte 2
    uint8_t *first = nullptr, *second = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // The offset 0 is ignored. Eight bytes from byte 2 run 6 bytes to the end of the 8-byte
    // buffer, then wrap for 2 bytes at its start.
    ASSERT_TRUE(lockSoundBuffer(*b, 0, 8, &first, &n1, &second, &n2, SOUND_LOCK_FROM_WRITE_CURSOR));
    EXPECT_EQ(first, b->samples->bytes + 2);
    EXPECT_EQ(n1, 6u);
    EXPECT_EQ(second, b->samples->bytes);
    EXPECT_EQ(n2, 2u);
    uint8_t *other1 = nullptr, *other2 = nullptr;
    uint32_t m1 = 0, m2 = 0;
    EXPECT_FALSE(lockSoundBuffer(*b, 0, 2, &other1, &m1, &other2, &m2, 0)) << "one lock at a time";
    // The buffer still advances while silent: it moves to frame 3, whose sample 4 sounds after the
    // unlock.
    EXPECT_EQ(side(mix(2), 0), (std::vector<int16_t>{0, 0})) << "nothing read while locked";
    // A mismatched unlock leaves the lock open; the correct unlock on the next line still
    // succeeds.
    EXPECT_FALSE(unlockSoundBuffer(*b, first, n1, nullptr, 0)) << "wrong second region";
    ASSERT_TRUE(unlockSoundBuffer(*b, first, n1, second, n2));
    EXPECT_EQ(side(mix(1), 0), (std::vector<int16_t>{4}));
    EXPECT_FALSE(unlockSoundBuffer(*b, first, n1, second, n2)) << "no lock open";

    // With SOUND_LOCK_ENTIRE_BUFFER the bytes argument is ignored and all 8 bytes are locked
    // starting at offset 6: 2 bytes to the end, then 6 from the start.
    ASSERT_TRUE(lockSoundBuffer(*b, 6, 0, &first, &n1, &second, &n2, SOUND_LOCK_ENTIRE_BUFFER));
    EXPECT_EQ(n1, 2u);
    EXPECT_EQ(n2, 6u);
    unlockSoundBuffer(*b, first, n1, second, n2);
    // The three refusals are 9 bytes, more than the buffer holds; offset 8, outside it; and 0
    // bytes.
    EXPECT_FALSE(lockSoundBuffer(*b, 0, 9, &first, &n1, &second, &n2, 0));
    EXPECT_FALSE(lockSoundBuffer(*b, 8, 1, &first, &n1, &second, &n2, 0));
    EXPECT_FALSE(lockSoundBuffer(*b, 0, 0, &first, &n1, &second, &n2, 0));
}

TEST_F(MixerTest, LostBuffersRefuseToPlayUntilRestored) {
    SoundBuffer* b = mono16({1, 2});
    // Set directly, as only the field marks a buffer as lost.
    b->lost = true;
    uint32_t status = 0;
    getSoundBufferStatus(*b, status);
    EXPECT_EQ(status, SOUND_STATUS_LOST);
    EXPECT_FALSE(playSoundBuffer(*b, 0));
    ASSERT_TRUE(restoreSoundBuffer(*b));
    EXPECT_TRUE(playSoundBuffer(*b, 0));
}

// Hundreds of looping stereo buffers of 16 frames, each with samples of its own, mixed in
// blocks of 64 frames (whole loops, so every block of one set of buffers is the same). The
// buffers go oldest first, newest first, from the middle and at random, with new buffers and
// duplicates made in between; after each step the block is the exact sum of the buffers still
// there, saturated once, sample for sample. Some samples are large, so partial sums leave the
// 16-bit range in whatever order the buffers are added. The list of buffers at least doubles
// whenever it grows.
TEST_F(MixerTest, ReleasesInAnyOrderLeaveTheExactSumOfTheRest) {
    constexpr uint32_t LOOP_FRAMES = 16;
    // Four whole 16-frame loops. Every buffer starts at position 0 and each mix is a multiple of
    // 16 frames, so each block begins at frame 0 of every live buffer and sample i matches loop
    // sample i % 32.
    constexpr int32_t BLOCK_FRAMES = 64;
    struct Live {
        SoundBuffer* buffer;
        std::vector<int16_t> samples; // LOOP_FRAMES stereo frames
    };
    std::vector<Live> live;
    uint32_t madeCount = 0;
    uint32_t capacity = 0;
    const auto play = [&](SoundBuffer* b, std::vector<int16_t> samples) {
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(playSoundBuffer(*b, SOUND_PLAY_LOOPING));
        live.push_back({b, std::move(samples)});
        // The first check runs from capacity 0 and always passes. Each later growth must at least
        // double the capacity seen last.
        if (mixer->buffers.capacity != capacity) {
            EXPECT_GE(mixer->buffers.capacity, 2 * capacity) << "grown from " << capacity;
            capacity = mixer->buffers.capacity;
        }
    };
    const auto makeOne = [&] {
        const uint32_t k = madeCount++;
        std::vector<int16_t> samples(2 * LOOP_FRAMES);
        for (uint32_t i = 0; i < 2 * LOOP_FRAMES; ++i) {
            // The expression gives values in -3000..3000. When k % 13 == 0 it is scaled to ±30000,
            // so partial sums can leave 16-bit range. For example, k = 0, i = 1 gives 104729 %
            // 6001 = 2712, hence -288, scaled to -2880.
            const int32_t wide = static_cast<int32_t>((k * 7919u + i * 104729u) % 6001u) - 3000;
            samples[i] = static_cast<int16_t>(k % 13 == 0 ? wide * 10 : wide);
        }
        std::vector<uint8_t> bytes(samples.size() * 2);
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        play(buffer(pcm(2, 22050, 16), bytes), samples);
    };
    const auto duplicateOf = [&](size_t at) {
        // The copy shares the source's samples, so its expected samples are the source's.
        // madeCount still advances, which shifts the pattern of later buffers.
        ++madeCount;
        SoundBuffer* copy = duplicateSoundBuffer(*live[at].buffer);
        if (copy != nullptr) made.push_back(copy);
        play(copy, live[at].samples);
    };
    const auto releaseAt = [&](size_t at) {
        // `made` must drop the buffer before the release so that TearDown does not free it again.
        // `live` keeps its own order while the mixer's order may change.
        made.erase(std::find(made.begin(), made.end(), live[at].buffer));
        releaseSoundBuffer(live[at].buffer);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
    };
    const auto expectTheSum = [&](const std::string& step) {
        SCOPED_TRACE(step + " with " + std::to_string(live.size()) + " buffers");
        ASSERT_EQ(mixer->buffers.count, live.size());
        for (const Live& l : live)
            ASSERT_EQ(mixer->buffers[l.buffer->mixerIndex], l.buffer);
        std::vector<int16_t> want(2 * BLOCK_FRAMES);
        for (size_t i = 0; i < want.size(); ++i) {
            int32_t sum = 0;
            for (const Live& l : live)
                sum += l.samples[i % (2 * LOOP_FRAMES)];
            want[i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
        }
        ASSERT_EQ(mix(BLOCK_FRAMES), want);
    };

    for (int i = 0; i < 300; ++i)
        i % 3 == 2 ? duplicateOf(live.size() - 1) : makeOne();
    expectTheSum("all made");
    for (int i = 0; i < 20; ++i) {
        releaseAt(live.size() - 1);
        expectTheSum("newest released");
    }
    for (int i = 0; i < 20; ++i) {
        releaseAt(0);
        expectTheSum("oldest released");
    }
    for (int i = 0; i < 20; ++i) {
        releaseAt(live.size() / 2);
        expectTheSum("middle released");
    }
    // A fixed seed makes the random steps the same on every run. `at` is drawn before the choice,
    // and makeOne ignores it.
    std::mt19937 random(41);
    for (int i = 0; i < 300; ++i) {
        const size_t at = random() % live.size();
        switch (random() % 4) {
        case 0:
            makeOne();
            break;
        case 1:
            duplicateOf(at);
            break;
        default:
            releaseAt(at);
            break;
        }
        expectTheSum("random step " + std::to_string(i));
    }
    while (!live.empty()) {
        releaseAt(live.size() - 1);
        expectTheSum("emptied newest first");
    }
}

TEST_F(MixerTest, BuffersOutliveTheirMixerDetached) {
    SoundBuffer* b = mono16({1, 2});
    SoundBuffer* copy = duplicateSoundBuffer(*b);
    playSoundBuffer(*b, 0);
    // Destroying the mixer detaches b and copy, so each later call fails except release.
    destroySoundMixer(mixer);
    mixer = nullptr;
    uint32_t status = 0;
    EXPECT_FALSE(getSoundBufferStatus(*b, status));
    EXPECT_FALSE(playSoundBuffer(*b, 0));
    EXPECT_FALSE(stopSoundBuffer(*b));
    EXPECT_EQ(duplicateSoundBuffer(*b), nullptr);
    releaseSoundBuffer(copy); // frees without a mixer (the sanitizer build checks the rest)
    releaseSoundBuffer(b);
    // Both buffers are freed, and TearDown's destroySoundMixer(nullptr) is ignored.
    made.clear();
}

} // namespace
} // namespace tdl
