// The sound commands over the global sound slots and sound device: argument conversion to
// the slots' units and the runtime error codes of the commands.
#include "audio/sound_commands.h"

#include "audio/sound_device.h"
#include "storage/packed_archive.h"
#include "runtime/numeric_helpers.h"
#include "runtime/runtime_errors.h"

namespace tdl {

namespace {

// The slot table entry for a slot number, or null when the number names no slot or the
// table does not exist.
SoundSlot* slotAt(int64_t slot) {
    if (soundSlots == nullptr || slot < 0 || slot >= SOUND_SLOT_COUNT) return nullptr;
    return &soundSlots[slot];
}

} // namespace

int32_t findFreeSoundSlot() {
    clearLastError();
    if (soundSlots != nullptr) {
        for (int32_t slot = SOUND_SLOT_COUNT - 1; slot >= 0; --slot)
            if (soundSlots[slot].voiceCount <= 0) return slot;
    }
    raiseRuntimeError(ERR_OUT_OF_MEMORY);
    return -1;
}

void loadSoundCommand(const StringValue& name, uint32_t slot, int32_t voices) {
    clearLastError();
    if (slot >= static_cast<uint32_t>(SOUND_SLOT_COUNT)) {
        raiseRuntimeError(ERR_OUT_OF_MEMORY);
        return;
    }
    StringValue path = name;
    SoundSlot* target = slotAt(slot);
    if (!resolveCommandFileName(path) || target == nullptr) {
        raiseRuntimeError(ERR_NO_SUCH_FILE);
        return;
    }
    if (!loadSound(*target, soundDevice, path.buf, voices)) raiseRuntimeError(ERR_NO_SUCH_FILE);
}

int32_t playSoundCommand(uint32_t slot, double pan, double volume) {
    if (slot >= static_cast<uint32_t>(SOUND_SLOT_COUNT)) {
        raiseRuntimeError(ERR_OUT_OF_MEMORY);
        return 0;
    }
    const int32_t panUnits = truncToInt32(maxDouble(-1.0, minDouble(pan, 1.0)) * 10000.0);
    const int32_t volumeUnits = maxInt(0, truncToInt32(minDouble(volume * 100.0, 100.0)));
    SoundSlot* target = slotAt(slot);
    if (target == nullptr) return -1;
    const int32_t voice = playSound(*target, panUnits, volumeUnits, 0);
    if (voice < 0) return voice;
    return static_cast<int32_t>(slot) * 256 + voice;
}

int32_t isChannelPlaying(int32_t id) {
    const int32_t slot = id >> 8;
    if (slot < 0 || slot >= SOUND_SLOT_COUNT) {
        raiseRuntimeError(ERR_OUT_OF_MEMORY);
        return 0;
    }
    SoundSlot* target = slotAt(slot);
    return target != nullptr && isSoundPlaying(*target, id & 0xFF) ? 1 : 0;
}

void stopChannel(int32_t id) {
    if (id < 0 || id >= SOUND_CHANNEL_LIMIT) return;
    if (SoundSlot* target = slotAt(id >> 8)) stopSound(*target, id & 0xFF);
}

void stopAllSounds() {
    for (int32_t slot = 0; slot < SOUND_SLOT_COUNT; ++slot)
        if (SoundSlot* target = slotAt(slot)) stopSound(*target, -1);
}

} // namespace tdl
