// The audio folder's engine-wide variables, in one place: each with its meaning, its unit and
// the thread that owns it. The audio headers include this one; each variable is defined
// beside the code that owns it.
#pragma once

namespace tdl {

struct SoundDevice;
struct SoundSlot;

// The one sound device; made by start-up, null before it and after shutdown; main thread.
extern SoundDevice* soundDevice;
// The SOUND_SLOT_COUNT sound slots; made by start-up, null outside the run; main thread.
extern SoundSlot* soundSlots;

} // namespace tdl
