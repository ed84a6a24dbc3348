// Tests of the sound commands: free-slot search, loading with its error codes, the pan and
// volume conversion of play and its channel ids, channel queries and stops, stop-all, and
// the commands without a sound device.
#include "audio/sound_commands.h"

#include "audio/wav_testlib.h"
#include "runtime/runtime_errors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tdl {
namespace {

// Builds a sound device whose mixer runs without an output, publishes it and a slot table through
// the soundDevice and soundSlots globals, and clears the last error, so the commands find them as
// in the game.
class SoundCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device = new SoundDevice;
        constructSoundDevice(*device);
        device->device = createSoundMixer(22050);
        setMixerWindowFocus(*device->device, true);
        soundDevice = device;
        // Each slot starts with the struct's defaults: voiceCount 0, no voices, no device.
        soundSlots = new SoundSlot[SOUND_SLOT_COUNT];
        clearLastError();
    }
    void TearDown() override {
        // The slots are emptied while the device and mixer still exist, since releasing a voice
        // first stops it through the slot's device.
        for (int32_t i = SOUND_SLOT_COUNT - 1; i >= 0; --i)
            destroySoundSlot(soundSlots[i]);
        delete[] soundSlots;
        soundSlots = nullptr;
        destroySoundMixer(device->device);
        delete device;
        soundDevice = nullptr;
    }
    // Loads the test sound into a slot with the given voices through the command.
    void loadInto(uint32_t slot, int32_t voices) {
        loadSoundCommand(StringValue(wav.fileName()), slot, voices);
        // An ASSERT here returns from this helper only; the calling test goes on.
        ASSERT_EQ(lastErrorCode, 0);
    }
    SoundDevice* device = nullptr;
    // Mono 16-bit at 22050 Hz with 400 data bytes, that is 200 frames.
    MemoryWav wav{riffFile({pcmFormat(1, 22050, 16), dataChunk(Bytes(400, 1))})};
};

TEST_F(SoundCommandsTest, FindFreeSlotSearchesDownFromTheTop) {
    // A nonzero code set first shows that a successful search clears it.
    lastErrorCode = 5;
    EXPECT_EQ(findFreeSoundSlot(), 4095);
    EXPECT_EQ(lastErrorCode, 0);
    loadInto(4095, 1);
    EXPECT_EQ(findFreeSoundSlot(), 4094);
    // Voice counts without voices make every slot look taken.
    for (int32_t i = 0; i < SOUND_SLOT_COUNT; ++i)
        soundSlots[i].voiceCount = 1;
    EXPECT_EQ(findFreeSoundSlot(), -1);
    EXPECT_EQ(lastErrorCode, ERR_OUT_OF_MEMORY);
    soundSlots[17].voiceCount = -2; // any count of 0 or less is free
    EXPECT_EQ(findFreeSoundSlot(), 17);
    // Zeroes the faked counts again so that TearDown releases only slot 4095, the one really
    // loaded.
    for (int32_t i = 0; i < SOUND_SLOT_COUNT; ++i)
        if (soundSlots[i].voices[0] == nullptr) soundSlots[i].voiceCount = 0;
}

TEST_F(SoundCommandsTest, LoadReportsRangeAndFileErrors) {
    struct Case {
        const char* what;
        std::string name;
        uint32_t slot;
        int32_t error;
    } cases[] = {
        {"slot -1", wav.fileName(), static_cast<uint32_t>(-1), ERR_OUT_OF_MEMORY},
        {"slot 4096", wav.fileName(), 4096, ERR_OUT_OF_MEMORY},
        {"missing file", "no/such/sound.wav", 3, ERR_NO_SUCH_FILE},
        {"empty name", "", 3, ERR_NO_SUCH_FILE},
        {"good", wav.fileName(), 4095, 0},
    };
    for (const Case& c : cases) {
        // The code is preset each time so that every case shows what the command wrote.
        lastErrorCode = 99;
        loadSoundCommand(StringValue(c.name.c_str()), c.slot, 2);
        EXPECT_EQ(lastErrorCode, c.error) << c.what;
    }
    EXPECT_EQ(soundSlots[4095].voiceCount, 2);
    EXPECT_EQ(soundSlots[3].voiceCount, 0);

    // A format chunk but no data chunk: the reader finds no "data" chunk, and because loading
    // empties the slot first, slot 4095 ends empty.
    MemoryWav broken(riffFile({pcmFormat(1, 22050, 16)}));
    loadSoundCommand(StringValue(broken.fileName()), 4095, 2);
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
    EXPECT_EQ(soundSlots[4095].voiceCount, 0) << "a failed load leaves the slot empty";
}

