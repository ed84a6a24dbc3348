// Test helper shared by the test binaries of several folders: small movie files written at
// test time with the installed encoders (MPEG-4 or MJPEG video, 16-bit PCM sound) in an AVI
// container: solid-colour frames and a sine tone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tdl::testing {

enum class TestVideoCodec { Mpeg4, Mjpeg };

struct TestMovie {
    int width = 320;
    int height = 240;
    int framesPerSecond = 12;
    std::vector<uint32_t> colours =
        std::vector<uint32_t>(12, 0x00FF0000); // 0x00RRGGBB per frame; none = sound only
    TestVideoCodec codec = TestVideoCodec::Mpeg4;
    double soundSeconds = 1.0; // 0 = no sound
    int soundRate = 22050;     // mono
    double toneHz = 441.0;
    int16_t amplitude = 8000;
};

// Writes the movie; false (with nothing usable at path) when an encoder is missing.
bool writeTestMovie(const std::string& path, const TestMovie& movie);

// The tone's samples as written (mono).
std::vector<int16_t> testMovieTone(const TestMovie& movie);

// The installed ffmpeg program run with these arguments (after "-loglevel error -y"), for
// files the library writer above does not make (other containers, streams that start late);
// false when it is missing or fails.
bool runFfmpeg(const std::vector<std::string>& arguments);
// ffprobe's reading of a file's start time in ms: of its first video stream ("v"), audio
// stream ("a") or of the container (""); NaN when ffprobe is missing or gives none.
double ffprobeStartMs(const std::string& path, const std::string& stream);
// The pictures ffprobe decodes from the file's first video stream; -1 when unknown.
int ffprobeDecodedPictures(const std::string& path);

} // namespace tdl::testing
