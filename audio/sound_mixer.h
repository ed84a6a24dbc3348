// The sound mixer: secondary sound buffers (PCM samples with volume, pan, frequency, a play
// position and a playing state) and the mixing of every playing buffer into the device's
// 16-bit stereo output. Pure logic: no device is needed, so it is driven directly by tests.
#pragma once

#include "runtime/grow_array.h"

#include <cstdint>
#include <mutex>

namespace tdl {

// Buffer creation flags, in the numbering the sound slots use.
constexpr uint32_t SOUND_BUFFER_PRIMARY = 0x1;
constexpr uint32_t SOUND_BUFFER_STATIC = 0x2;
constexpr uint32_t SOUND_BUFFER_CTRL_FREQUENCY = 0x20;
constexpr uint32_t SOUND_BUFFER_CTRL_PAN = 0x40;
constexpr uint32_t SOUND_BUFFER_CTRL_VOLUME = 0x80;
constexpr uint32_t SOUND_BUFFER_GLOBAL_FOCUS = 0x8000; // audible while the window lacks focus
constexpr uint32_t SOUND_BUFFER_PRECISE_CURSOR = 0x10000;

// Status bits of getSoundBufferStatus.
constexpr uint32_t SOUND_STATUS_PLAYING = 1;
constexpr uint32_t SOUND_STATUS_LOST = 2;
constexpr uint32_t SOUND_STATUS_LOOPING = 4;

// Play flags: without SOUND_PLAY_LOOPING a buffer plays once, then stops and rewinds.
constexpr uint32_t SOUND_PLAY_LOOPING = 1;
// Lock flags: from the write cursor (the offset is ignored), or the whole buffer.
constexpr uint32_t SOUND_LOCK_FROM_WRITE_CURSOR = 1;
constexpr uint32_t SOUND_LOCK_ENTIRE_BUFFER = 2;

// Units: volume and pan in hundredths of a decibel.
constexpr int32_t SOUND_VOLUME_SILENT = -10000;
constexpr int32_t SOUND_VOLUME_FULL = 0;
constexpr int32_t SOUND_PAN_LEFT = -10000;
constexpr int32_t SOUND_PAN_RIGHT = 10000;
// Playback rates a buffer accepts, in samples per second; 0 as a frequency means the
// buffer's own rate.
constexpr uint32_t SOUND_RATE_MIN = 100;
constexpr uint32_t SOUND_RATE_MAX = 200000;
// Byte sizes a secondary buffer may have.
constexpr uint32_t SOUND_BUFFER_MIN_BYTES = 4;
constexpr uint32_t SOUND_BUFFER_MAX_BYTES = 0x0FFFFFFF;
constexpr uint16_t SOUND_FORMAT_PCM = 1;
// Size field of a buffer description.
constexpr uint32_t SOUND_BUFFER_DESCRIPTION_SIZE = 36;

// PCM format of a buffer. Accepted: tag PCM, 1 or 2 channels, 8 (unsigned) or 16 (signed,
// little-endian) bits, blockAlign = channels x bits / 8, bytesPerSecond = blockAlign x rate,
// rate within SOUND_RATE_MIN..SOUND_RATE_MAX, no extra bytes.
struct SoundFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraBytes = 0;
};

struct SoundBufferDescription {
    uint32_t size = SOUND_BUFFER_DESCRIPTION_SIZE; // must be SOUND_BUFFER_DESCRIPTION_SIZE
    uint32_t flags = 0;
    uint32_t bytes = 0; // sample bytes of the buffer
    const SoundFormat* format = nullptr;
};

struct SoundMixer;

// The sample bytes of a buffer, shared by the buffer and its duplicates; freed with the
// last of them.
struct SoundSamples {
    uint8_t* bytes = nullptr;
    uint32_t size = 0;      // bytes
    int32_t users = 0;      // buffers sharing these samples
    int32_t writeLocks = 0; // outstanding locks: the mixer reads nothing while one is open
};

