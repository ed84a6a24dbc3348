// Tests of the sound device and slots: WAV files that load and that fail (from memory and
// from disk), voice counts and shared samples, the voice rotation of repeated plays, volume
// conversion, stopping, the slot operations no command uses, and the real output device
// (dummy and disk drivers), also while many voices come and go.
#include "audio/sound_device.h"

#include "audio/wav_testlib.h"
#include "platform/audio.h"
#include "testing/scratch_folder.h"
#include "testing/file_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tdl {
namespace {

using testing::ScopedEnvironmentVariable;
using testing::ScratchFolder;

// A device whose mixer runs without an output (tests drive the mixing), and one slot.
class SlotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        constructSoundDevice(device);
        device.device = createSoundMixer(22050);
        ASSERT_NE(device.device, nullptr);
        setMixerWindowFocus(*device.device, true);
        constructSoundSlot(slot);
    }
    void TearDown() override {
        destroySoundSlot(slot);
        destroySoundMixer(device.device);
    }
    bool load(const Bytes& file, int32_t voices = 1) {
        MemoryWav wav(file);
        return loadSound(slot, &device, wav.fileName(), voices);
    }
    // Mixes output frames so that playing voices advance.
    void advance(int32_t frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 0);
        mixSoundBuffers(*device.device, out.data(), frames);
    }
    bool plays(int32_t voice) { return isSoundPlaying(slot, voice); }
    SoundDevice device;
    SoundSlot slot;
};

Bytes tone(size_t frames) {
    std::vector<int16_t> s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] = static_cast<int16_t>(100 * i + 1);
    return pcm16(s);
}

Bytes simpleWav(size_t frames = 64) {
    return riffFile({pcmFormat(1, 22050, 16), dataChunk(tone(frames))});
}

struct WavCase {
    const char* what;
    Bytes file;
    bool loads;
    uint16_t channels, blockAlign, bits;
    uint32_t rate, bytesPerSecond;
    // Loads from a memory block only: a block read past its end delivers what is left, a
    // real file shorter than its data chunk fails.
    bool memoryOnly = false;
};

