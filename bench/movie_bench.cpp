// Movies and music: decode + scale + upload pictures per second at 640x480 and 1280x720
// beside the ffmpeg program decoding the same file to nothing in the same run (the ratio
// of the two times is our overhead over plain decoding); the drift between picture and
// sound after 30 s of a movie on the disk audio driver; the offset between sound and pictures
// of files whose streams start at different times, beside ffprobe's reading of their start
// times; and the start latency of music.
// Runs headless with SDL_VIDEODRIVER=offscreen; needs the ffmpeg program for the files.
#include "audio/movie_player.h"
#include "audio/music_player.h"
#include "audio/sound_device.h"
#include "bench_children.h"
#include "graphics/display_window.h"
#include "graphics/graphics_object.h"
#include "graphics/render_state.h"
#include "platform/audio.h"
#include "platform/gl.h"
#include "platform/media.h"
#include "runtime/timer.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The files of this run, removed at its end.
struct WorkFolder {
    fs::path path;
    WorkFolder() {
        char pattern[] = "/tmp/tdl_movie_bench_XXXXXX";
        if (mkdtemp(pattern) != nullptr) path = pattern;
    }
    ~WorkFolder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

fs::path workFolder() {
    static WorkFolder folder;
    return folder.path;
}

// An MPEG-4 test picture with a tone, written by the ffmpeg program once per size.
std::string testMovie(int width, int height, int seconds) {
    const fs::path path =
        workFolder() / ("m" + std::to_string(width) + "x" + std::to_string(height) + "_" +
                        std::to_string(seconds) + ".avi");
    if (!fs::exists(path)) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const bench::ChildRun run = bench::runChild({"/usr/bin/ffmpeg",
                                                     "-loglevel",
                                                     "error",
                                                     "-y",
                                                     "-f",
                                                     "lavfi",
                                                     "-i",
                                                     "testsrc=size=" + size + ":rate=30",
                                                     "-f",
                                                     "lavfi",
                                                     "-i",
                                                     "sine=frequency=441:sample_rate=22050",
                                                     "-t",
                                                     std::to_string(seconds),
                                                     "-c:v",
                                                     "mpeg4",
                                                     "-q:v",
                                                     "4",
                                                     "-c:a",
                                                     "pcm_s16le",
                                                     path.string()});
        if (!run.exitedWithZero) return "";
    }
    return path.string();
}

tdl::OpenGLLumora* display(int width, int height) {
    static tdl::OpenGLLumora* g = nullptr;
    if (g == nullptr) {
        tdl::initTimerFrequency();
        g = new tdl::OpenGLLumora();
        if (!tdl::createDisplay(*g, nullptr, width, height, 0, 0, 0)) return nullptr;
        tdl::graphicsEngine = g;
    }
    return g;
}

// Every picture decoded, scaled to the size and uploaded into one texture.
double ourPicturesPerSecond(const std::string& path, int width, int height, int* pictures) {
    tdl::MediaFile* media = tdl::openMediaFile(path.c_str());
    if (media == nullptr || !tdl::setMediaOutputSize(media, width, height)) return 0.0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    std::vector<int16_t> sound;
    *pictures = 0;
    const long long start = bench::monotonicNs();
    for (;;) {
        const tdl::MediaStep step = tdl::decodeMedia(media);
        tdl::takeMediaSound(media, sound);
        sound.clear();
        if (step == tdl::MediaStep::End) break;
        if (step != tdl::MediaStep::Frame) continue;
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                        tdl::mediaFrame(media, nullptr));
        tdl::takeMediaFrame(media);
        ++*pictures;
    }
    glFinish();
    const double seconds = static_cast<double>(bench::monotonicNs() - start) / 1e9;
    glDeleteTextures(1, &texture);
    tdl::closeMediaFile(media);
    return *pictures / seconds;
}

