// The sample player: the one sound device (the mixer on the opened output device) and the
// table of sound slots, each holding one WAV sound in 1 to 4 voices that share its samples,
// so one sound can sound up to four times at once. Main thread only.
#pragma once

#include "audio/audio_globals.h"
#include "audio/sound_mixer.h"
#include "platform/window.h"
#include "runtime/file_reader.h"

#include <cstdint>

namespace tdl {

constexpr int32_t SOUND_SLOT_COUNT = 4096;
constexpr int32_t SOUND_VOICE_MAX = 4;
// Cooperative level the device is given for its window.
constexpr int32_t SOUND_PRIORITY_LEVEL = 2;
// Size field of the capabilities record, set before each read.
constexpr uint32_t SOUND_DEVICE_CAPS_SIZE = 96;
// Creation flags of a WAV voice: static, pan and volume control, precise play cursor; the
// second attempt drops the pan and volume control.
constexpr uint32_t SOUND_WAV_VOICE_FLAGS = SOUND_BUFFER_STATIC | SOUND_BUFFER_CTRL_PAN |
                                           SOUND_BUFFER_CTRL_VOLUME | SOUND_BUFFER_PRECISE_CURSOR;
constexpr uint32_t SOUND_WAV_FALLBACK_FLAGS = SOUND_BUFFER_STATIC | SOUND_BUFFER_PRECISE_CURSOR;
// Capability bits of SoundDeviceCaps.flags.
constexpr uint32_t SOUND_CAPS_PRIMARY_STEREO = 0x2;
constexpr uint32_t SOUND_CAPS_PRIMARY_16BIT = 0x8;
constexpr uint32_t SOUND_CAPS_CONTINUOUS_RATE = 0x10;
constexpr uint32_t SOUND_CAPS_SECONDARY_MONO = 0x100;
constexpr uint32_t SOUND_CAPS_SECONDARY_STEREO = 0x200;
constexpr uint32_t SOUND_CAPS_SECONDARY_8BIT = 0x400;
constexpr uint32_t SOUND_CAPS_SECONDARY_16BIT = 0x800;

struct SoundDeviceCaps {
    uint32_t size = 0;             // SOUND_DEVICE_CAPS_SIZE once read
    uint32_t flags = 0;            // SOUND_CAPS_* bits
    uint32_t minSecondaryRate = 0; // samples per second a buffer may play at
    uint32_t maxSecondaryRate = 0;
    uint32_t primaryRate = 0; // the output: frames per second, channels, bits
    uint32_t primaryChannels = 0;
    uint32_t primaryBits = 0;
};

struct SoundDevice {
    SoundMixer* device = nullptr; // the mixer on the opened output; null when there is no sound
    SoundDeviceCaps caps;
};

struct SoundSlot {
    int32_t voiceCount = 0;                    // 0 empty, 1..SOUND_VOICE_MAX loaded
    int32_t currentVoice = 0;                  // the voice played last (0 after a load)
    const char* fileName = nullptr;            // borrowed from the caller during a load only
    SoundDevice* device = nullptr;             // the device the slot was loaded for
    SoundBuffer* voices[SOUND_VOICE_MAX] = {}; // the first voiceCount are used
};

// ---- Device -----------------------------------------------------------------------------

void constructSoundDevice(SoundDevice& device);
// Opens the output device and its mixer, gives it the window at SOUND_PRIORITY_LEVEL and
// checks the output format (22050 Hz, 16-bit stereo), then reads the capabilities. 1 on
// success; 0 when the device or the window step fails, -1 when the format is not the one
// asked for. Only a failure to open leaves the device without a mixer.
int32_t openSoundDevice(SoundDevice& device, WindowHandle window);
// Begins opening the output device on a helper thread, so that the probing of sound
// servers and cards overlaps the rest of start-up; openSoundDevice then waits for it and
// uses its outcome. No other sound or SDL subsystem start may run until then.
void beginOpeningSoundOutput();
// With a mixer: the cooperative level again (SOUND_PRIORITY_LEVEL) for the window, whose
// keyboard focus the sound now follows. A null window is refused (nothing changes).
void setSoundWindow(SoundDevice& device, WindowHandle window);
// 0 without a mixer; otherwise sets caps.size to SOUND_DEVICE_CAPS_SIZE, reads the
// capabilities and returns 1 when that worked.
int32_t readSoundDeviceCaps(SoundDevice& device);
// Closes the output and frees the mixer when there is one; the pointer becomes null.
void releaseSoundDevice(SoundDevice& device);

// ---- Slots ------------------------------------------------------------------------------

void constructSoundSlot(SoundSlot& slot);
// Empties the slot, then loads the WAV into voice 0 and duplicates it into voices 1 to
// voices - 1 (voices clamped to 1..SOUND_VOICE_MAX). False, with the slot empty, without
// a device or mixer and when the file does not load.
bool loadSound(SoundSlot& slot, SoundDevice* device, const char* fileName, int32_t voices);
// Plays on the next voice (pickSoundVoice) at volume 0..100 (converted to hundredths of a
// decibel) and pan -10000..10000, with the play flags; the voice index or -1.
int32_t playSound(SoundSlot& slot, int32_t pan, int32_t volume, uint32_t playFlags);
// Stops and rewinds voice `voice`, or every voice for an index outside the slot's voices
// (stopping at the first failure). 1 when everything succeeded; 0 otherwise and when the
// slot has no device, mixer or voices.
int32_t stopSound(SoundSlot& slot, int32_t voice);
bool isSoundPlaying(SoundSlot& slot, int32_t voice);
// Stops and rewinds every voice (with a device and mixer), releases them; voiceCount and
// currentVoice become 0 (fileName and device stay).
void releaseSoundVoices(SoundSlot& slot);
void destroySoundSlot(SoundSlot& slot);
// The voice to play next: the current one while it is silent; when it plays, the next one
// in turn (stopped and rewound if it plays too), none with a single voice. A lost voice is
// restored first. Null for none.
SoundBuffer* pickSoundVoice(SoundSlot& slot);
// Reads the WAV named by slot.fileName into voice 0. False on any failure (voice 0 empty).
bool loadWavIntoSlot(SoundSlot& slot);

// Slot operations no command uses.
void resetSoundSlot(SoundSlot& slot);
// Voice 0 as an empty buffer for PCM of the given rate, bits and block align, stereo or
// mono, with the WAV voice flags (and the same fallback). 1 on success, 0 on failure.
int32_t createSoundVoice(SoundSlot& slot, int32_t bufferBytes, int32_t sampleRate,
                         int32_t bitsPerSample, int32_t blockAlign, bool stereo);
// Moves the reader to position unless it is -1, then fills byteCount bytes of voice 0 from
// it. 1 on success, 0 on any failure.
int32_t fillSoundVoice(SoundSlot& slot, FileReader& reader, int32_t byteCount, int32_t position);
// With a device and voices: volume 0..100 (the play volume's scale) on every voice.
void setSoundSlotVolume(SoundSlot& slot, int32_t volume);

// Hundredths of a decibel for a volume 0..100: -10000 at 0 and below, otherwise
// 2000 x log10(volume / 100) truncated toward zero.
int32_t soundVolumeToHundredths(int32_t volume);

// ---- WAV files --------------------------------------------------------------------------

// The parts of a WAV file the loader uses: the buffer format built from the "fmt " chunk
// and where the "data" chunk's samples lie.
struct WavLayout {
    SoundFormat format;     // PCM tag, 1 or 2 channels, the file's rate, bits, block align
    int64_t dataOffset = 0; // position of the first sample byte
    uint32_t dataBytes = 0; // the data chunk's size, at most the bytes that follow it
};

// Reads the RIFF "WAVE" header, walks the chunks to "fmt " and then to "data" and leaves the
// reader at the first sample byte. False for another header, a chunk header or format that
// cannot be read whole, a missing chunk, or a data chunk of a real file larger than what
// follows it; in a memory block such a chunk holds the bytes that are left.
bool readWavLayout(FileReader& reader, WavLayout& layout);

} // namespace tdl