std::vector<WavCase> wavCases() {
    const Bytes samples = {1, 2, 3, 4, 5, 6, 7, 8};
    WavChunk pastEnd = dataChunk(samples);
    pastEnd.statedSize = 9;
    WavChunk forgedSize = dataChunk(samples);
    forgedSize.statedSize = 0xFFFFFFF0;
    WavChunk hugeSkip = otherChunk("JUNK", 4);
    hugeSkip.statedSize = 0xFFFFFFFF;
    WavChunk shortFormat = pcmFormat(1, 22050, 8);
    shortFormat.body.resize(14);
    Bytes truncated = riffFile({pcmFormat(1, 22050, 8), dataChunk(samples)});
    truncated.resize(30);
    Bytes paddedOdd = riffFile({otherChunk("odd ", 3), pcmFormat(1, 8000, 8), dataChunk(samples)});
    paddedOdd.insert(paddedOdd.begin() + 12 + 8 + 3, 0); // a pad byte the reader does not skip
    return {
        {"mono 8-bit", riffFile({pcmFormat(1, 11025, 8), dataChunk(samples)}), true, 1, 1, 8, 11025,
         11025},
        {"stereo 16-bit", riffFile({pcmFormat(2, 44100, 16), dataChunk(samples)}), true, 2, 4, 16,
         44100, 176400},
        {"file's tag and bytes per second ignored",
         riffFile({fmtChunk(3, 1, 8000, 7, 2, 16), dataChunk(samples)}), true, 1, 2, 16, 8000,
         16000},
        {"0 channels count as 1", riffFile({fmtChunk(1, 0, 8000, 8000, 1, 8), dataChunk(samples)}),
         true, 1, 1, 8, 8000, 8000},
        {"even chunk before the format",
         riffFile({otherChunk("LIST", 6), pcmFormat(1, 8000, 8), otherChunk("fact", 4),
                   dataChunk(samples)}),
         true, 1, 1, 8, 8000, 8000},
        {"odd chunk skipped by its exact size",
         riffFile({otherChunk("odd ", 3), pcmFormat(1, 8000, 8), dataChunk(samples)}), true, 1, 1,
         8, 8000, 8000},
        {"18-byte format chunk",
         riffFile({fmtChunk(1, 1, 8000, 8000, 1, 8, 2), dataChunk(samples)}), true, 1, 1, 8, 8000,
         8000},
        {"pad byte after an odd chunk", paddedOdd, false, 0, 0, 0, 0, 0},
        {"data before the format", riffFile({dataChunk(samples), pcmFormat(1, 8000, 8)}), false, 0,
         0, 0, 0, 0},
        {"no data chunk", riffFile({pcmFormat(1, 8000, 8), otherChunk("LIST", 4)}), false, 0, 0, 0,
         0, 0},
        {"no format chunk", riffFile({dataChunk(samples)}), false, 0, 0, 0, 0, 0},
        {"not RIFF", riffFile({pcmFormat(1, 8000, 8), dataChunk(samples)}, "RIFX"), false, 0, 0, 0,
         0, 0},
        {"not WAVE", riffFile({pcmFormat(1, 8000, 8), dataChunk(samples)}, "RIFF", "AVI "), false,
         0, 0, 0, 0, 0},
        {"header cut short", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A'}, false, 0, 0, 0, 0, 0},
        {"cut inside the format", truncated, false, 0, 0, 0, 0, 0},
        {"format chunk under 16 bytes", riffFile({shortFormat, dataChunk(samples)}), false, 0, 0, 0,
         0, 0},
        {"data chunk longer than the file", riffFile({pcmFormat(1, 8000, 8), pastEnd}), true, 1, 1,
         8, 8000, 8000, true},
        {"forged data size", riffFile({pcmFormat(1, 8000, 8), forgedSize}), true, 1, 1, 8, 8000,
         8000, true},
        {"chunk size past the end", riffFile({hugeSkip, pcmFormat(1, 8000, 8), dataChunk(samples)}),
         false, 0, 0, 0, 0, 0},
        {"24 bits refused", riffFile({pcmFormat(1, 8000, 24), dataChunk(Bytes(9, 0))}), false, 0, 0,
         0, 0, 0},
        {"3 channels refused", riffFile({pcmFormat(3, 8000, 16), dataChunk(Bytes(12, 0))}), false,
         0, 0, 0, 0, 0},
        {"block align disagreeing",
         riffFile({fmtChunk(1, 2, 8000, 8000, 1, 8), dataChunk(samples)}), false, 0, 0, 0, 0, 0},
        {"rate 0 refused", riffFile({pcmFormat(1, 0, 8), dataChunk(samples)}), false, 0, 0, 0, 0,
         0},
        {"empty data refused", riffFile({pcmFormat(1, 8000, 8), dataChunk({})}), false, 0, 0, 0, 0,
         0},
    };
}

void expectLoaded(const SoundSlot& slot, const WavCase& c, const char* from) {
    SCOPED_TRACE(std::string(c.what) + " from " + from);
    ASSERT_EQ(slot.voiceCount, 1);
    const SoundBuffer& v = *slot.voices[0];
    EXPECT_EQ(v.format.formatTag, SOUND_FORMAT_PCM);
    EXPECT_EQ(v.format.channels, c.channels);
    EXPECT_EQ(v.format.blockAlign, c.blockAlign);
    EXPECT_EQ(v.format.bitsPerSample, c.bits);
    EXPECT_EQ(v.format.samplesPerSecond, c.rate);
    EXPECT_EQ(v.format.bytesPerSecond, c.bytesPerSecond);
    EXPECT_EQ(v.flags, SOUND_WAV_VOICE_FLAGS);
    const Bytes want = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(v.samples->size, want.size());
    EXPECT_EQ(Bytes(v.samples->bytes, v.samples->bytes + v.samples->size), want);
}

TEST_F(SlotTest, WavFilesLoadOrFailFromMemoryAndFromDisk) {
    ScratchFolder scratch;
    int n = 0;
    for (const WavCase& c : wavCases()) {
        EXPECT_EQ(load(c.file), c.loads) << c.what << " (memory)";
        if (c.loads)
            expectLoaded(slot, c, "memory");
        else
            EXPECT_EQ(slot.voiceCount, 0) << c.what;

        const std::string path = scratch.at("case" + std::to_string(n++) + ".wav");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.file.data()),
                   static_cast<std::streamsize>(c.file.size()));
        const bool fromDisk = c.loads && !c.memoryOnly;
        EXPECT_EQ(loadSound(slot, &device, path.c_str(), 1), fromDisk) << c.what << " (disk)";
        if (fromDisk)
            expectLoaded(slot, c, "disk");
        else
            EXPECT_EQ(slot.voiceCount, 0) << c.what;
    }
    EXPECT_EQ(device.device->buffers.count, 0u + (slot.voiceCount > 0 ? 1 : 0))
        << "no buffer leaks";
}