TEST_F(SoundCommandsTest, PlayClampsPanAndVolumeIntoTheVoiceUnits) {
    loadInto(5, 1);
    struct Case {
        double pan, volume;
        int32_t panUnits, hundredths;
    } cases[] = {
        {3, 1, 10000, 0},     {-7, 1, -10000, 0},  {0.5, 1, 5000, 0},
        {-0.25, 1, -2500, 0}, {0, 0.505, 0, -602}, {0, 2, 0, 0},
        {0, -1, 0, -10000},   {0, 0.1, 0, -2000},  {NAN, NAN, 10000, 0},
    };
    for (const Case& c : cases) {
        // Frees voice 0 before each play: with one voice, a play while it sounds is refused.
        stopChannel(5 * 256);
        EXPECT_EQ(playSoundCommand(5, c.pan, c.volume), 5 * 256) << c.pan << " " << c.volume;
        EXPECT_EQ(soundSlots[5].voices[0]->pan, c.panUnits) << c.pan;
        EXPECT_EQ(soundSlots[5].voices[0]->volume, c.hundredths) << c.volume;
        EXPECT_FALSE(soundSlots[5].voices[0]->looping);
    }
}

TEST_F(SoundCommandsTest, PlayGivesChannelIdsOrFailureValues) {
    loadInto(7, 3);
    // A channel id is slot x 256 + voice: 7 x 256 = 1792. Nothing is mixed, so each voice is still
    // playing and the next play moves on to the next voice.
    EXPECT_EQ(playSoundCommand(7, 0, 1), 1792);
    EXPECT_EQ(playSoundCommand(7, 0, 1), 1793);
    EXPECT_EQ(playSoundCommand(7, 0, 1), 1794);

    EXPECT_EQ(playSoundCommand(4096, 0, 1), 0);
    EXPECT_EQ(lastErrorCode, ERR_OUT_OF_MEMORY);
    lastErrorCode = 0;
    // An empty slot gives -1 without an error, unlike an out-of-range slot, which gives 0.
    EXPECT_EQ(playSoundCommand(8, 0, 1), -1) << "an empty slot";
    EXPECT_EQ(lastErrorCode, 0);
}

TEST_F(SoundCommandsTest, ChannelQueriesAndStops) {
    loadInto(7, 2);
    const int32_t first = playSoundCommand(7, 0, 1);
    const int32_t second = playSoundCommand(7, 0, 1);
    EXPECT_EQ(isChannelPlaying(first), 1);
    EXPECT_EQ(isChannelPlaying(second), 1);
    stopChannel(second);
    EXPECT_EQ(isChannelPlaying(first), 1);
    EXPECT_EQ(isChannelPlaying(second), 0);
    EXPECT_EQ(isChannelPlaying(7 * 256 + 200), 0) << "a voice part beyond the voices";

    // Voice 1 was stopped, so it is the current voice and is played again. Voice index 200 lies
    // outside the two voices, so the stop reaches every voice of the slot.
    playSoundCommand(7, 0, 1);
    stopChannel(7 * 256 + 200);
    EXPECT_EQ(isChannelPlaying(first), 0);
    EXPECT_EQ(isChannelPlaying(second), 0);

    for (int32_t id : {-1, SOUND_CHANNEL_LIMIT, INT32_MIN}) {
        lastErrorCode = 0;
        EXPECT_EQ(isChannelPlaying(id), 0) << id;
        EXPECT_EQ(lastErrorCode, ERR_OUT_OF_MEMORY) << id;
        stopChannel(id); // names no slot: ignored
    }
}

TEST_F(SoundCommandsTest, StopAllStopsEverySlot) {
    loadInto(0, 1);
    loadInto(4095, 4);
    playSoundCommand(0, 0, 1);
    for (int i = 0; i < 4; ++i)
        playSoundCommand(4095, 0, 1);
    stopAllSounds();
    EXPECT_EQ(isChannelPlaying(0), 0);
    for (int32_t voice = 0; voice < 4; ++voice)
        EXPECT_EQ(isChannelPlaying(4095 * 256 + voice), 0);
    // Stopping leaves the voices loaded.
    EXPECT_EQ(soundSlots[4095].voiceCount, 4);
}

TEST_F(SoundCommandsTest, WithoutASoundDeviceLoadsFailAndPlaysGiveMinusOne) {
    // With the mixer gone, loadSound fails at once, and the command reports that as a missing
    // file.
    destroySoundMixer(device->device);
    device->device = nullptr;
    loadSoundCommand(StringValue(wav.fileName()), 3, 1);
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
    EXPECT_EQ(playSoundCommand(3, 0, 1), -1);
    EXPECT_EQ(isChannelPlaying(3 * 256), 0);
    stopAllSounds();
}

} // namespace
} // namespace tdl