// One secondary buffer. Fields are read and written under the mixer's lock by the
// functions below (tests may read them once the audio thread is not running).
struct SoundBuffer {
    SoundMixer* mixer = nullptr; // null once the mixer was destroyed (every call fails)
    uint32_t mixerIndex = 0;     // its place in the mixer's list while attached
    SoundSamples* samples = nullptr;
    SoundFormat format;
    uint32_t flags = 0; // creation flags
    int32_t volume = SOUND_VOLUME_FULL;
    int32_t pan = 0;
    uint32_t frequency = 0; // playback rate in samples per second
    bool playing = false;
    bool looping = false;
    bool lost = false;     // playing refused until restored
    uint64_t position = 0; // play position in frames, 32.32 fixed point
    // The region of the outstanding lock (for unlock to check), or none.
    uint32_t lockOffset = 0;
    uint32_t lockBytes = 0;
    bool locked = false;
};

// A streaming source: a ring of stereo 16-bit frames at the output rate that the engine
// thread writes and the mixer reads, under the mixer's lock, at full volume. The mixer
// counts the frames it has taken, which times the movie's pictures to its sound.
struct SoundStream {
    SoundMixer* mixer = nullptr; // the mixer it is attached to; null when detached
    int16_t* frames = nullptr;   // capacity stereo frames (owned)
    uint32_t capacity = 0;       // frames
    uint32_t readAt = 0;         // next frame the mixer takes
    uint32_t queued = 0;         // frames written and not yet taken
    uint64_t consumed = 0;       // frames taken since the stream was made or cleared
};

// The mixer: every live buffer and the output rate. The engine thread calls the buffer
// functions, the audio thread calls mixSoundBuffers; both take `lock`.
struct SoundMixer {
    std::mutex lock;
    // Live buffers, each at its own mixerIndex. Their order is free: the mix sums them
    // exactly and saturates once, so a release moves the last buffer into the gap.
    GrowArray<SoundBuffer*> buffers{64, 64};
    GrowArray<int32_t> accumulator{4096, 4096};
    int32_t outputRate = 0;        // frames per second of the output
    bool windowFocused = false;    // without focus only SOUND_BUFFER_GLOBAL_FOCUS buffers sound
    int32_t cooperativeLevel = 0;  // 0 until a window was given
    uint32_t refusedFlags = 0;     // creation flags this output cannot honour (none by default)
    SoundStream* stream = nullptr; // the one streaming source, or none
};

// A mixer for an output of outputRate frames per second (null when memory runs out).
SoundMixer* createSoundMixer(int32_t outputRate);
// Stops and detaches every live buffer and the stream (they stay allocated until released),
// then frees the mixer. Null is ignored.
void destroySoundMixer(SoundMixer* mixer);

void setMixerWindowFocus(SoundMixer& mixer, bool focused);

// A stopped buffer of description.bytes zero bytes at position 0, full volume, centred,
// at the format's rate; null when the description, format or flags are refused (a primary
// buffer, a wrong description size, a size outside SOUND_BUFFER_MIN_BYTES..MAX_BYTES, a
// format as above, flags among the mixer's refusedFlags) or memory runs out.
SoundBuffer* createSoundBuffer(SoundMixer& mixer, const SoundBufferDescription& description);
// A new stopped buffer at position 0 sharing the source's samples, with its format, flags,
// volume, pan and frequency; null when the source is detached or memory runs out.
SoundBuffer* duplicateSoundBuffer(SoundBuffer& source);
// Stops the buffer, takes it out of its mixer (in constant time) and frees it (the samples
// with their last user). Null is ignored.
void releaseSoundBuffer(SoundBuffer* buffer);

// Setters fail for a detached buffer, without the matching control flag, or outside the
// range (volume SILENT..FULL, pan LEFT..RIGHT, frequency 0 or RATE_MIN..RATE_MAX).
bool setSoundBufferVolume(SoundBuffer& buffer, int32_t volume);
bool setSoundBufferPan(SoundBuffer& buffer, int32_t pan);
bool setSoundBufferFrequency(SoundBuffer& buffer, uint32_t frequency);