TEST_F(SlotTest, MissingNamesAndLongNamesFail) {
    EXPECT_FALSE(loadSound(slot, &device, "no/such/file.wav", 1));
    EXPECT_FALSE(loadSound(slot, &device, "", 1));
    std::string longName(1024, 'a');
    EXPECT_FALSE(loadSound(slot, &device, longName.c_str(), 1));
    EXPECT_EQ(slot.voiceCount, 0);
}

TEST_F(SlotTest, VoiceCountsClampAndVoicesShareTheSamples) {
    struct Case {
        int32_t asked, voices;
    } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {3, 3}, {9, 4}};
    for (const Case& c : cases) {
        ASSERT_TRUE(load(simpleWav(), c.asked)) << c.asked;
        EXPECT_EQ(slot.voiceCount, c.voices) << c.asked;
        EXPECT_EQ(slot.currentVoice, 0);
        EXPECT_EQ(slot.device, &device);
        EXPECT_EQ(slot.fileName, nullptr) << "the caller's name is not kept";
        for (int32_t i = 0; i < c.voices; ++i) {
            ASSERT_NE(slot.voices[i], nullptr);
            EXPECT_EQ(slot.voices[i]->samples, slot.voices[0]->samples);
        }
        EXPECT_EQ(slot.voices[0]->samples->users, c.voices);
        EXPECT_EQ(device.device->buffers.count, static_cast<uint32_t>(c.voices))
            << "old voices released";
    }
}

TEST_F(SlotTest, AFailedLoadEmptiesALoadedSlot) {
    ASSERT_TRUE(load(simpleWav(), 2));
    EXPECT_FALSE(load(riffFile({pcmFormat(1, 8000, 8)}), 2));
    EXPECT_EQ(slot.voiceCount, 0);
    EXPECT_EQ(slot.voices[0], nullptr);
    EXPECT_EQ(slot.voices[1], nullptr);
    EXPECT_EQ(device.device->buffers.count, 0u);
}

TEST_F(SlotTest, OneVoiceRefusesASecondPlayWhileItSounds) {
    ASSERT_TRUE(load(simpleWav(64), 1));
    EXPECT_EQ(playSound(slot, 0, 100, 0), 0);
    advance(10);
    EXPECT_EQ(playSound(slot, 0, 100, 0), -1);
    EXPECT_TRUE(plays(0));
    uint32_t at = 0, write = 0;
    getSoundBufferPosition(*slot.voices[0], at, write);
    EXPECT_EQ(at, 20u) << "the first play goes on undisturbed";
    advance(64);
    EXPECT_FALSE(plays(0));
    EXPECT_EQ(playSound(slot, 0, 100, 0), 0) << "free again once it ended";
}

