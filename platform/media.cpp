// Movie files over the media libraries: the container (from a path or from caller-held
// bytes through custom I/O), one video and one audio decoder, scaling to the output size in
// RGBA and resampling to the device's sound format.
#include "platform/media.h"

#include "platform/media_library.h"

#include <cmath>
#include <cstring>
#include <deque>

#include "platform/audio.h"

namespace tdl {

namespace {

// Only reached for a file that was opened, so with the libraries loaded.
const MediaLibrary& av() {
    return *mediaLibrary();
}

constexpr int IO_BUFFER_BYTES = 32768;
constexpr int MAX_CHANNELS = 64;
// Video packets read ahead at most (the player asks for about a second of sound ahead).
constexpr size_t MAX_QUEUED_VIDEO_PACKETS = 512;
// A frame without a time comes one frame period after the last (25 per second unless the
// stream says otherwise).
constexpr double DEFAULT_FRAME_MS = 40.0;
// Decode errors in a row, without new input in between, after which a decoder counts as
// stuck: a damaged picture or sound frame is dropped and decoding goes on, but a decoder
// that only fails never ends otherwise.
constexpr int MAX_FAILURES_IN_A_ROW = 64;
// Silence before late sound is handed out in pieces of at most this many frames (1 s), so
// a stream that starts long after the pictures holds no large block.
constexpr int64_t SILENCE_PIECE_FRAMES = AUDIO_DEVICE_RATE;

// Caller-held bytes read through the libraries' custom I/O.
struct ByteSource {
    const uint8_t* bytes = nullptr;
    int64_t size = 0;
    int64_t position = 0;
};

int readBytes(void* opaque, uint8_t* out, int wanted) {
    auto* source = static_cast<ByteSource*>(opaque);
    const int64_t left = source->size - source->position;
    if (left <= 0) return AVERROR_EOF;
    const int n = static_cast<int>(left < wanted ? left : wanted);
    std::memcpy(out, source->bytes + source->position, static_cast<size_t>(n));
    source->position += n;
    return n;
}

int64_t seekBytes(void* opaque, int64_t offset, int whence) {
    auto* source = static_cast<ByteSource*>(opaque);
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return source->size;
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = source->position;
        break;
    case SEEK_END:
        base = source->size;
        break;
    default:
        return -1;
    }
    if (offset > source->size - base || offset < -base) return -1;
    source->position = base + offset;
    return source->position;
}

// One decoder of the file and whether it has given all it has.
struct Decoder {
    AVCodecContext* context = nullptr;
    int stream = -1;
    bool flushed = false; // the end of the packets was sent
    bool done = false;    // it reported its end (or failed for good)
    int failures = 0;     // decode errors since it last took a packet
};

// What one receive from a decoder gave.
enum class Received {
    Frame,   // a frame, now in the outputs
    Nothing, // it wants input, or has ended
    Failed,  // a damaged frame was dropped; it may give more
};

} // namespace

struct MediaFile {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    ByteSource source;
    MediaInfo info;
    Decoder video;
    Decoder audio;
    // Time 0 of both streams: the container's start (AV_TIME_BASE units), so streams that
    // start at different times keep their distance.
    int64_t originUs = 0;
    AVPacket* packet = nullptr;
    // Video packets read ahead of the pictures, so the sound can be decoded ahead of them.
    std::deque<AVPacket*> videoQueue;
    bool endOfPackets = false;
    AVFrame* frame = nullptr;
    // Video output.
    SwsContext* scaler = nullptr;
    int32_t outWidth = 0;
    int32_t outHeight = 0;
    std::vector<uint8_t> picture; // outWidth x outHeight RGBA
    bool pictureReady = false;
    double pictureMs = 0.0;
    double lastPictureMs = -1.0;
    double framePeriodMs = DEFAULT_FRAME_MS;
    // Sound output.
    SwrContext* resampler = nullptr;
    int resamplerRate = 0;
    int resamplerFormat = -1;
    AVChannelLayout resamplerLayout{};
    std::vector<int16_t> sound;
    // The first sound of a pass sets where the sound stands on the movie's clock: sound that
    // starts late gets silence before it, sound that starts before time 0 loses its lead.
    bool soundPlaced = false;
    int64_t silenceFrames = 0; // silence still to hand out before `sound`
    int64_t dropFrames = 0;    // output frames still to drop from the start of the sound
};

