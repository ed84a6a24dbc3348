// The sound and music steps of start-up, the frame step and shutdown (see audio_steps.h).
#include "audio/audio_steps.h"

#include "audio/sound_device.h"
#include "graphics/graphics_object.h"

namespace tdl {

void createSoundObjects(WindowHandle window) {
    soundDevice = new SoundDevice;
    constructSoundDevice(*soundDevice);
    soundSlots = new SoundSlot[SOUND_SLOT_COUNT];
    for (int32_t i = 0; i < SOUND_SLOT_COUNT; ++i)
        constructSoundSlot(soundSlots[i]);
    openSoundDevice(*soundDevice, window);
    // Without a graphics object the device gets a null window here, while the open call above
    // takes the window argument.
    setSoundWindow(*soundDevice, graphicsEngine != nullptr ? graphicsEngine->window : nullptr);
}

void checkMusicLoopStep() {}

void stopMusicForShutdown() {}

void destroySoundObjects() {
    if (soundSlots != nullptr) {
        // Slots go from last index to first, the reverse of start-up's order, and all of them
        // before the device.
        for (int32_t i = SOUND_SLOT_COUNT - 1; i >= 0; --i)
            destroySoundSlot(soundSlots[i]);
        delete[] soundSlots;
        // Both pointers are nulled, so a second call, or one made before start-up, does nothing.
        soundSlots = nullptr;
    }
    if (soundDevice != nullptr) {
        releaseSoundDevice(*soundDevice);
        delete soundDevice;
        soundDevice = nullptr;
    }
}

} // namespace tdl
