// The audio folder's engine-wide variables, in one place: each with its meaning, its unit and
// the thread that owns it. The audio headers include this one; each variable is defined
// beside the code that owns it.
#pragma once

namespace tdl {

struct SoundDevice;
struct SoundSlot;
struct MusicRecord;

// The one sound device; made by start-up, null before it and after shutdown; main thread.
extern SoundDevice* soundDevice;
// The SOUND_SLOT_COUNT sound slots; made by start-up, null outside the run; main thread.
extern SoundSlot* soundSlots;

// The current music (music_player.cpp); null = none; main thread.
extern MusicRecord* musicWindow;
// Timer ms of the next restart of looping music; 0 not looping; negated while it is paused.
extern double musicLoopTime;
// Timer ms when looping music was paused.
extern double musicPauseTime;
// The last music volume sent (1.0 normal); -1.0 = none sent yet.
extern double musicVolume;

} // namespace tdl
