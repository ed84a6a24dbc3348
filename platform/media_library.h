// The media libraries' functions the movie service calls, loaded on the first movie opened:
// programs that play no movie never map the libraries (they add tens of megabytes and a
// large share of the start-up time), yet every call keeps the type the libraries' headers give.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace tdl {

// Each function the movie service uses, by library; a member has the name and the declared
// type of the library function it stands for.
#define TDL_MEDIA_FUNCTIONS(X)                                                                     \
    X(avutil, av_channel_layout_compare)                                                           \
    X(avutil, av_channel_layout_copy)                                                              \
    X(avutil, av_channel_layout_uninit)                                                            \
    X(avutil, av_frame_alloc)                                                                      \
    X(avutil, av_frame_free)                                                                       \
    X(avutil, av_frame_unref)                                                                      \
    X(avutil, av_free)                                                                             \
    X(avutil, av_freep)                                                                            \
    X(avutil, av_log_set_level)                                                                    \
    X(avutil, av_malloc)                                                                           \
    X(swresample, swr_alloc_set_opts2)                                                             \
    X(swresample, swr_convert)                                                                     \
    X(swresample, swr_free)                                                                        \
    X(swresample, swr_get_out_samples)                                                             \
    X(swresample, swr_init)                                                                        \
    X(swresample, swr_set_matrix)                                                                  \
    X(swscale, sws_freeContext)                                                                    \
    X(swscale, sws_getCachedContext)                                                               \
    X(swscale, sws_scale)                                                                          \
    X(avcodec, av_packet_alloc)                                                                    \
    X(avcodec, av_packet_free)                                                                     \
    X(avcodec, av_packet_move_ref)                                                                 \
    X(avcodec, av_packet_unref)                                                                    \
    X(avcodec, avcodec_alloc_context3)                                                             \
    X(avcodec, avcodec_find_decoder)                                                               \
    X(avcodec, avcodec_flush_buffers)                                                              \
    X(avcodec, avcodec_free_context)                                                               \
    X(avcodec, avcodec_open2)                                                                      \
    X(avcodec, avcodec_parameters_to_context)                                                      \
    X(avcodec, avcodec_receive_frame)                                                              \
    X(avcodec, avcodec_send_packet)                                                                \
    X(avformat, av_find_best_stream)                                                               \
    X(avformat, av_read_frame)                                                                     \
    X(avformat, av_seek_frame)                                                                     \
    X(avformat, avformat_alloc_context)                                                            \
    X(avformat, avformat_close_input)                                                              \
    X(avformat, avformat_find_stream_info)                                                         \
    X(avformat, avformat_free_context)                                                             \
    X(avformat, avformat_open_input)                                                               \
    X(avformat, avformat_seek_file)                                                                \
    X(avformat, avio_alloc_context)                                                                \
    X(avformat, avio_context_free)

struct MediaLibrary {
#define TDL_MEDIA_MEMBER(library, name) decltype(&::name) name = nullptr;
    TDL_MEDIA_FUNCTIONS(TDL_MEDIA_MEMBER)
#undef TDL_MEDIA_MEMBER
};

// The loaded functions, loading the libraries on the first call (safe from any thread);
// null, for good, when a library or one of its functions is missing.
const MediaLibrary* mediaLibrary();

} // namespace tdl