TEST_F(SlotTest, VoicesTakeTurnsAndTheNextBusyVoiceIsCutAndRewound) {
    ASSERT_TRUE(load(simpleWav(64), 3));
    EXPECT_EQ(playSound(slot, 0, 100, 0), 0);
    advance(5);
    EXPECT_EQ(playSound(slot, 0, 100, 0), 1);
    EXPECT_EQ(playSound(slot, 0, 100, 0), 2);
    advance(5);
    EXPECT_EQ(playSound(slot, 0, 100, 0), 0);
    EXPECT_TRUE(plays(0) && plays(1) && plays(2));
    uint32_t at = 99, write = 0;
    getSoundBufferPosition(*slot.voices[0], at, write);
    EXPECT_EQ(at, 0u) << "voice 0 starts over";

    // A silent current voice is simply played again.
    stopSound(slot, -1);
    EXPECT_EQ(playSound(slot, 0, 100, 0), 0);
}

TEST_F(SlotTest, PlayConvertsVolumeAndPassesPan) {
    ASSERT_TRUE(load(simpleWav(), 1));
    struct Case {
        int32_t volume, hundredths;
    } cases[] = {{100, 0}, {50, -602}, {10, -2000}, {1, -4000}, {0, -10000}, {-7, -10000}};
    for (const Case& c : cases) {
        stopSound(slot, 0);
        ASSERT_EQ(playSound(slot, -2500, c.volume, 0), 0);
        EXPECT_EQ(slot.voices[0]->volume, c.hundredths) << c.volume;
        EXPECT_EQ(slot.voices[0]->pan, -2500);
        EXPECT_EQ(soundVolumeToHundredths(c.volume), c.hundredths);
    }
    stopSound(slot, 0);
    ASSERT_EQ(playSound(slot, 0, 100, SOUND_PLAY_LOOPING), 0);
    EXPECT_TRUE(slot.voices[0]->looping);
}

TEST_F(SlotTest, VoicesWithoutControlsPlayFullAndCentred) {
    device.device->refusedFlags = SOUND_BUFFER_CTRL_VOLUME;
    ASSERT_TRUE(load(simpleWav(), 2));
    EXPECT_EQ(slot.voices[0]->flags, SOUND_WAV_FALLBACK_FLAGS);
    EXPECT_EQ(slot.voices[1]->flags, SOUND_WAV_FALLBACK_FLAGS);
    EXPECT_EQ(playSound(slot, 5000, 10, 0), 0);
    EXPECT_EQ(slot.voices[0]->volume, 0);
    EXPECT_EQ(slot.voices[0]->pan, 0);
}

TEST_F(SlotTest, StopOneVoiceOrAllAndAskOnlyInRange) {
    ASSERT_TRUE(load(simpleWav(64), 2));
    playSound(slot, 0, 100, 0);
    playSound(slot, 0, 100, 0);
    advance(3);
    EXPECT_EQ(stopSound(slot, 1), 1);
    EXPECT_TRUE(plays(0));
    EXPECT_FALSE(plays(1));
    EXPECT_EQ(slot.voices[1]->position, 0u);
    EXPECT_EQ(playSound(slot, 0, 100, 0), 1);
    EXPECT_EQ(stopSound(slot, 255), 1);
    EXPECT_FALSE(plays(0) || plays(1));
    EXPECT_EQ(slot.voices[0]->position, 0u);
    for (int32_t voice : {-1, 2, 255})
        EXPECT_FALSE(isSoundPlaying(slot, voice)) << voice;
    EXPECT_EQ(slot.voiceCount, 2) << "stopping never empties";
}

TEST_F(SlotTest, LostVoicesAreRestoredWhenPicked) {
    ASSERT_TRUE(load(simpleWav(), 1));
    slot.voices[0]->lost = true;
    EXPECT_EQ(pickSoundVoice(slot), slot.voices[0]);
    EXPECT_FALSE(slot.voices[0]->lost);
}