namespace {

bool openDecoder(MediaFile& m, AVMediaType type, Decoder& decoder, int threads) {
    const int index = av().av_find_best_stream(m.format, type, -1, -1, nullptr, 0);
    if (index < 0) return false;
    const AVCodecParameters* parameters = m.format->streams[index]->codecpar;
    const AVCodec* codec = av().avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr) return false;
    AVCodecContext* context = av().avcodec_alloc_context3(codec);
    if (context == nullptr) return false;
    context->thread_count = threads;
    if (av().avcodec_parameters_to_context(context, parameters) < 0 ||
        av().avcodec_open2(context, codec, nullptr) < 0) {
        av().avcodec_free_context(&context);
        return false;
    }
    decoder.context = context;
    decoder.stream = index;
    return true;
}

void closeDecoder(Decoder& decoder) {
    av().avcodec_free_context(&decoder.context);
}

bool sideFits(int side) {
    return side >= 1 && side <= MEDIA_MAX_SOURCE_SIDE;
}

MediaFile* finishOpen(MediaFile* m, int threads) {
    if (av().avformat_find_stream_info(m->format, nullptr) < 0) {
        closeMediaFile(m);
        return nullptr;
    }
    if (openDecoder(*m, AVMEDIA_TYPE_VIDEO, m->video, threads)) {
        const AVCodecParameters* p = m->format->streams[m->video.stream]->codecpar;
        if (sideFits(p->width) && sideFits(p->height)) {
            m->info.hasVideo = true;
            m->info.width = p->width;
            m->info.height = p->height;
            const AVRational rate = m->format->streams[m->video.stream]->avg_frame_rate;
            if (rate.num > 0 && rate.den > 0) {
                const double period = 1000.0 * rate.den / rate.num;
                if (period >= 1.0 && period <= 10000.0) m->framePeriodMs = period;
            }
            m->info.framePeriodMs = m->framePeriodMs;
        } else {
            closeDecoder(m->video); // a picture too large (or of no size) is not shown
            m->video = Decoder{};
        }
    }
    if (openDecoder(*m, AVMEDIA_TYPE_AUDIO, m->audio, 1)) m->info.hasAudio = true;
    m->packet = av().av_packet_alloc();
    m->frame = av().av_frame_alloc();
    if ((!m->info.hasVideo && !m->info.hasAudio) || m->packet == nullptr || m->frame == nullptr) {
        closeMediaFile(m);
        return nullptr;
    }
    if (m->format->duration != AV_NOPTS_VALUE && m->format->duration > 0)
        m->info.durationMs = static_cast<double>(m->format->duration) / 1000.0;
    if (m->format->start_time != AV_NOPTS_VALUE) m->originUs = m->format->start_time;
    return m;
}

// Milliseconds of a frame's time stamp from the container's start (the one clock of both
// streams); false when it has none or one beyond any use.
bool frameTimeMs(const MediaFile& m, const Decoder& d, const AVFrame* frame, double& ms) {
    const int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) return false;
    const AVStream* stream = m.format->streams[d.stream];
    ms = static_cast<double>(pts) * av_q2d(stream->time_base) * 1000.0 -
         static_cast<double>(m.originUs) / 1000.0;
    return ms > -1e12 && ms < 1e12;
}

void keepPicture(MediaFile& m, const AVFrame* frame) {
    if (m.outWidth <= 0 || !sideFits(frame->width) || !sideFits(frame->height) || frame->format < 0)
        return;
    m.scaler = av().sws_getCachedContext(
        m.scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
        m.outWidth, m.outHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m.scaler == nullptr) return;
    uint8_t* planes[4] = {m.picture.data(), nullptr, nullptr, nullptr};
    int strides[4] = {m.outWidth * 4, 0, 0, 0};
    if (av().sws_scale(m.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) <=
        0)
        return;
    double ms = 0.0;
    if (!frameTimeMs(m, m.video, frame, ms))
        ms = m.lastPictureMs < 0.0 ? 0.0 : m.lastPictureMs + m.framePeriodMs;
    if (ms < 0.0) ms = 0.0;
    m.pictureMs = ms;
    m.lastPictureMs = ms;
    m.pictureReady = true;
}

