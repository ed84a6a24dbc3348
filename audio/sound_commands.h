// The game's sound commands: finding a free sound slot, loading a sound into a slot,
// playing a slot for a channel id (slot x 256 + voice), asking and stopping channels, and
// stopping everything. Failures raise runtime error 7 (slot or channel out of range) or 3
// (file not found or not loaded) and the game goes on. Main thread only.
#pragma once

#include "audio/sound_device.h"
#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// Channel ids lie below SOUND_SLOT_COUNT x 256: the low 8 bits are the voice.
constexpr int32_t SOUND_CHANNEL_LIMIT = SOUND_SLOT_COUNT * 256;

// Clears the error; the highest empty slot from 4095 down, or error 7 and -1.
int32_t findFreeSoundSlot();
// Clears the error. Slot 4096 or above (every negative slot too): error 7. A name that does
// not resolve, or a sound that does not load: error 3 (the slot is then empty).
void loadSoundCommand(const StringValue& name, uint32_t slot, int32_t voices);
// Pan -1..1 and volume 0..1 (clamped) played once on the slot's next voice: the channel id,
// or -1 when nothing plays; a slot above 4095 gives error 7 and 0.
int32_t playSoundCommand(uint32_t slot, double pan, double volume);
// 1 while the channel's voice plays, else 0; an id naming no slot: error 7 and 0.
int32_t isChannelPlaying(int32_t id);
// Stops the channel's voice, or every voice of its slot when the voice part names none.
// Ids naming no slot (negative, or SOUND_CHANNEL_LIMIT and above) are ignored.
void stopChannel(int32_t id);
// Stops every voice of every slot, slot 0 first.
void stopAllSounds();

} // namespace tdl
