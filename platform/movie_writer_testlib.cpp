// Writes the test movies of movie_writer_testlib.h through the media libraries' encoders
// and AVI muxer.
#include "platform/movie_writer_testlib.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include "platform/process.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>

namespace tdl::testing {

namespace {

// Owns the output context, both encoders, and one packet and one frame that are reused for every
// write. Because the destructor frees whatever was set, every early return in writeTestMovie
// leaves nothing allocated.
struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Writer() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format != nullptr) {
            // The file opened by avio_open is closed here, before the context that holds its
            // handle is freed.
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

// Sends a frame (null: the end) and writes every packet that comes out.
bool encode(Writer& w, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    // A null frame starts the flush. The loop drains every packet the encoder has ready. EAGAIN
    // (wants more input) and EOF (flush finished) both count as success; any other negative result
    // is a failure.
    if (avcodec_send_frame(codec, frame) < 0) return false;
    for (;;) {
        const int r = avcodec_receive_packet(codec, w.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        // Packets carry codec time-base stamps, but the muxer can replace the stream's time base
        // during avformat_write_header, so each packet is converted. For example, pts 5 at 1/24
        // stays 5 only when the stream kept 1/24.
        av_packet_rescale_ts(w.packet, codec->time_base, stream->time_base);
        w.packet->stream_index = stream->index;
        if (av_interleaved_write_frame(w.format, w.packet) < 0) return false;
    }
}

// Each entry in colours becomes one frame filled with that colour, read as 0xRRGGBB: 0xD02020
// gives R 0xD0, G 0x20, B 0x20, A 255. swscale converts it, at the same size, to the encoder's
// pixel format.
bool writeVideo(Writer& w, const TestMovie& m) {
    SwsContext* convert = sws_getContext(m.width, m.height, AV_PIX_FMT_RGBA, m.width, m.height,
                                         w.video->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (convert == nullptr) return false;
    std::vector<uint8_t> rgba(static_cast<size_t>(m.width) * m.height * 4);
    bool ok = true;
    for (size_t i = 0; ok && i < m.colours.size(); ++i) {
        const uint32_t c = m.colours[i];
        for (size_t p = 0; p < rgba.size(); p += 4) {
            rgba[p] = static_cast<uint8_t>(c >> 16);
            rgba[p + 1] = static_cast<uint8_t>(c >> 8);
            rgba[p + 2] = static_cast<uint8_t>(c);
            rgba[p + 3] = 255;
        }
        // av_frame_get_buffer needs a frame without buffers, so the previous frame's buffers are
        // released first.
        av_frame_unref(w.frame);
        w.frame->format = w.video->pix_fmt;
        w.frame->width = m.width;
        w.frame->height = m.height;
        if (av_frame_get_buffer(w.frame, 0) < 0) ok = false;
        const uint8_t* src[1] = {rgba.data()};
        const int stride[1] = {m.width * 4};
        if (ok) sws_scale(convert, src, stride, 0, m.height, w.frame->data, w.frame->linesize);
        // The video time base is 1/framesPerSecond, so the frame index is its time stamp.
        w.frame->pts = static_cast<int64_t>(i);
        ok = ok && encode(w, w.video, w.videoStream, w.frame);
    }
    sws_freeContext(convert);
    // The flush runs only when every frame was encoded.
    return ok && encode(w, w.video, w.videoStream, nullptr);
}

// The tone is sent in chunks of 1024 samples, and the last chunk holds the rest. For example,
// 22050 samples give 21 full chunks (21504 samples) and one of 546. The stream is mono, so data[0]
// holds all n samples.
bool writeSound(Writer& w, const TestMovie& m) {
    const std::vector<int16_t> tone = testMovieTone(m);
    const int chunk = 1024;
    for (size_t at = 0; at < tone.size(); at += chunk) {
        const int n = static_cast<int>(std::min<size_t>(chunk, tone.size() - at));
        av_frame_unref(w.frame);
        w.frame->format = AV_SAMPLE_FMT_S16;
        w.frame->nb_samples = n;
        w.frame->sample_rate = m.soundRate;
        av_channel_layout_copy(&w.frame->ch_layout, &w.audio->ch_layout);
        if (av_frame_get_buffer(w.frame, 0) < 0) return false;
        std::copy(tone.begin() + static_cast<long>(at), tone.begin() + static_cast<long>(at) + n,
                  reinterpret_cast<int16_t*>(w.frame->data[0]));
        // The audio time base is 1/soundRate, so the index of the chunk's first sample is its time
        // stamp.
        w.frame->pts = static_cast<int64_t>(at);
        if (!encode(w, w.audio, w.audioStream, w.frame)) return false;
    }
    return encode(w, w.audio, w.audioStream, nullptr);
}

// Runs a program to its end; its standard output, and whether it exited with 0.
bool runForOutput(const std::vector<std::string>& argv, std::string& output) {
    // Reads until end of file or a read error, so the whole output is kept. code starts at 1 so
    // that a failed wait never counts as a zero exit.
    int fd = -1;
    const ProcessId process = startProcessReadingOutput(argv, fd);
    if (process == 0) return false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        output.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    uint32_t code = 1;
    return waitForProcess(process, code) && code == 0;
}

} // namespace

bool runFfmpeg(const std::vector<std::string>& arguments) {
    // -nostdin keeps ffmpeg from reading the terminal, -y overwrites an existing output file, and
    // the output is discarded.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output;
    return runForOutput(argv, output);
}

// An empty stream asks for the container's start time; "v" or "a" asks for the first stream of
// that kind. csv=p=0 prints the bare value in seconds, so "0.977000" becomes 977. Output that is
// empty or does not begin with a digit gives NaN.
double ffprobeStartMs(const std::string& path, const std::string& stream) {
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    if (!stream.empty()) {
        argv.insert(argv.end(),
                    {"-select_streams", stream + ":0", "-show_entries", "stream=start_time"});
    } else {
        argv.insert(argv.end(), {"-show_entries", "format=start_time"});
    }
    argv.insert(argv.end(), {"-of", "csv=p=0", path});
    std::string output;
    if (!runForOutput(argv, output) || output.empty() || output[0] < '0' || output[0] > '9')
        return NAN;
    return std::strtod(output.c_str(), nullptr) * 1000.0;
}

// -count_frames makes ffprobe decode the stream to count its pictures. A failed run still counts
// when it printed something, which lets a damaged file report the pictures it gave. Output that
// does not begin with a digit gives -1.
int ffprobeDecodedPictures(const std::string& path) {
    std::string output;
    if (!runForOutput({"ffprobe", "-v", "quiet", "-select_streams", "v:0", "-count_frames",
                       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path},
                      output) &&
        output.empty())
        return -1;
    if (output.empty() || output[0] < '0' || output[0] > '9') return -1;
    return std::atoi(output.c_str());
}

// The sample count is soundSeconds × soundRate, truncated. Sample i is amplitude ×
// sin(2π·toneHz·i/soundRate), rounded, so sample 0 is always 0.
std::vector<int16_t> testMovieTone(const TestMovie& m) {
    std::vector<int16_t> tone(static_cast<size_t>(m.soundSeconds * m.soundRate));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(
            std::lround(m.amplitude * std::sin(2.0 * M_PI * m.toneHz * i / m.soundRate)));
    return tone;
}

// Writes an AVI file. It has a video stream only when colours is not empty and a sound stream only
// when soundSeconds is above 0. Mpeg4 uses yuv420p; the other choice, MJPEG, uses full-range
// yuvj420p.
bool writeTestMovie(const std::string& path, const TestMovie& m) {
    Writer w;
    if (avformat_alloc_output_context2(&w.format, nullptr, "avi", path.c_str()) < 0) return false;
    if (!m.colours.empty()) {
        const AVCodec* codec = avcodec_find_encoder(
            m.codec == TestVideoCodec::Mpeg4 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_MJPEG);
        if (codec == nullptr) return false;
        w.video = avcodec_alloc_context3(codec);
        w.video->width = m.width;
        w.video->height = m.height;
        w.video->time_base = AVRational{1, m.framesPerSecond};
        w.video->framerate = AVRational{m.framesPerSecond, 1};
        w.video->pix_fmt =
            m.codec == TestVideoCodec::Mpeg4 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUVJ420P;
        // A key frame comes every 4 frames.
        w.video->gop_size = 4;
        w.video->bit_rate = 2000000;
        // The global-header flag has to be set before avcodec_open2 for the encoder to produce the
        // header the muxer asks for.
        if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
            w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(w.video, codec, nullptr) < 0) return false;
        w.videoStream = avformat_new_stream(w.format, nullptr);
        // Only the wanted time base; avformat_write_header may change it, which is why encode
        // rescales packet times.
        w.videoStream->time_base = w.video->time_base;
        avcodec_parameters_from_context(w.videoStream->codecpar, w.video);
    }
    if (m.soundSeconds > 0.0) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (codec == nullptr) return false;
        w.audio = avcodec_alloc_context3(codec);
        w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        w.audio->sample_rate = m.soundRate;
        w.audio->time_base = AVRational{1, m.soundRate};
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&w.audio->ch_layout, &mono);
        if (avcodec_open2(w.audio, codec, nullptr) < 0) return false;
        w.audioStream = avformat_new_stream(w.format, nullptr);
        w.audioStream->time_base = w.audio->time_base;
        avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
    }
    // The file is opened and the header written only after every stream exists. All the video is
    // then written before the sound, and av_interleaved_write_frame orders the packets of the two
    // streams by time. The trailer finishes the file.
    if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(w.format, nullptr) < 0) return false;
    if (w.video != nullptr && !writeVideo(w, m)) return false;
    if (w.audio != nullptr && !writeSound(w, m)) return false;
    return av_write_trailer(w.format) == 0;
}

} // namespace tdl::testing
