// Media service: movie files opened and decoded with the media libraries, on the caller's
// thread. Video frames come out scaled to a size the caller sets, as RGBA rows; sound comes
// out resampled to the audio device's format (22050 Hz, 16-bit stereo, interleaved).
// Both streams are timed from the container's start, on one clock: sound that starts late
// comes with silence before it, pictures carry their own times. Everything about a file is
// untrusted: sizes are checked; a damaged frame is dropped and decoding goes on to the end of
// the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tdl {

struct MediaFile;

// Larger source pictures are refused (the file counts as sound only).
constexpr int32_t MEDIA_MAX_SOURCE_SIDE = 8192;

struct MediaInfo {
    bool hasVideo = false; // a decodable video stream of a size within the limits
    bool hasAudio = false; // a decodable audio stream
    int32_t width = 0;     // source picture size in pixels; 0 without video
    int32_t height = 0;
    double durationMs = -1.0; // what the container states; -1 unknown (never trusted for the end)
    double framePeriodMs = 40.0; // the video stream's nominal picture period (25 per second when
                                 // it states none)
};

// Opens a file; null when it is not a container the libraries read or holds neither a
// usable video nor audio stream.
MediaFile* openMediaFile(const char* path);
// Opens bytes held by the caller (kept alive until the close), through the libraries'
// custom I/O.
MediaFile* openMediaBytes(const uint8_t* bytes, size_t size);
void closeMediaFile(MediaFile* media); // null is ignored
const MediaInfo& mediaInfo(const MediaFile* media);

// The size video frames are scaled to (each side 1..MEDIA_MAX_SOURCE_SIDE); false when
// refused or without video.
bool setMediaOutputSize(MediaFile* media, int32_t width, int32_t height);

// What one decode step produced.
enum class MediaStep {
    Progress, // a packet was decoded (sound may have been added, no frame is ready yet)
    Frame,    // a video frame is ready (mediaFrame)
    Full,     // a frame waits to be taken and no more video packets are read ahead
    End,      // end of file reached and the decoders drained
};
// Reads and decodes until a video frame is ready, some sound was added, or the end. While a
// frame waits to be taken, reading goes on for the sound: video packets are kept (up to a
// limit) for the pictures after it. A read error counts as the end of the file, after which
// the decoders give what they still hold.
MediaStep decodeMedia(MediaFile* media);
// The ready frame: output width x height RGBA bytes (rows top first), and its time from
// the container's start in ms (0 or more); null when none is ready.
const uint8_t* mediaFrame(MediaFile* media, double* timeMs);
// Marks the ready frame used.
void takeMediaFrame(MediaFile* media);
// Moves the decoded sound (stereo frames, interleaved, the first at time 0 of the container)
// to the end of `out`. Silence before sound that starts late comes first, at most a second
// of it per call; then the sound itself, leaving none.
void takeMediaSound(MediaFile* media, std::vector<int16_t>& out);
// Back to the start for another pass; false when the file cannot seek.
bool rewindMedia(MediaFile* media);

} // namespace tdl
