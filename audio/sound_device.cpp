// The sound device over the output device and the mixer, the sound slots with their voices
// (loading, voice choice, play, stop, release) and the WAV reader behind a load.
#include "audio/sound_device.h"

#include "platform/audio.h"
#include "runtime/error_log.h"
#include "runtime/numeric_helpers.h"

#include <cmath>
#include <cstring>
#include <string>

namespace tdl {

SoundDevice* soundDevice = nullptr;
SoundSlot* soundSlots = nullptr;

namespace {

// Longest file name the WAV reader takes (its copy holds 1024 bytes with the terminator).
constexpr size_t WAV_NAME_CAPACITY = 1024;
// Bytes of the format chunk the reader uses.
constexpr uint32_t WAV_FORMAT_BYTES = 16;

void mixIntoOutput(void* user, int16_t* samples, int32_t frames) {
    mixSoundBuffers(*static_cast<SoundMixer*>(user), samples, frames);
}

void followFocus(void* user, bool focused) {
    setMixerWindowFocus(*static_cast<SoundMixer*>(user), focused);
}

// The cooperative level for a window: the sound follows that window's focus from now on.
bool setCooperativeLevel(SoundMixer& mixer, WindowHandle window, int32_t level) {
    if (window == nullptr) return false;
    mixer.cooperativeLevel = level;
    followAudioFocusWindow(window, followFocus, &mixer);
    return true;
}

bool hasMixer(const SoundSlot& slot) {
    return slot.device != nullptr && slot.device->device != nullptr;
}

// Stops a voice and rewinds it to 0. A voice left empty (a failed duplication) has nothing
// to stop and counts as done.
bool stopAndRewind(SoundBuffer* voice) {
    if (voice == nullptr) return true;
    return stopSoundBuffer(*voice) && setSoundBufferPosition(*voice, 0);
}

bool readExactly(FileReader& reader, void* destination, int64_t n) {
    int64_t copied = 0;
    return fileReaderRead(reader, destination, n, &copied) && copied == n;
}

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Moves the reader to an absolute position (the file position too, for a real file).
bool moveReaderTo(FileReader& reader, int64_t position) {
    reader.position = position;
    return !reader.file || seekFile(reader.file, position);
}

// Bytes left after the reader's position.
int64_t bytesLeft(const FileReader& reader) {
    return reader.size > reader.position ? reader.size - reader.position : 0;
}

// Reads chunk headers from the reader's position until one has the id, skipping exactly
// the stated size of every other chunk (no pad byte). Leaves the reader at the chunk's
// first byte with its size; false when a header cannot be read whole or a chunk reaches
// past the end of the data.
bool findChunk(FileReader& reader, const char* id, uint32_t& size) {
    for (;;) {
        uint8_t header[8];
        if (!readExactly(reader, header, sizeof header)) return false;
        size = le32(header + 4);
        if (std::memcmp(header, id, 4) == 0) return true;
        if (int64_t{size} > bytesLeft(reader)) return false;
        if (!moveReaderTo(reader, reader.position + size)) return false;
    }
}

// Voice 0 of the slot from a description, with the flags and then the fallback flags.
bool createVoiceZero(SoundSlot& slot, SoundBufferDescription description) {
    description.flags = SOUND_WAV_VOICE_FLAGS;
    slot.voices[0] = createSoundBuffer(*slot.device->device, description);
    if (slot.voices[0] == nullptr) {
        description.flags = SOUND_WAV_FALLBACK_FLAGS;
        slot.voices[0] = createSoundBuffer(*slot.device->device, description);
    }
    return slot.voices[0] != nullptr;
}

// Locks bytes of voice 0 from its write cursor and fills both locked regions from the
// reader; false on a failed lock, read or unlock.
bool fillVoiceZero(SoundSlot& slot, FileReader& reader, uint32_t bytes) {
    SoundBuffer* voice = slot.voices[0];
    if (voice == nullptr) return false;
    uint8_t* first = nullptr;
    uint8_t* second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    if (!lockSoundBuffer(*voice, 0, bytes, &first, &firstBytes, &second, &secondBytes,
                         SOUND_LOCK_FROM_WRITE_CURSOR))
        return false;
    bool read = readExactly(reader, first, firstBytes) &&
                (secondBytes == 0 || readExactly(reader, second, secondBytes));
    bool unlocked = unlockSoundBuffer(*voice, first, firstBytes, second, secondBytes);
    return read && unlocked;
}

void dropVoiceZero(SoundSlot& slot) {
    releaseSoundBuffer(slot.voices[0]);
    slot.voices[0] = nullptr;
}

} // namespace

// ---- Device -----------------------------------------------------------------------------

void constructSoundDevice(SoundDevice& device) {
    device.device = nullptr;
    device.caps = SoundDeviceCaps{};
}

int32_t openSoundDevice(SoundDevice& device, WindowHandle window) {
    if (device.device == nullptr) {
        if (!openAudioDevice()) {
            // The game runs on silently: the cause is said once, here.
            const std::string line =
                std::string("no sound device: ") + audioDeviceFailureReason() + "\n";
            appendErrorLog(line.c_str());
            return 0;
        }
        device.device = createSoundMixer(AUDIO_DEVICE_RATE);
        if (device.device == nullptr) {
            closeAudioDevice();
            return 0;
        }
        setAudioMixHook(mixIntoOutput, device.device);
    }
    if (!setCooperativeLevel(*device.device, window, SOUND_PRIORITY_LEVEL)) return 0;
    // The output format: the device was opened without allowing changes, so anything but
    // 22050 Hz, 16-bit stereo means the format could not be set.
    int32_t rate = 0, channels = 0, bits = 0;
    if (!queryAudioDeviceFormat(rate, channels, bits) || rate != AUDIO_DEVICE_RATE ||
        channels != AUDIO_DEVICE_CHANNELS || bits != AUDIO_DEVICE_BITS)
        return -1;
    readSoundDeviceCaps(device);
    return 1;
}

void beginOpeningSoundOutput() {
    beginOpeningAudioDevice();
}

void setSoundWindow(SoundDevice& device, WindowHandle window) {
    if (device.device != nullptr) setCooperativeLevel(*device.device, window, SOUND_PRIORITY_LEVEL);
}

int32_t readSoundDeviceCaps(SoundDevice& device) {
    if (device.device == nullptr) return 0;
    device.caps = SoundDeviceCaps{};
    device.caps.size = SOUND_DEVICE_CAPS_SIZE;
    int32_t rate = 0, channels = 0, bits = 0;
    if (!queryAudioDeviceFormat(rate, channels, bits)) return 0;
    device.caps.flags = SOUND_CAPS_PRIMARY_STEREO | SOUND_CAPS_PRIMARY_16BIT |
                        SOUND_CAPS_CONTINUOUS_RATE | SOUND_CAPS_SECONDARY_MONO |
                        SOUND_CAPS_SECONDARY_STEREO | SOUND_CAPS_SECONDARY_8BIT |
                        SOUND_CAPS_SECONDARY_16BIT;
    device.caps.minSecondaryRate = SOUND_RATE_MIN;
    device.caps.maxSecondaryRate = SOUND_RATE_MAX;
    device.caps.primaryRate = static_cast<uint32_t>(rate);
    device.caps.primaryChannels = static_cast<uint32_t>(channels);
    device.caps.primaryBits = static_cast<uint32_t>(bits);
    return 1;
}

void releaseSoundDevice(SoundDevice& device) {
    if (device.device == nullptr) return;
    followAudioFocusWindow(nullptr, nullptr, nullptr);
    setAudioMixHook(nullptr, nullptr);
    closeAudioDevice();
    destroySoundMixer(device.device);
    device.device = nullptr;
}

// ---- Slots ------------------------------------------------------------------------------

void constructSoundSlot(SoundSlot& slot) {
    slot = SoundSlot{};
}

bool loadSound(SoundSlot& slot, SoundDevice* device, const char* fileName, int32_t voices) {
    releaseSoundVoices(slot);
    slot.currentVoice = 0;
    slot.device = device;
    voices = voices < 1 ? 1 : voices > SOUND_VOICE_MAX ? SOUND_VOICE_MAX : voices;
    if (device == nullptr || device->device == nullptr) {
        slot.voiceCount = 0;
        slot.fileName = nullptr;
        return false;
    }
    slot.voiceCount = voices;
    slot.fileName = fileName;
    const bool loaded = loadWavIntoSlot(slot);
    // The name is the caller's: it is not kept past the load.
    slot.fileName = nullptr;
    if (!loaded) {
        slot.voiceCount = 0;
        return false;
    }
    // A failed duplication leaves that voice empty; the load still succeeds.
    for (int32_t i = 1; i < slot.voiceCount; ++i)
        slot.voices[i] = duplicateSoundBuffer(*slot.voices[0]);
    return true;
}

SoundBuffer* pickSoundVoice(SoundSlot& slot) {
    if (slot.voiceCount <= 0 || slot.currentVoice < 0 || slot.currentVoice >= slot.voiceCount)
        return nullptr;
    SoundBuffer* voice = slot.voices[slot.currentVoice];
    if (voice == nullptr) return nullptr;
    uint32_t status = 0;
    if (!getSoundBufferStatus(*voice, status)) status = 0;
    if ((status & SOUND_STATUS_PLAYING) != 0) {
        if (slot.voiceCount == 1) return nullptr;
        slot.currentVoice = (slot.currentVoice + 1) % slot.voiceCount;
        voice = slot.voices[slot.currentVoice];
        if (voice == nullptr) return nullptr;
        if (!getSoundBufferStatus(*voice, status)) status = 0;
        if ((status & SOUND_STATUS_PLAYING) != 0) stopAndRewind(voice);
    }
    if ((status & SOUND_STATUS_LOST) != 0 && !restoreSoundBuffer(*voice)) return nullptr;
    return voice;
}

int32_t soundVolumeToHundredths(int32_t volume) {
    if (volume <= 0) return SOUND_VOLUME_SILENT;
    return truncToInt32(2000.0 * std::log10(volume / 100.0));
}

int32_t playSound(SoundSlot& slot, int32_t pan, int32_t volume, uint32_t playFlags) {
    if (!hasMixer(slot) || slot.voiceCount <= 0) return -1;
    SoundBuffer* voice = pickSoundVoice(slot);
    if (voice == nullptr) return -1;
    // A voice made without volume and pan control refuses both and plays full and centred.
    setSoundBufferVolume(*voice, soundVolumeToHundredths(volume));
    setSoundBufferPan(*voice, pan);
    return playSoundBuffer(*voice, playFlags) ? slot.currentVoice : -1;
}

int32_t stopSound(SoundSlot& slot, int32_t voice) {
    if (!hasMixer(slot) || slot.voiceCount <= 0) return 0;
    if (voice >= 0 && voice < slot.voiceCount) return stopAndRewind(slot.voices[voice]) ? 1 : 0;
    for (int32_t i = 0; i < slot.voiceCount; ++i)
        if (!stopAndRewind(slot.voices[i])) return 0;
    return 1;
}

bool isSoundPlaying(SoundSlot& slot, int32_t voice) {
    if (voice < 0 || voice >= slot.voiceCount || slot.voices[voice] == nullptr) return false;
    uint32_t status = 0;
    return getSoundBufferStatus(*slot.voices[voice], status) &&
           (status & SOUND_STATUS_PLAYING) != 0;
}

void releaseSoundVoices(SoundSlot& slot) {
    const int32_t count = slot.voiceCount < SOUND_VOICE_MAX ? slot.voiceCount : SOUND_VOICE_MAX;
    if (hasMixer(slot)) {
        for (int32_t i = 0; i < count; ++i)
            if (!stopAndRewind(slot.voices[i])) break;
    }
    for (int32_t i = 0; i < count; ++i) {
        releaseSoundBuffer(slot.voices[i]);
        slot.voices[i] = nullptr;
    }
    slot.currentVoice = 0;
    slot.voiceCount = 0;
}

void destroySoundSlot(SoundSlot& slot) {
    releaseSoundVoices(slot);
}

void resetSoundSlot(SoundSlot& slot) {
    releaseSoundVoices(slot);
    slot.voiceCount = 0;
    slot.currentVoice = 0;
    slot.fileName = nullptr;
    slot.device = nullptr;
}

int32_t createSoundVoice(SoundSlot& slot, int32_t bufferBytes, int32_t sampleRate,
                         int32_t bitsPerSample, int32_t blockAlign, bool stereo) {
    if (!hasMixer(slot) || bufferBytes < 0 || sampleRate < 0 || bitsPerSample < 0 ||
        bitsPerSample > UINT16_MAX || blockAlign < 0 || blockAlign > UINT16_MAX)
        return 0;
    dropVoiceZero(slot);
    SoundFormat format;
    format.formatTag = SOUND_FORMAT_PCM;
    format.channels = stereo ? 2 : 1;
    format.samplesPerSecond = static_cast<uint32_t>(sampleRate);
    format.blockAlign = static_cast<uint16_t>(blockAlign);
    format.bitsPerSample = static_cast<uint16_t>(bitsPerSample);
    const uint64_t perSecond = uint64_t{format.blockAlign} * format.samplesPerSecond;
    if (perSecond > UINT32_MAX) return 0;
    format.bytesPerSecond = static_cast<uint32_t>(perSecond);
    SoundBufferDescription description;
    description.bytes = static_cast<uint32_t>(bufferBytes);
    description.format = &format;
    return createVoiceZero(slot, description) ? 1 : 0;
}

int32_t fillSoundVoice(SoundSlot& slot, FileReader& reader, int32_t byteCount, int32_t position) {
    if (byteCount <= 0) return 0;
    if (position != -1 && (position < 0 || !moveReaderTo(reader, position))) return 0;
    return fillVoiceZero(slot, reader, static_cast<uint32_t>(byteCount)) ? 1 : 0;
}

void setSoundSlotVolume(SoundSlot& slot, int32_t volume) {
    if (!hasMixer(slot)) return;
    const int32_t hundredths = soundVolumeToHundredths(volume);
    for (int32_t i = 0; i < slot.voiceCount && i < SOUND_VOICE_MAX; ++i)
        if (slot.voices[i] != nullptr) setSoundBufferVolume(*slot.voices[i], hundredths);
}

// ---- WAV files --------------------------------------------------------------------------

bool readWavLayout(FileReader& reader, WavLayout& layout) {
    layout = WavLayout{};
    uint8_t riff[12];
    if (!readExactly(reader, riff, sizeof riff)) return false;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;

    uint32_t formatSize = 0;
    // A format chunk shorter than its 16 used bytes would take them from the next chunk.
    if (!findChunk(reader, "fmt ", formatSize) || formatSize < WAV_FORMAT_BYTES ||
        int64_t{formatSize} > bytesLeft(reader))
        return false;
    uint8_t f[WAV_FORMAT_BYTES];
    if (!readExactly(reader, f, sizeof f)) return false;
    if (!moveReaderTo(reader, reader.position + (formatSize - WAV_FORMAT_BYTES))) return false;

    uint32_t dataSize = 0;
    if (!findChunk(reader, "data", dataSize)) return false;
    // A block delivers what is left of a data chunk that claims more; a real file must hold
    // all of it. The buffer is sized by the bytes present, so a forged size allocates nothing
    // beyond the data.
    if (int64_t{dataSize} > bytesLeft(reader)) {
        if (reader.file) return false;
        dataSize = static_cast<uint32_t>(bytesLeft(reader));
    }

    // The buffer format: PCM whatever the file says, 1 or 2 channels, the file's rate, block
    // align and bits, and bytes per second derived from them (the file's own is not used).
    SoundFormat& format = layout.format;
    format.formatTag = SOUND_FORMAT_PCM;
    format.channels = le16(f + 2) <= 1 ? 1 : 2;
    format.samplesPerSecond = le32(f + 4);
    format.blockAlign = le16(f + 12);
    format.bitsPerSample = le16(f + 14);
    // Wraps like the 32-bit product it stands for; such a format is refused as inconsistent.
    format.bytesPerSecond =
        static_cast<uint32_t>(uint64_t{format.blockAlign} * format.samplesPerSecond);
    layout.dataOffset = reader.position;
    layout.dataBytes = dataSize;
    return true;
}

bool loadWavIntoSlot(SoundSlot& slot) {
    if (slot.fileName == nullptr || !hasMixer(slot)) return false;
    // The reader works on its own copy of the name, which must fit.
    char name[WAV_NAME_CAPACITY];
    const size_t length = strnlen(slot.fileName, WAV_NAME_CAPACITY);
    if (length == 0 || length >= WAV_NAME_CAPACITY) return false;
    std::memcpy(name, slot.fileName, length + 1);

    FileReader reader{};
    if (!fileReaderOpen(reader, name)) return false;
    WavLayout layout;
    bool loaded = readWavLayout(reader, layout);
    if (loaded) {
        SoundBufferDescription description;
        description.bytes = layout.dataBytes;
        description.format = &layout.format;
        loaded =
            createVoiceZero(slot, description) && fillVoiceZero(slot, reader, layout.dataBytes);
        if (!loaded) dropVoiceZero(slot);
    }
    fileReaderClose(reader);
    return loaded;
}

} // namespace tdl