bool sameLayout(const AVChannelLayout& a, const AVChannelLayout& b) {
    return av().av_channel_layout_compare(&a, &b) == 0;
}

void keepSound(MediaFile& m, AVFrame* frame) {
    const int channels = frame->ch_layout.nb_channels;
    if (channels < 1 || channels > MAX_CHANNELS || frame->sample_rate < 1 ||
        frame->sample_rate > 1000000 || frame->nb_samples < 1 || frame->format < 0)
        return;
    if (m.resampler == nullptr || m.resamplerRate != frame->sample_rate ||
        m.resamplerFormat != frame->format || !sameLayout(m.resamplerLayout, frame->ch_layout)) {
        av().swr_free(&m.resampler);
        av().av_channel_layout_uninit(&m.resamplerLayout);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (av().swr_alloc_set_opts2(&m.resampler, &stereo, AV_SAMPLE_FMT_S16, AUDIO_DEVICE_RATE,
                                     &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                                     frame->sample_rate, 0, nullptr) < 0) {
            av().swr_free(&m.resampler);
            return;
        }
        // One channel goes to both sides at full level (the library's default lowers it
        // by 3 dB, as for a centre channel among others).
        if (channels == 1) {
            const double both[2] = {1.0, 1.0};
            av().swr_set_matrix(m.resampler, both, 1);
        }
        if (av().swr_init(m.resampler) < 0) {
            av().swr_free(&m.resampler);
            return;
        }
        if (av().av_channel_layout_copy(&m.resamplerLayout, &frame->ch_layout) < 0) {
            av().swr_free(&m.resampler);
            return;
        }
        m.resamplerRate = frame->sample_rate;
        m.resamplerFormat = frame->format;
    }
    if (!m.soundPlaced) {
        m.soundPlaced = true;
        double ms = 0.0;
        if (frameTimeMs(m, m.audio, frame, ms)) {
            const auto frames = static_cast<int64_t>(std::llround(ms * AUDIO_DEVICE_RATE / 1000.0));
            if (frames > 0) m.silenceFrames = frames;
            if (frames < 0) m.dropFrames = -frames;
        }
    }
    const int room = av().swr_get_out_samples(m.resampler, frame->nb_samples);
    if (room <= 0) return;
    const size_t before = m.sound.size();
    m.sound.resize(before + static_cast<size_t>(room) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m.sound.data() + before)};
    const int got =
        av().swr_convert(m.resampler, out, room, const_cast<const uint8_t**>(frame->extended_data),
                         frame->nb_samples);
    m.sound.resize(before + static_cast<size_t>(got > 0 ? got : 0) * 2);
    if (m.dropFrames > 0) {
        const int64_t added = static_cast<int64_t>(m.sound.size() - before) / 2;
        const int64_t drop = m.dropFrames < added ? m.dropFrames : added;
        m.sound.erase(m.sound.begin() + static_cast<long>(before),
                      m.sound.begin() + static_cast<long>(before + static_cast<size_t>(drop) * 2));
        m.dropFrames -= drop;
    }
}

// One frame out of a decoder into the outputs.
Received receive(MediaFile& m, Decoder& d) {
    if (d.context == nullptr || d.done) return Received::Nothing;
    const int result = av().avcodec_receive_frame(d.context, m.frame);
    if (result == AVERROR(EAGAIN)) return Received::Nothing;
    if (result == AVERROR_EOF || result == AVERROR(EINVAL) || result == AVERROR(ENOMEM) ||
        result == AVERROR_BUG) {
        // Its end, or a failure it cannot get past: either way it gives no more.
        d.done = true;
        return Received::Nothing;
    }
    if (result < 0) {
        // Damaged data (a cut or corrupted packet): that frame is lost, the decoder goes on
        // and may still hold frames.
        if (++d.failures >= MAX_FAILURES_IN_A_ROW) d.done = true;
        return Received::Failed;
    }
    if (&d == &m.video)
        keepPicture(m, m.frame);
    else
        keepSound(m, m.frame);
    av().av_frame_unref(m.frame);
    return Received::Frame;
}

