// Secondary sound buffers and their mixing: creation and duplication with shared samples,
// the controls, play/stop/position, write locks, and the saturating mix of all playing
// buffers into the stereo output.
#include "audio/sound_mixer.h"

#include <cmath>
#include <cstring>
#include <new>

namespace tdl {

namespace {

using Hold = std::lock_guard<std::mutex>;

// Accepts only plain PCM with no extra bytes, one or two channels of 8 or 16 bits, and a rate
// within the allowed range. The block size must equal channels times bytes per sample, and the
// byte rate must equal block size times rate. For example, stereo 16-bit at 22050 needs blockAlign
// 4 and bytesPerSecond 88200.
bool formatAccepted(const SoundFormat& f) {
    if (f.formatTag != SOUND_FORMAT_PCM || f.extraBytes != 0) return false;
    if (f.channels != 1 && f.channels != 2) return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
    if (f.blockAlign != f.channels * f.bitsPerSample / 8) return false;
    if (f.samplesPerSecond < SOUND_RATE_MIN || f.samplesPerSecond > SOUND_RATE_MAX) return false;
    // The product is formed in 64 bits, so a large rate times blockAlign cannot wrap before the
    // comparison.
    return uint64_t{f.bytesPerSecond} == uint64_t{f.blockAlign} * f.samplesPerSecond;
}

uint32_t frameCountOf(const SoundBuffer& b) {
    // Truncating division drops a trailing partial frame: 10 bytes with blockAlign 4 give 2
    // frames.
    return b.samples->size / b.format.blockAlign;
}

// One channel of frame `frame` as a signed 16-bit value (8-bit samples are unsigned).
int32_t sampleAt(const SoundBuffer& b, uint32_t frame, int channel) {
    const uint8_t* p = b.samples->bytes + uint64_t{frame} * b.format.blockAlign;
    // 8-bit samples are centred on 128, so subtracting 128 and multiplying by 256 maps 0..255 onto
    // -32768..32512.
    if (b.format.bitsPerSample == 8) return (int32_t{p[channel]} - 128) * 256;
    const uint8_t* s = p + channel * 2;
    // Low byte first, then reinterpreted as signed, so the bytes 0xFF 0xFF read as -1.
    return static_cast<int16_t>(static_cast<uint16_t>(s[0] | s[1] << 8));
}

// Scale by a Q15 gain, rounding halves upward (the shift floors).
int32_t scaled(int32_t sample, int32_t gain) {
    // 32768 is unity gain. Example: sample 1000 at gain 16384 gives (16384000 + 16384) >> 15 =
    // 500. The largest product, 32768 * 32768, still fits in 32 bits.
    return (sample * gain + 16384) >> 15;
}

// Mixes one playing buffer into the accumulator and advances it.
void mixOne(SoundBuffer& b, int32_t* acc, int32_t frames, int32_t outputRate, bool audible) {
    const uint32_t count = frameCountOf(b);
    if (count == 0) {
        b.playing = false;
        b.position = 0;
        return;
    }
    // Position is 32.32 fixed point: the high half is the frame index and the low half the
    // fraction, so end is the frame count shifted into that form.
    const uint64_t end = uint64_t{count} << 32;
    // Step is source frames per output frame in the same format. A 22050 Hz buffer mixed at 44100
    // advances half a frame (2^31) per output frame.
    const uint64_t step = (uint64_t{b.frequency} << 32) / static_cast<uint64_t>(outputRate);
    int32_t left = 0, right = 0;
    soundSideGains(b.volume, b.pan, left, right);
    // A muted, unfocused or write-locked buffer still advances below; it only adds nothing, so its
    // position keeps time with the others.
    audible = audible && b.samples->writeLocks == 0 && (left != 0 || right != 0);
    const bool stereo = b.format.channels == 2;
    for (int32_t i = 0; i < frames; ++i) {
        // Checked before reading, so the frame index passed to sampleAt is always below count.
        if (b.position >= end) {
            if (!b.looping) {
                b.playing = false;
                b.position = 0;
                return;
            }
            // The modulo keeps the fraction and any overshoot, so a step that jumps past the end
            // lands at the matching point after wrapping, not at frame 0.
            b.position %= end;
        }
        if (audible) {
            const uint32_t frame = static_cast<uint32_t>(b.position >> 32);
            const int32_t l = sampleAt(b, frame, 0);
            // Mono feeds the same sample to both sides, each scaled by its own side gain.
            const int32_t r = stereo ? sampleAt(b, frame, 1) : l;
            acc[2 * i] += scaled(l, left);
            acc[2 * i + 1] += scaled(r, right);
        }
        b.position += step;
    }
    // A one-shot buffer that reached its end in the last frame stops now, not a block later.
    if (b.position >= end && !b.looping) {
        b.playing = false;
        b.position = 0;
    } else if (b.position >= end) {
        // A looping buffer is wrapped here too, so its position stays below end between calls.
        b.position %= end;
    }
}

// Clearing the mixer pointer makes every later public call on the buffer fail its mixer check.
void detach(SoundBuffer& b) {
    b.playing = false;
    b.mixer = nullptr;
}

// Appends the buffer to the mixer's list, which grows by doubling; false when memory runs
// out. The mixer's lock is held.
bool attachLocked(SoundMixer& mixer, SoundBuffer& b) {
    GrowArray<SoundBuffer*>& list = mixer.buffers;
    // Grows only when full; if reserveDoubling fails, the list is unchanged.
    if (list.count >= list.capacity && !list.reserveDoubling(list.count + 1)) return false;
    // The stored slot lets removeLocked find the entry without a search.
    b.mixerIndex = list.count;
    list[list.count++] = &b;
    return true;
}

// Takes the buffer out of the mixer's list: the last buffer moves into its place. The
// mixer's lock is held.
void removeLocked(SoundMixer& mixer, SoundBuffer& b) {
    GrowArray<SoundBuffer*>& list = mixer.buffers;
    // Swap-remove: if b is the last entry, last is b itself and the assignments change nothing
    // before the count drops. Otherwise the order of the list changes.
    SoundBuffer* last = list[list.count - 1];
    list[b.mixerIndex] = last;
    last->mixerIndex = b.mixerIndex;
    --list.count;
}

} // namespace

SoundMixer* createSoundMixer(int32_t outputRate) {
    // A positive rate also keeps the step division in mixOne away from zero.
    if (outputRate <= 0) return nullptr;
    SoundMixer* mixer = new (std::nothrow) SoundMixer();
    if (mixer != nullptr) mixer->outputRate = outputRate;
    return mixer;
}

void destroySoundMixer(SoundMixer* mixer) {
    if (mixer == nullptr) return;
    {
        // Under the lock, every buffer and the stream lose their back-pointer, so later calls on
        // them return false at the mixer check. releaseSoundBuffer then only frees the buffer.
        Hold hold(mixer->lock);
        for (uint32_t i = 0; i < mixer->buffers.count; ++i)
            detach(*mixer->buffers[i]);
        mixer->buffers.count = 0;
        if (mixer->stream != nullptr) mixer->stream->mixer = nullptr;
        mixer->stream = nullptr;
    }
    delete mixer;
}

void setMixerWindowFocus(SoundMixer& mixer, bool focused) {
    Hold hold(mixer.lock);
    // When false, mixSoundBuffers keeps only buffers created with SOUND_BUFFER_GLOBAL_FOCUS
    // audible.
    mixer.windowFocused = focused;
}

SoundBuffer* createSoundBuffer(SoundMixer& mixer, const SoundBufferDescription& d) {
    // These checks need no mixer state, so they run before the lock: size stamp, a format, not
    // primary, an accepted format and a byte size within range.
    if (d.size != SOUND_BUFFER_DESCRIPTION_SIZE || d.format == nullptr) return nullptr;
    if ((d.flags & SOUND_BUFFER_PRIMARY) != 0 || !formatAccepted(*d.format)) return nullptr;
    if (d.bytes < SOUND_BUFFER_MIN_BYTES || d.bytes > SOUND_BUFFER_MAX_BYTES) return nullptr;
    Hold hold(mixer.lock);
    // refusedFlags belongs to the mixer, so it is read under the lock.
    if ((d.flags & mixer.refusedFlags) != 0) return nullptr;
    SoundSamples* samples = new (std::nothrow) SoundSamples();
    SoundBuffer* buffer = new (std::nothrow) SoundBuffer();
    // The trailing () zero-fills the sample bytes.
    uint8_t* bytes = new (std::nothrow) uint8_t[d.bytes]();
    // attachLocked runs only when all three allocations succeeded. On any failure everything is
    // deleted and the list is left unchanged.
    if (samples == nullptr || buffer == nullptr || bytes == nullptr ||
        !attachLocked(mixer, *buffer)) {
        delete[] bytes;
        delete buffer;
        delete samples;
        return nullptr;
    }
    samples->bytes = bytes;
    samples->size = d.bytes;
    // users counts the buffers sharing these samples; releaseSoundBuffer frees the bytes when it
    // reaches zero.
    samples->users = 1;
    buffer->mixer = &mixer;
    buffer->samples = samples;
    buffer->format = *d.format;
    buffer->flags = d.flags;
    // Playback starts at the format's own rate, which is a step of exactly one frame when it
    // equals the output rate.
    buffer->frequency = d.format->samplesPerSecond;
    return buffer;
}

// The copy shares the sample bytes and takes format, flags, volume, pan and frequency. Playing
// state, looping and position are not copied.
SoundBuffer* duplicateSoundBuffer(SoundBuffer& source) {
    SoundMixer* mixer = source.mixer;
    if (mixer == nullptr) return nullptr;
    Hold hold(mixer->lock);
    SoundBuffer* copy = new (std::nothrow) SoundBuffer();
    if (copy == nullptr || !attachLocked(*mixer, *copy)) {
        delete copy;
        return nullptr;
    }
    copy->mixer = mixer;
    copy->samples = source.samples;
    // Incremented under the mixer lock, alongside the list change.
    ++source.samples->users;
    copy->format = source.format;
    copy->flags = source.flags;
    copy->volume = source.volume;
    copy->pan = source.pan;
    copy->frequency = source.frequency;
    return copy;
}

void releaseSoundBuffer(SoundBuffer* buffer) {
    if (buffer == nullptr) return;
    if (SoundMixer* mixer = buffer->mixer) {
        Hold hold(mixer->lock);
        // Removal under the lock means mixSoundBuffers cannot be walking the list while the entry
        // leaves it.
        removeLocked(*mixer, *buffer);
        detach(*buffer);
    }
    // Detached now: the audio thread no longer sees the buffer or its samples.
    if (--buffer->samples->users == 0) {
        // Only the last sharer frees the bytes.
        delete[] buffer->samples->bytes;
        delete buffer->samples;
    }
    delete buffer;
}

bool setSoundBufferVolume(SoundBuffer& b, int32_t volume) {
    // Each setter needs an attached buffer and the matching control flag chosen at creation.
    // Out-of-range values are rejected, not clamped.
    if (b.mixer == nullptr || (b.flags & SOUND_BUFFER_CTRL_VOLUME) == 0) return false;
    if (volume < SOUND_VOLUME_SILENT || volume > SOUND_VOLUME_FULL) return false;
    Hold hold(b.mixer->lock);
    b.volume = volume;
    return true;
}

bool setSoundBufferPan(SoundBuffer& b, int32_t pan) {
    if (b.mixer == nullptr || (b.flags & SOUND_BUFFER_CTRL_PAN) == 0) return false;
    if (pan < SOUND_PAN_LEFT || pan > SOUND_PAN_RIGHT) return false;
    Hold hold(b.mixer->lock);
    b.pan = pan;
    return true;
}

bool setSoundBufferFrequency(SoundBuffer& b, uint32_t frequency) {
    if (b.mixer == nullptr || (b.flags & SOUND_BUFFER_CTRL_FREQUENCY) == 0) return false;
    // Zero is accepted as a request to return to the format's own rate.
    if (frequency != 0 && (frequency < SOUND_RATE_MIN || frequency > SOUND_RATE_MAX)) return false;
    Hold hold(b.mixer->lock);
    b.frequency = frequency == 0 ? b.format.samplesPerSecond : frequency;
    return true;
}

bool getSoundBufferStatus(SoundBuffer& b, uint32_t& status) {
    status = 0;
    if (b.mixer == nullptr) return false;
    Hold hold(b.mixer->lock);
    if (b.playing) status |= SOUND_STATUS_PLAYING;
    // LOOPING is reported only while the buffer is also playing.
    if (b.playing && b.looping) status |= SOUND_STATUS_LOOPING;
    if (b.lost) status |= SOUND_STATUS_LOST;
    return true;
}

bool playSoundBuffer(SoundBuffer& b, uint32_t flags) {
    if (b.mixer == nullptr) return false;
    Hold hold(b.mixer->lock);
    // A lost buffer cannot start until restoreSoundBuffer clears the flag.
    if (b.lost) return false;
    b.playing = true;
    // Each play call sets looping afresh and leaves the position alone, so play after stop resumes
    // where it stopped.
    b.looping = (flags & SOUND_PLAY_LOOPING) != 0;
    return true;
}

bool stopSoundBuffer(SoundBuffer& b) {
    if (b.mixer == nullptr) return false;
    Hold hold(b.mixer->lock);
    // The position is kept; only mixOne rewinds to 0 when a one-shot buffer ends.
    b.playing = false;
    return true;
}

bool setSoundBufferPosition(SoundBuffer& b, uint32_t byteOffset) {
    if (b.mixer == nullptr || byteOffset >= b.samples->size) return false;
    Hold hold(b.mixer->lock);
    // Rounds down to a frame and clears the fraction: offset 7 with blockAlign 4 gives frame 1.
    b.position = uint64_t{byteOffset / b.format.blockAlign} << 32;
    return true;
}

bool getSoundBufferPosition(SoundBuffer& b, uint32_t& playCursor, uint32_t& writeCursor) {
    playCursor = writeCursor = 0;
    if (b.mixer == nullptr) return false;
    Hold hold(b.mixer->lock);
    // Both cursors report the start of the current frame, in bytes.
    playCursor = writeCursor = static_cast<uint32_t>(b.position >> 32) * b.format.blockAlign;
    return true;
}

bool restoreSoundBuffer(SoundBuffer& b) {
    if (b.mixer == nullptr) return false;
    Hold hold(b.mixer->lock);
    b.lost = false;
    return true;
}

// The range may wrap past the end of the samples, so it comes back as up to two regions.
bool lockSoundBuffer(SoundBuffer& b, uint32_t offset, uint32_t bytes, uint8_t** first,
                     uint32_t* firstBytes, uint8_t** second, uint32_t* secondBytes,
                     uint32_t flags) {
    *first = *second = nullptr;
    *firstBytes = *secondBytes = 0;
    if (b.mixer == nullptr) return false;
    Hold hold(b.mixer->lock);
    const uint32_t size = b.samples->size;
    if ((flags & SOUND_LOCK_ENTIRE_BUFFER) != 0) bytes = size;
    if ((flags & SOUND_LOCK_FROM_WRITE_CURSOR) != 0)
        offset = static_cast<uint32_t>(b.position >> 32) * b.format.blockAlign;
    // Only one lock per buffer may be open at a time.
    if (b.locked || bytes == 0 || bytes > size || offset >= size) return false;
    const uint32_t toEnd = size - offset;
    *first = b.samples->bytes + offset;
    *firstBytes = bytes < toEnd ? bytes : toEnd;
    // Example: size 1000, offset 800, bytes 300 gives 200 bytes at 800 and 100 bytes at the start.
    if (bytes > toEnd) {
        *second = b.samples->bytes;
        *secondBytes = bytes - toEnd;
    }
    b.locked = true;
    b.lockOffset = offset;
    b.lockBytes = bytes;
    // writeLocks lives on the shared samples, so while it is nonzero every buffer sharing them
    // mixes silently.
    ++b.samples->writeLocks;
    return true;
}

bool unlockSoundBuffer(SoundBuffer& b, uint8_t* first, uint32_t firstBytes, uint8_t* second,
                       uint32_t secondBytes) {
    if (b.mixer == nullptr) return false;
    Hold hold(b.mixer->lock);
    // Unlock must return the first pointer that lock gave out. Byte counts may be smaller than
    // those locked, but not larger.
    if (!b.locked || first != b.samples->bytes + b.lockOffset) return false;
    const uint32_t toEnd = b.samples->size - b.lockOffset;
    // The split is recomputed from the stored offset and length, the same way lockSoundBuffer made
    // it.
    const uint32_t wantFirst = b.lockBytes < toEnd ? b.lockBytes : toEnd;
    const uint32_t wantSecond = b.lockBytes - wantFirst;
    if (firstBytes > wantFirst || secondBytes > wantSecond) return false;
    // A wrapped lock must hand back the start of the samples; otherwise second must be null.
    if (wantSecond > 0 ? second != b.samples->bytes : second != nullptr) return false;
    b.locked = false;
    --b.samples->writeLocks;
    return true;
}

// Zero and above map to unity (32768), and SILENT and below to 0. In between the gain is
// 10^(h/2000): -600 gives 32768 * 10^-0.3, about 16423.
int32_t soundGainQ15(int32_t hundredths) {
    if (hundredths >= 0) return 32768;
    if (hundredths <= SOUND_VOLUME_SILENT) return 0;
    return static_cast<int32_t>(std::lround(32768.0 * std::pow(10.0, hundredths / 2000.0)));
}

// Pan lowers only the opposite side. With volume -300 and pan 500, left uses -800 and right -300.
void soundSideGains(int32_t volume, int32_t pan, int32_t& left, int32_t& right) {
    left = soundGainQ15(volume - (pan > 0 ? pan : 0));
    right = soundGainQ15(volume + (pan < 0 ? pan : 0));
}

SoundStream* createSoundStream(uint32_t capacity) {
    // Capacity counts stereo frames of two int16 each (4 bytes), so the bound keeps storage within
    // SOUND_BUFFER_MAX_BYTES.
    if (capacity == 0 || capacity > SOUND_BUFFER_MAX_BYTES / 4) return nullptr;
    auto* stream = new (std::nothrow) SoundStream;
    if (stream == nullptr) return nullptr;
    stream->frames = new (std::nothrow) int16_t[size_t{capacity} * 2];
    if (stream->frames == nullptr) {
        delete stream;
        return nullptr;
    }
    stream->capacity = capacity;
    return stream;
}

bool attachSoundStream(SoundMixer& mixer, SoundStream& stream) {
    Hold hold(mixer.lock);
    // A stream binds to one mixer at a time. A mixer takes the new stream and unbinds the stream
    // it had.
    if (stream.mixer != nullptr && stream.mixer != &mixer) return false;
    if (mixer.stream != nullptr && mixer.stream != &stream) mixer.stream->mixer = nullptr;
    mixer.stream = &stream;
    stream.mixer = &mixer;
    return true;
}

void detachSoundStream(SoundStream& stream) {
    SoundMixer* mixer = stream.mixer;
    if (mixer == nullptr) return;
    Hold hold(mixer->lock);
    // The mixer's slot is cleared only if it still points at this stream.
    if (mixer->stream == &stream) mixer->stream = nullptr;
    stream.mixer = nullptr;
}

void releaseSoundStream(SoundStream* stream) {
    if (stream == nullptr) return;
    // Detaching first, under the lock, stops mixSoundBuffers from reading frames that are about to
    // be deleted.
    detachSoundStream(*stream);
    delete[] stream->frames;
    delete stream;
}

namespace {
// Runs `body` under the lock of the stream's mixer, or without one when it is detached
// (then no other thread reads it).
template <typename Body> auto underStreamLock(SoundStream& stream, Body body) {
    if (stream.mixer == nullptr) return body();
    Hold hold(stream.mixer->lock);
    return body();
}
} // namespace

uint32_t writeSoundStream(SoundStream& stream, const int16_t* frames, uint32_t count) {
    return underStreamLock(stream, [&] {
        // Ring buffer: readAt is the oldest frame, and writes go at readAt + queued wrapped.
        // Frames beyond the free room are dropped. With capacity 8, readAt 6 and queued 3, writing
        // starts at 1 with room for 5.
        const uint32_t room = stream.capacity - stream.queued;
        const uint32_t n = count < room ? count : room;
        uint32_t at = (stream.readAt + stream.queued) % stream.capacity;
        for (uint32_t i = 0; i < n; ++i) {
            stream.frames[2 * size_t{at}] = frames[2 * size_t{i}];
            stream.frames[2 * size_t{at} + 1] = frames[2 * size_t{i} + 1];
            if (++at == stream.capacity) at = 0;
        }
        stream.queued += n;
        return n;
    });
}

uint32_t soundStreamQueued(SoundStream& stream) {
    return underStreamLock(stream, [&] { return stream.queued; });
}

uint64_t soundStreamConsumed(SoundStream& stream) {
    return underStreamLock(stream, [&] { return stream.consumed; });
}

void clearSoundStream(SoundStream& stream) {
    // readAt is left as is, so the next write starts at the current read slot.
    underStreamLock(stream, [&] {
        stream.queued = 0;
        stream.consumed = 0;
        return 0;
    });
}

// Mixes in place: the existing output is the base, each playing buffer and the queued stream
// frames are added, and the sum is clamped. The whole pass holds the lock.
void mixSoundBuffers(SoundMixer& mixer, int16_t* output, int32_t frames) {
    if (frames <= 0) return;
    Hold hold(mixer.lock);
    const uint32_t samples = static_cast<uint32_t>(frames) * 2;
    // If the accumulator cannot grow, output is untouched and no buffer advances.
    if (!mixer.accumulator.reserve(samples)) return;
    int32_t* acc = mixer.accumulator.data;
    for (uint32_t i = 0; i < samples; ++i)
        acc[i] = output[i];
    for (uint32_t i = 0; i < mixer.buffers.count; ++i) {
        SoundBuffer& b = *mixer.buffers[i];
        if (!b.playing) continue;
        // Without window focus, only buffers flagged for global focus are heard, but all of them
        // advance.
        const bool audible = mixer.windowFocused || (b.flags & SOUND_BUFFER_GLOBAL_FOCUS) != 0;
        mixOne(b, acc, frames, mixer.outputRate, audible);
    }
    if (SoundStream* stream = mixer.stream) {
        // The stream adds at most frames frames. If fewer are queued, the tail of the block gets
        // nothing from it.
        const uint32_t n = stream->queued < static_cast<uint32_t>(frames)
                               ? stream->queued
                               : static_cast<uint32_t>(frames);
        for (uint32_t i = 0; i < n; ++i) {
            acc[2 * i] += stream->frames[2 * size_t{stream->readAt}];
            acc[2 * i + 1] += stream->frames[2 * size_t{stream->readAt} + 1];
            if (++stream->readAt == stream->capacity) stream->readAt = 0;
        }
        stream->queued -= n;
        // consumed is the running total of frames played since creation or the last clear.
        stream->consumed += n;
    }
    // Saturates rather than wrapping, so a sum of 40000 comes out as 32767.
    for (uint32_t i = 0; i < samples; ++i)
        output[i] = static_cast<int16_t>(acc[i] > 32767    ? 32767
                                         : acc[i] < -32768 ? -32768
                                                           : acc[i]);
}

} // namespace tdl