TEST_F(SlotTest, AnEmptyDuplicateIsSkippedNotFollowed) {
    ASSERT_TRUE(load(simpleWav(64), 2));
    releaseSoundBuffer(slot.voices[1]);
    slot.voices[1] = nullptr; // as a failed duplication leaves it
    EXPECT_EQ(playSound(slot, 0, 100, 0), 0);
    EXPECT_EQ(playSound(slot, 0, 100, 0), -1);
    EXPECT_FALSE(isSoundPlaying(slot, 1));
    EXPECT_EQ(stopSound(slot, -1), 1);
}

TEST_F(SlotTest, WithoutADeviceNothingLoadsPlaysOrStops) {
    MemoryWav wav(simpleWav());
    SoundDevice silent;
    constructSoundDevice(silent);
    EXPECT_FALSE(loadSound(slot, &silent, wav.fileName(), 2));
    EXPECT_FALSE(loadSound(slot, nullptr, wav.fileName(), 2));
    EXPECT_EQ(slot.voiceCount, 0);
    EXPECT_EQ(slot.fileName, nullptr);
    EXPECT_EQ(playSound(slot, 0, 100, 0), -1);
    EXPECT_EQ(stopSound(slot, -1), 0);
    EXPECT_EQ(readSoundDeviceCaps(silent), 0);
    setSoundWindow(silent, nullptr);
    releaseSoundDevice(silent);
    EXPECT_EQ(silent.device, nullptr);
}

TEST_F(SlotTest, ResetCreateFillAndSlotVolume) {
    ASSERT_TRUE(load(simpleWav(), 1));
    resetSoundSlot(slot);
    EXPECT_EQ(slot.voiceCount, 0);
    EXPECT_EQ(slot.device, nullptr);
    EXPECT_EQ(createSoundVoice(slot, 8, 8000, 16, 4, true), 0) << "no device after the reset";

    slot.device = &device;
    EXPECT_EQ(createSoundVoice(slot, 8, 8000, 16, 2, true), 0)
        << "stereo 16-bit needs block align 4";
    EXPECT_EQ(createSoundVoice(slot, -8, 8000, 16, 4, true), 0);
    ASSERT_EQ(createSoundVoice(slot, 8, 8000, 16, 4, true), 1);
    EXPECT_EQ(slot.voices[0]->format.channels, 2);
    EXPECT_EQ(slot.voices[0]->format.bytesPerSecond, 32000u);

    MemoryWav source(Bytes{9, 9, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11});
    FileReader reader{};
    ASSERT_TRUE(fileReaderOpen(reader, source.fileName()));
    ASSERT_EQ(fillSoundVoice(slot, reader, 8, 2), 1);
    EXPECT_EQ(Bytes(slot.voices[0]->samples->bytes, slot.voices[0]->samples->bytes + 8),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(fillSoundVoice(slot, reader, 8, -1), 0) << "only 2 bytes follow";
    EXPECT_EQ(fillSoundVoice(slot, reader, 9, 0), 0) << "more than the voice holds";
    fileReaderClose(reader);
    slot.voiceCount = 1;

    setSoundSlotVolume(slot, 50);
    EXPECT_EQ(slot.voices[0]->volume, -602);
}

// ---- The real output device ---------------------------------------------------------------

TEST(SoundDeviceOutput, OpensOnTheDummyDriverAndFollowsAWindow) {
    // Video first, as the engine starts them: starting video while the sound thread starts
    // races inside the video layer's own unguarded hint list.
    ASSERT_TRUE(initVideo());
    SoundDevice device;
    constructSoundDevice(device);
    // No window: the device exists but the window step fails.
    EXPECT_EQ(openSoundDevice(device, nullptr), 0);
    ASSERT_NE(device.device, nullptr);
    EXPECT_TRUE(audioDeviceIsOpen());

    WindowHandle window = createWindow("sound", 64, 64, PixelFormatRequest{});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(openSoundDevice(device, window), 1);
    EXPECT_EQ(device.device->cooperativeLevel, SOUND_PRIORITY_LEVEL);
    EXPECT_EQ(device.caps.size, SOUND_DEVICE_CAPS_SIZE);
    EXPECT_EQ(device.caps.primaryRate, 22050u);
    EXPECT_EQ(device.caps.primaryChannels, 2u);
    EXPECT_EQ(device.caps.primaryBits, 16u);
    EXPECT_EQ(readSoundDeviceCaps(device), 1);
    setSoundWindow(device, window);

    releaseSoundDevice(device);
    EXPECT_EQ(device.device, nullptr);
    EXPECT_FALSE(audioDeviceIsOpen());
    destroyWindow(window);
}

// The sound device opened on SDL's disk driver, which writes the mixed output to a file.
class DiskSoundOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        constructSoundDevice(device);
        openSoundDevice(device, nullptr);
        ASSERT_NE(device.device, nullptr);
        setMixerWindowFocus(*device.device, true);
    }
    void TearDown() override { releaseSoundDevice(device); }
    ScratchFolder scratch;
    const std::string out = scratch.at("output.raw");
    ScopedEnvironmentVariable driver{"SDL_AUDIODRIVER", "disk"};
    ScopedEnvironmentVariable file{"SDL_DISKAUDIOFILE", out.c_str()};
    ScopedEnvironmentVariable delay{"SDL_DISKAUDIODELAY", "1"};
    SoundDevice device;
};