// Sends one packet (null: the end); false when the decoder cannot take input any more.
bool send(Decoder& d, const AVPacket* packet) {
    d.failures = 0;
    const int result = av().avcodec_send_packet(d.context, packet);
    // It asked for input, so a refusal to take it is a state it cannot leave; a damaged
    // packet is only dropped.
    return result != AVERROR(EAGAIN) && result != AVERROR(ENOMEM) && result != AVERROR(EINVAL) &&
           (packet != nullptr || result >= 0 || result == AVERROR_EOF);
}

void flush(Decoder& d) {
    if (d.context == nullptr || d.flushed) return;
    d.flushed = true;
    if (!send(d, nullptr)) d.done = true;
}

bool active(const Decoder& d) {
    return d.context != nullptr && !d.done;
}

void clearVideoQueue(MediaFile& m) {
    for (AVPacket* p : m.videoQueue)
        av().av_packet_free(&p);
    m.videoQueue.clear();
}

// Loads the libraries on the first movie opened; false when they cannot be loaded (every
// open then fails, as for a file they cannot read). They report damaged data on standard
// error; the engine's callers get the result instead, so only their fatal messages are let
// through.
bool loadLibraries() {
    static const bool loaded = [] {
        if (mediaLibrary() == nullptr) return false;
        av().av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    return loaded;
}

} // namespace

MediaFile* openMediaFile(const char* path) {
    if (path == nullptr || !loadLibraries()) return nullptr;
    auto* m = new MediaFile;
    if (av().avformat_open_input(&m->format, path, nullptr, nullptr) < 0) {
        delete m;
        return nullptr;
    }
    return finishOpen(m, 0);
}

MediaFile* openMediaBytes(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr || size == 0 || size > INT64_MAX / 2 || !loadLibraries()) return nullptr;
    auto* m = new MediaFile;
    m->source = ByteSource{bytes, static_cast<int64_t>(size), 0};
    auto* buffer = static_cast<uint8_t*>(av().av_malloc(IO_BUFFER_BYTES));
    m->format = av().avformat_alloc_context();
    if (buffer != nullptr)
        m->io = av().avio_alloc_context(buffer, IO_BUFFER_BYTES, 0, &m->source, readBytes, nullptr,
                                        seekBytes);
    if (m->io == nullptr || m->format == nullptr) {
        if (m->io == nullptr) av().av_free(buffer);
        av().avio_context_free(&m->io);
        av().avformat_free_context(m->format);
        delete m;
        return nullptr;
    }
    m->format->pb = m->io;
    m->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (av().avformat_open_input(&m->format, nullptr, nullptr, nullptr) < 0) {
        // A failed open frees the format context, not the custom I/O.
        av().av_freep(&m->io->buffer);
        av().avio_context_free(&m->io);
        delete m;
        return nullptr;
    }
    return finishOpen(m, 1);
}

void closeMediaFile(MediaFile* m) {
    if (m == nullptr) return;
    closeDecoder(m->video);
    closeDecoder(m->audio);
    clearVideoQueue(*m);
    av().av_packet_free(&m->packet);
    av().av_frame_free(&m->frame);
    av().sws_freeContext(m->scaler);
    av().swr_free(&m->resampler);
    av().av_channel_layout_uninit(&m->resamplerLayout);
    av().avformat_close_input(&m->format);
    if (m->io != nullptr) {
        av().av_freep(&m->io->buffer);
        av().avio_context_free(&m->io);
    }
    delete m;
}

const MediaInfo& mediaInfo(const MediaFile* m) {
    return m->info;
}

bool setMediaOutputSize(MediaFile* m, int32_t width, int32_t height) {
    if (m == nullptr || !m->info.hasVideo || !sideFits(width) || !sideFits(height)) return false;
    m->outWidth = width;
    m->outHeight = height;
    m->picture.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    m->pictureReady = false;
    return true;
}

