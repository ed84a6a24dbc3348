// The sound objects' start-up and shutdown steps on the dummy audio driver: the table is
// made, a slot loads, and shutdown frees both and closes the device.
#include "audio/audio_steps.h"

#include <gtest/gtest.h>

#include "audio/sound_device.h"
#include "audio/wav_testlib.h"
#include "platform/audio.h"

namespace tdl {
namespace {

TEST(SoundObjectSteps, StartUpAndShutdownStepsMakeAndFreeTheTable) {
    createSoundObjects(nullptr);
    ASSERT_NE(soundDevice, nullptr);
    ASSERT_NE(soundSlots, nullptr);
    EXPECT_NE(soundDevice->device, nullptr);
    for (int32_t i = 0; i < SOUND_SLOT_COUNT; ++i)
        ASSERT_EQ(soundSlots[i].voiceCount, 0);
    MemoryWav wav(riffFile({pcmFormat(1, 22050, 16), dataChunk(Bytes(128, 1))}));
    ASSERT_TRUE(loadSound(soundSlots[4095], soundDevice, wav.fileName(), 4));
    destroySoundObjects();
    EXPECT_EQ(soundDevice, nullptr);
    EXPECT_EQ(soundSlots, nullptr);
    EXPECT_FALSE(audioDeviceIsOpen());
    destroySoundObjects(); // nothing left: nothing happens
}

} // namespace
} // namespace tdl