TEST_F(DiskSoundOutput, MixedSamplesReachTheDiskDriversOutput) {
    // A recognisable run of samples, panned fully right: the left side stays silent.
    std::vector<int16_t> ramp(300);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int16_t>(1000 + 7 * i);
    MemoryWav wav(riffFile({pcmFormat(1, 22050, 16), dataChunk(pcm16(ramp))}));
    SoundSlot slot;
    constructSoundSlot(slot);
    ASSERT_TRUE(loadSound(slot, &device, wav.fileName(), 1));
    ASSERT_EQ(playSound(slot, 10000, 100, 0), 0);
    for (int i = 0; i < 500 && isSoundPlaying(slot, 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(isSoundPlaying(slot, 0)) << "the one-shot play ended on the output";
    destroySoundSlot(slot);
    releaseSoundDevice(device);

    const Bytes raw = testing::readBytes(out);
    std::vector<int16_t> frames(raw.size() / 2);
    std::memcpy(frames.data(), raw.data(), frames.size() * 2);
    size_t start = 0;
    while (start + 1 < frames.size() && frames[start + 1] != 1000)
        start += 2;
    ASSERT_LT(start + 2 * ramp.size(), frames.size() + 1) << "the ramp is in the output";
    for (size_t i = 0; i < ramp.size(); ++i) {
        ASSERT_EQ(frames[start + 2 * i], 0) << i;
        ASSERT_EQ(frames[start + 2 * i + 1], ramp[i]) << i;
    }
}

// Slots of four voices on the real output (the disk driver's file). Each slot sounds one
// looping voice of one constant stereo frame, with the voices before it looping silently and
// those after it stopped, so the output at any moment is the saturated sum of the slots then
// sounding, whatever the phase of each voice. Slots are played one by one, then released
// newest first (as shutdown does), oldest first, from the middle and scrambled, with released
// slots loaded and played again in between, so voices keep moving within the mixer. After
// each change a silent one-shot voice is played to its end, so every state is heard before
// the next. The output is exactly the expected sums one after another, sample for sample.
TEST_F(DiskSoundOutput, ReleasedVoicesLeaveTheMixOfTheRestSampleForSample) {
    constexpr int SLOTS = 72;
    using Frame = std::pair<int32_t, int32_t>; // left, right
    // Large left values here and there: partial sums leave the 16-bit range.
    const auto frameOf = [](int s) {
        const int32_t left = (s * 7919) % 6001 - 3000;
        return Frame{s % 11 == 0 ? left * 8 : left, 500 + 37 * s};
    };
    std::vector<std::unique_ptr<MemoryWav>> wavs;
    for (int s = 0; s < SLOTS; ++s) {
        const Frame f = frameOf(s);
        std::vector<int16_t> samples;
        for (int i = 0; i < 4; ++i) {
            samples.push_back(static_cast<int16_t>(f.first));
            samples.push_back(static_cast<int16_t>(f.second));
        }
        wavs.push_back(std::make_unique<MemoryWav>(
            riffFile({pcmFormat(2, 22050, 16), dataChunk(pcm16(samples))})));
    }
    MemoryWav markerWav(
        riffFile({pcmFormat(1, 22050, 16), dataChunk(pcm16(std::vector<int16_t>(64, 1)))}));
    SoundSlot marker;
    constructSoundSlot(marker);
    ASSERT_TRUE(loadSound(marker, &device, markerWav.fileName(), 1));
    std::vector<SoundSlot> slots(SLOTS);
    for (SoundSlot& slot : slots)
        constructSoundSlot(slot);
    std::vector<bool> sounding(SLOTS, false);

    std::vector<Frame> expected;
    // The sum of the slots sounding now, heard for at least the marker's length.
    const auto heard = [&] {
        if (::testing::Test::HasFatalFailure()) return; // no waits once the output failed
        Frame sum{0, 0};
        for (int s = 0; s < SLOTS; ++s) {
            if (!sounding[s]) continue;
            sum.first += frameOf(s).first;
            sum.second += frameOf(s).second;
        }
        expected.emplace_back(std::clamp(sum.first, -32768, 32767),
                              std::clamp(sum.second, -32768, 32767));
        ASSERT_EQ(playSound(marker, 0, 0, 0), 0);
        for (int i = 0; i < 30000 && isSoundPlaying(marker, 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(isSoundPlaying(marker, 0)) << "the output stopped mixing";
    };
    const auto load = [&](int s) {
        ASSERT_TRUE(loadSound(slots[s], &device, wavs[s]->fileName(), 4));
    };
    const auto sound = [&](int s) {
        const int32_t voice = s % SOUND_VOICE_MAX;
        for (int32_t v = 0; v < voice; ++v)
            ASSERT_EQ(playSound(slots[s], 0, 0, SOUND_PLAY_LOOPING), v);
        ASSERT_EQ(playSound(slots[s], 0, 100, SOUND_PLAY_LOOPING), voice);
        sounding[s] = true;
        heard();
    };
    const auto release = [&](int s) {
        destroySoundSlot(slots[s]);
        sounding[s] = false;
        heard();
    };

    for (int s = 0; s < SLOTS; ++s)
        load(s);
    heard(); // silence first
    for (int s = 0; s < SLOTS; ++s)
        sound(s);
    for (int s = SLOTS - 1; s >= SLOTS - 12; --s)
        release(s);
    for (int s = 0; s < 12; ++s)
        release(s);
    for (int s : {30, 31, 29, 32, 28, 33}) // from the middle
        release(s);
    for (int s : {SLOTS - 1, 0, 30, 5, SLOTS - 12}) { // loaded again: voices made last
        load(s);
        sound(s);
    }
    for (int s : {40, 13, 57, 21, 0, 44, 17, SLOTS - 1, 36, 25}) // scrambled
        release(s);
    for (int s = SLOTS - 1; s >= 0; --s) // what is left, newest first
        if (slots[s].voiceCount > 0) release(s);
    destroySoundSlot(marker);
    releaseSoundDevice(device);

    // The output as runs of one frame each, beside the expected states (a state equal to the
    // one before it is the same run).
    const std::vector<int16_t> raw = readRawSamples(out);
    std::vector<Frame> runs;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        const Frame f{raw[i], raw[i + 1]};
        if (runs.empty() || runs.back() != f) runs.push_back(f);
    }
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    for (size_t i = 0; i < std::min(runs.size(), expected.size()); ++i)
        ASSERT_EQ(runs[i], expected[i]) << "state " << i;
    EXPECT_EQ(runs.size(), expected.size());
}

TEST(SoundDeviceOutput, AFailedOpenLeavesNoSoundAndALaterOpenSucceeds) {
    ScratchFolder scratch;
    ScopedEnvironmentVariable driver("SDL_AUDIODRIVER", "disk");
    // The disk driver cannot create its output file in a folder that does not exist.
    ScopedEnvironmentVariable file("SDL_DISKAUDIOFILE", scratch.at("missing/out.raw").c_str());
    SoundDevice device;
    constructSoundDevice(device);
    EXPECT_EQ(openSoundDevice(device, nullptr), 0);
    EXPECT_EQ(device.device, nullptr);
    EXPECT_FALSE(audioDeviceIsOpen());
    releaseSoundDevice(device); // nothing to release

    // The audio layer is still usable: the next open, with an output it can write, works.
    ScopedEnvironmentVariable goodFile("SDL_DISKAUDIOFILE", scratch.at("out.raw").c_str());
    EXPECT_EQ(openSoundDevice(device, nullptr), 0); // opened, but no window to follow
    ASSERT_NE(device.device, nullptr);
    EXPECT_TRUE(audioDeviceIsOpen());
    releaseSoundDevice(device);
    EXPECT_FALSE(audioDeviceIsOpen());
}

// Without a usable sound device the game runs on silently: the cause is one line of ours in
// the log, and the ALSA library, which would print its own complaints on stderr, is kept
// quiet. An ALSA configuration that defines no device fails the same way on every machine.
// A fresh child, so the audio subsystem starts there on the ALSA driver.
TEST(SoundDeviceOutput, NoSoundDeviceIsOneLineOfOursInTheLog) {
    ScratchFolder scratch{ScratchFolder::SharedWithChildren{}}; // the child writes here
    const std::string config = scratch.write("asound.conf", "");
    const std::string errors = scratch.at("stderr.txt");
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "alsa", 1);
            setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
            setenv("TMPDIR", scratch.at("").c_str(), 1);
            if (!std::freopen(errors.c_str(), "w", stderr)) std::_Exit(2);
            SoundDevice device;
            constructSoundDevice(device);
            const int32_t result = openSoundDevice(device, nullptr);
            std::fflush(stderr);
            std::_Exit(result == 0 && device.device == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = scratch.read("ErrorLog.txt");
    EXPECT_EQ(log.rfind("no sound device: ", 0), 0u) << log;
    EXPECT_NE(log.find("ALSA"), std::string::npos) << log; // the audio library's own words
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    const std::string printed = scratch.read("stderr.txt");
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
}

TEST(SoundDeviceOutput, AnOpenBegunEarlyIsTakenByTheNextOpen) {
    beginOpeningSoundOutput();
    beginOpeningSoundOutput(); // one is under way: nothing more
    SoundDevice device;
    constructSoundDevice(device);
    EXPECT_EQ(openSoundDevice(device, nullptr), 0); // the device is there; the window step fails
    ASSERT_NE(device.device, nullptr);
    EXPECT_TRUE(audioDeviceIsOpen());
    beginOpeningSoundOutput(); // already open: nothing
    releaseSoundDevice(device);
    EXPECT_FALSE(audioDeviceIsOpen());

    // A failed early open is the open's outcome: no sound, and the device stays closed.
    ScratchFolder scratch;
    ScopedEnvironmentVariable driver("SDL_AUDIODRIVER", "disk");
    ScopedEnvironmentVariable file("SDL_DISKAUDIOFILE", scratch.at("missing/out.raw").c_str());
    beginOpeningSoundOutput();
    EXPECT_EQ(openSoundDevice(device, nullptr), 0);
    EXPECT_EQ(device.device, nullptr);
    EXPECT_FALSE(audioDeviceIsOpen());
}

} // namespace
} // namespace tdl
