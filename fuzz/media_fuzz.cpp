// Fuzz target for the movie reader: any bytes, opened through the media service's custom
// I/O, are either refused or decoded to their end within a bounded number of steps, with
// pictures scaled to a small output and sound resampled; nothing reads outside its buffers.
#include "platform/media.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tdl::MediaFile* media = tdl::openMediaBytes(data, size);
    if (media == nullptr) return 0;
    const tdl::MediaInfo& info = tdl::mediaInfo(media);
    if (info.hasVideo &&
        (info.width < 1 || info.height < 1 || info.width > tdl::MEDIA_MAX_SOURCE_SIDE ||
         info.height > tdl::MEDIA_MAX_SOURCE_SIDE))
        std::abort();
    const bool sized = tdl::setMediaOutputSize(media, 64, 48);
    std::vector<int16_t> sound;
    // Each step reads a packet or drains a decoder; a damaged file must still come to its end.
    for (int step = 0; step < 20000; ++step) {
        const tdl::MediaStep result = tdl::decodeMedia(media);
        tdl::takeMediaSound(media, sound);
        if (sound.size() % 2 != 0) std::abort();
        sound.clear();
        if (result == tdl::MediaStep::End) break;
        if (result == tdl::MediaStep::Full && tdl::mediaFrame(media, nullptr) == nullptr)
            std::abort();
        double ms = -1.0;
        const uint8_t* picture = tdl::mediaFrame(media, &ms);
        if ((result == tdl::MediaStep::Frame || result == tdl::MediaStep::Full) &&
            picture == nullptr)
            std::abort();
        if (picture != nullptr) {
            if (!sized || ms < 0.0) std::abort();
            volatile uint8_t last = picture[64 * 48 * 4 - 1];
            (void)last;
            // Every other picture is left waiting, so reading ahead for the sound is fuzzed too.
            if (step % 2 == 0) tdl::takeMediaFrame(media);
        }
        if (step == 100) tdl::rewindMedia(media);
    }
    tdl::closeMediaFile(media);
    return 0;
}