// The decoding time ffmpeg reports for itself ("rtime=" of -benchmark, on its standard
// error, here joined to its output), so its start-up is not counted.
double ffmpegPicturesPerSecond(const std::string& path, int pictures) {
    const bench::ChildRun run = bench::runChild(
        {"/bin/sh", "-c",
         "exec /usr/bin/ffmpeg -hide_banner -nostats -loglevel info -benchmark -i '" + path +
             "' -f null - 2>&1"});
    const size_t at = run.output.find("rtime=");
    if (!run.exitedWithZero || at == std::string::npos) return 0.0;
    const double seconds = std::atof(run.output.c_str() + at + 6);
    return seconds > 0 ? pictures / seconds : 0.0;
}

void BM_MovieDecodeScaleUpload(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::string path = testMovie(width, height, 10);
    if (path.empty() || display(1280, 720) == nullptr) {
        state.SkipWithError("no ffmpeg program or no display");
        return;
    }
    double ours = 0, peer = 0;
    for (auto _ : state) {
        int pictures = 0;
        ours = ourPicturesPerSecond(path, width, height, &pictures);
        peer = ffmpegPicturesPerSecond(path, pictures);
    }
    state.counters["ours_fps"] = ours;
    state.counters["ffmpeg_fps"] = peer;
    state.counters["time_ratio"] = ours > 0 ? peer / ours : 0; // our time / ffmpeg's time
}
BENCHMARK(BM_MovieDecodeScaleUpload)
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Picture time minus sound time at each picture shown; the last one is the drift.
double lastDriftMs = 0.0;
int driftPictures = 0;
void recordDrift(int32_t picture, double pictureMs) {
    driftPictures = picture + 1;
    if (pictureMs < 0.0 || tdl::soundDevice == nullptr || tdl::soundDevice->device == nullptr ||
        tdl::soundDevice->device->stream == nullptr)
        return;
    const double soundMs =
        static_cast<double>(tdl::soundStreamConsumed(*tdl::soundDevice->device->stream)) * 1000.0 /
        22050.0;
    lastDriftMs = pictureMs - soundMs;
}

void BM_MovieDriftAfter30s(benchmark::State& state) {
    const std::string path = testMovie(640, 480, 30);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (workFolder() / "disk.raw").c_str(), 1);
    if (path.empty() || display(1280, 720) == nullptr) {
        state.SkipWithError("no ffmpeg program or no display");
        return;
    }
    tdl::SoundDevice device;
    tdl::constructSoundDevice(device);
    tdl::openSoundDevice(device, nullptr);
    tdl::soundDevice = &device;
    tdl::setMovieFrameObserver(recordDrift);
    for (auto _ : state)
        tdl::playMovieOnce(tdl::StringValue(path.c_str()));
    tdl::setMovieFrameObserver(nullptr);
    tdl::soundDevice = nullptr;
    tdl::releaseSoundDevice(device);
    state.counters["pictures"] = driftPictures;
    state.counters["drift_ms"] = lastDriftMs;
}
BENCHMARK(BM_MovieDriftAfter30s)->Iterations(1)->Unit(benchmark::kMillisecond);

// Files whose sound or pictures start late (-itsoffset moves a stream's time stamps), made by
// the ffmpeg program: name, picture offset, sound offset (s), and the codecs.
struct LateStart {
    const char* name;
    const char* pictureOffset;
    const char* soundOffset;
    const char* videoCodec;
    const char* audioCodec;
};
constexpr LateStart LATE_STARTS[] = {
    {"late_sound.mkv", "0", "0.977", "mpeg4", "pcm_s16le"},
    {"late_pictures.mkv", "1.023", "0", "mpeg4", "pcm_s16le"},
    {"late_sound.mp4", "0", "0.977", "libx264", "aac"},
    {"late_pictures.mp4", "1.023", "0", "libx264", "aac"},
};