// SOUND_STATUS_* bits; false for a detached buffer.
bool getSoundBufferStatus(SoundBuffer& buffer, uint32_t& status);
// Starts playing from the current position, looping with SOUND_PLAY_LOOPING. Playing a
// playing buffer changes only its looping. False for a detached or lost buffer.
bool playSoundBuffer(SoundBuffer& buffer, uint32_t flags);
// Stops; the position stays. False for a detached buffer.
bool stopSoundBuffer(SoundBuffer& buffer);
// Moves the play position to a byte offset (rounded down to a whole frame); false for an
// offset at or past the end or a detached buffer.
bool setSoundBufferPosition(SoundBuffer& buffer, uint32_t byteOffset);
// Play and write cursor in bytes (the same here: samples are read at the moment of mixing).
bool getSoundBufferPosition(SoundBuffer& buffer, uint32_t& playCursor, uint32_t& writeCursor);
// Clears the lost state; false for a detached buffer.
bool restoreSoundBuffer(SoundBuffer& buffer);

// Locks bytes of the samples for writing from offset (or from the write cursor, or the
// whole buffer, by flags), wrapping at the end: the first region runs from the start point
// towards the end, the second, when the lock wraps, from the start of the buffer. One lock
// at a time; false when bytes is 0 or more than the buffer, the offset is outside it, a lock
// is already open or the buffer is detached. While a lock is open the mixer leaves the
// samples alone (the buffer sounds silent).
bool lockSoundBuffer(SoundBuffer& buffer, uint32_t offset, uint32_t bytes, uint8_t** first,
                     uint32_t* firstBytes, uint8_t** second, uint32_t* secondBytes, uint32_t flags);
// Ends the open lock; false unless the regions and lengths are the ones the lock gave.
bool unlockSoundBuffer(SoundBuffer& buffer, uint8_t* first, uint32_t firstBytes, uint8_t* second,
                       uint32_t secondBytes);

// A detached stream of `capacity` frames (1..SOUND_BUFFER_MAX_BYTES / 4); null when
// refused or memory runs out.
SoundStream* createSoundStream(uint32_t capacity);
// Makes it the mixer's stream (replacing and detaching any other); false when it is
// attached to another mixer.
bool attachSoundStream(SoundMixer& mixer, SoundStream& stream);
// Takes it off its mixer; after this the mixer never reads it. Nothing when detached.
void detachSoundStream(SoundStream& stream);
// Detaches and frees it. Null is ignored.
void releaseSoundStream(SoundStream* stream);
// Appends up to `count` frames (interleaved stereo); returns how many fitted.
uint32_t writeSoundStream(SoundStream& stream, const int16_t* frames, uint32_t count);
// Frames written and not yet taken, and frames taken so far.
uint32_t soundStreamQueued(SoundStream& stream);
uint64_t soundStreamConsumed(SoundStream& stream);
// Drops what is queued and restarts the taken count at 0.
void clearSoundStream(SoundStream& stream);

// Gain factor in 1/32768 for an attenuation in hundredths of a decibel: 32768 at 0 and
// above, 0 at SOUND_VOLUME_SILENT and below, round(32768 x 10^(hundredths / 2000)) between.
int32_t soundGainQ15(int32_t hundredths);
// The gains of the two sides for a volume and a pan: pan attenuates only the other side
// (pan right lowers the left), and the two attenuations in decibels add.
void soundSideGains(int32_t volume, int32_t pan, int32_t& left, int32_t& right);

// Adds every audible playing buffer, then the stream's queued frames (audible with or
// without focus, as a movie plays in the foreground), into `frames` interleaved stereo
// 16-bit frames, saturating each output sample once the whole sum is made (so the order of
// the buffers does not change the output). Buffers advance by frequency / outputRate frames per
// output frame, taking the nearest earlier sample; at the end a looping buffer wraps and a one-shot
// buffer stops and rewinds to 0. Without window focus, buffers lacking
// SOUND_BUFFER_GLOBAL_FOCUS advance silently.
void mixSoundBuffers(SoundMixer& mixer, int16_t* output, int32_t frames);

} // namespace tdl