MediaStep decodeMedia(MediaFile* m) {
    for (;;) {
        // Pictures: while none is ready, the video decoder is fed from its packet queue.
        if (!m->pictureReady && active(m->video)) {
            const Received got = receive(*m, m->video);
            if (got == Received::Frame) {
                if (m->pictureReady) return MediaStep::Frame;
                continue;
            }
            if (got == Received::Failed) continue;
            if (active(m->video) && !m->videoQueue.empty()) {
                if (!send(m->video, m->videoQueue.front())) m->video.done = true;
                AVPacket* sent = m->videoQueue.front();
                av().av_packet_free(&sent);
                m->videoQueue.pop_front();
                continue;
            }
            if (active(m->video) && m->endOfPackets) {
                if (m->video.flushed) m->video.done = true; // drained, yet no end reported
                flush(m->video);
                continue;
            }
        }
        // Sound: everything decoded so far comes out.
        if (active(m->audio)) {
            bool sound = false;
            for (Received got = receive(*m, m->audio); got != Received::Nothing;
                 got = receive(*m, m->audio))
                sound = sound || got == Received::Frame;
            if (sound) return MediaStep::Progress;
            if (active(m->audio) && m->endOfPackets) {
                if (m->audio.flushed) m->audio.done = true;
                flush(m->audio);
                continue;
            }
        }
        if (m->endOfPackets) {
            if (m->pictureReady) return MediaStep::Frame; // the last one, still to be taken
            if (!active(m->video) && !active(m->audio)) return MediaStep::End;
            continue;
        }
        if (m->pictureReady && m->videoQueue.size() >= MAX_QUEUED_VIDEO_PACKETS)
            return MediaStep::Full;
        if (av().av_read_frame(m->format, m->packet) < 0) {
            m->endOfPackets = true;
            continue;
        }
        if (m->packet->stream_index == m->video.stream && active(m->video)) {
            AVPacket* queued = av().av_packet_alloc();
            if (queued != nullptr)
                av().av_packet_move_ref(queued, m->packet);
            else
                av().av_packet_unref(m->packet);
            if (queued != nullptr) m->videoQueue.push_back(queued);
            if (m->pictureReady) return MediaStep::Progress;
            continue;
        }
        if (m->packet->stream_index == m->audio.stream && active(m->audio)) {
            // Its frames were all taken just before, so it takes the packet (or drops a bad one).
            if (!send(m->audio, m->packet)) m->audio.done = true;
            av().av_packet_unref(m->packet);
            return MediaStep::Progress;
        }
        av().av_packet_unref(m->packet);
    }
}

const uint8_t* mediaFrame(MediaFile* m, double* timeMs) {
    if (m == nullptr || !m->pictureReady) return nullptr;
    if (timeMs != nullptr) *timeMs = m->pictureMs;
    return m->picture.data();
}

void takeMediaFrame(MediaFile* m) {
    if (m != nullptr) m->pictureReady = false;
}

void takeMediaSound(MediaFile* m, std::vector<int16_t>& out) {
    if (m == nullptr) return;
    if (m->silenceFrames > 0) {
        const int64_t n =
            m->silenceFrames < SILENCE_PIECE_FRAMES ? m->silenceFrames : SILENCE_PIECE_FRAMES;
        out.insert(out.end(), static_cast<size_t>(n) * 2, 0);
        m->silenceFrames -= n;
        if (m->silenceFrames > 0) return; // the sound comes after the rest of the silence
    }
    out.insert(out.end(), m->sound.begin(), m->sound.end());
    m->sound.clear();
}

bool rewindMedia(MediaFile* m) {
    if (m == nullptr) return false;
    if (av().av_seek_frame(m->format, -1, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        av().avformat_seek_file(m->format, -1, INT64_MIN, 0, INT64_MAX, 0) < 0)
        return false;
    for (Decoder* d : {&m->video, &m->audio}) {
        if (d->context == nullptr) continue;
        av().avcodec_flush_buffers(d->context);
        d->flushed = d->done = false;
    }
    clearVideoQueue(*m);
    m->endOfPackets = false;
    m->pictureReady = false;
    m->lastPictureMs = -1.0;
    m->sound.clear();
    m->soundPlaced = false;
    m->silenceFrames = m->dropFrames = 0;
    av().swr_free(&m->resampler); // made again for the first sound of the new pass
    return true;
}

} // namespace tdl