std::string lateStartMovie(const LateStart& f) {
    const fs::path path = workFolder() / f.name;
    if (!fs::exists(path)) {
        const bench::ChildRun run = bench::runChild({"/usr/bin/ffmpeg",
                                                     "-nostdin",
                                                     "-loglevel",
                                                     "error",
                                                     "-y",
                                                     "-itsoffset",
                                                     f.pictureOffset,
                                                     "-f",
                                                     "lavfi",
                                                     "-i",
                                                     "testsrc=size=320x240:rate=24:d=3",
                                                     "-itsoffset",
                                                     f.soundOffset,
                                                     "-f",
                                                     "lavfi",
                                                     "-i",
                                                     "sine=frequency=441:sample_rate=22050:d=3",
                                                     "-c:v",
                                                     f.videoCodec,
                                                     "-c:a",
                                                     f.audioCodec,
                                                     path.string()});
        if (!run.exitedWithZero) return "";
    }
    return path.string();
}

// ffprobe's start time of the first stream of a kind ("v", "a"), in ms.
double ffprobeStartMs(const std::string& path, const std::string& stream) {
    const bench::ChildRun run =
        bench::runChild({"/usr/bin/ffprobe", "-v", "error", "-select_streams", stream + ":0",
                         "-show_entries", "stream=start_time", "-of", "csv=p=0", path});
    return run.exitedWithZero && !run.output.empty() ? std::atof(run.output.c_str()) * 1000.0 : NAN;
}

// Our decode: the first picture's time and where the sound is first heard, in ms.
bool ourStarts(const std::string& path, double* pictureMs, double* soundMs) {
    tdl::MediaFile* media = tdl::openMediaFile(path.c_str());
    if (media == nullptr || !tdl::setMediaOutputSize(media, 32, 24)) return false;
    std::vector<int16_t> sound;
    *pictureMs = NAN;
    for (;;) {
        const tdl::MediaStep step = tdl::decodeMedia(media);
        tdl::takeMediaSound(media, sound);
        double ms = 0.0;
        if (tdl::mediaFrame(media, &ms) != nullptr) {
            if (std::isnan(*pictureMs)) *pictureMs = ms;
            tdl::takeMediaFrame(media);
        }
        if (step == tdl::MediaStep::End) break;
    }
    tdl::closeMediaFile(media);
    *soundMs = NAN;
    for (size_t i = 0; i < sound.size(); i += 2)
        if (std::abs(sound[i]) > 100) {
            *soundMs = static_cast<double>(i / 2) * 1000.0 / tdl::AUDIO_DEVICE_RATE;
            break;
        }
    return !std::isnan(*pictureMs) && !std::isnan(*soundMs);
}

// Sound start minus picture start: ours (as the player times them) and ffprobe's reading of
// the streams' start times; their difference is our error in ms.
void BM_MovieLateStartOffset(benchmark::State& state) {
    const LateStart& f = LATE_STARTS[state.range(0)];
    const std::string path = lateStartMovie(f);
    if (path.empty()) {
        state.SkipWithError("no ffmpeg program");
        return;
    }
    double picture = 0, sound = 0;
    for (auto _ : state)
        if (!ourStarts(path, &picture, &sound)) {
            state.SkipWithError("the file did not decode");
            return;
        }
    const double peer = ffprobeStartMs(path, "a") - ffprobeStartMs(path, "v");
    state.SetLabel(f.name);
    state.counters["ours_av_offset_ms"] = sound - picture;
    state.counters["ffprobe_av_offset_ms"] = peer;
    state.counters["difference_ms"] = sound - picture - peer;
}
BENCHMARK(BM_MovieLateStartOffset)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MusicStartLatency(benchmark::State& state) {
    const fs::path wav = workFolder() / "music.ogg";
    if (!fs::exists(wav)) {
        bench::runChild({"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         "sine=frequency=441:sample_rate=22050", "-t", "60", wav.string()});
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    tdl::initTimerFrequency();
    tdl::SoundDevice device;
    tdl::constructSoundDevice(device);
    tdl::openSoundDevice(device, nullptr);
    if (!fs::exists(wav) || device.device == nullptr) {
        state.SkipWithError("no ffmpeg program or no sound device");
        return;
    }
    for (auto _ : state) {
        tdl::playMusic(tdl::StringValue(wav.c_str()), 1);
        benchmark::DoNotOptimize(tdl::isMusicPlaying());
    }
    tdl::stopMusic();
    tdl::releaseSoundDevice(device);
}
BENCHMARK(BM_MusicStartLatency)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
