// The media and mixer libraries loaded on first use: every function resolves, and each one
// comes from the library of the major version the engine was compiled against.
#include "platform/media_library.h"
#include "platform/mixer_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace tdl {
namespace {

// The file name of the loaded object that holds the function.
std::string fileHolding(const void* function) {
    // dladdr finds the loaded object whose mapping holds the address. A failed lookup or a missing
    // file name gives an empty string, which then fails the caller's prefix check. When the path
    // has no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    Dl_info info{};
    if (dladdr(function, &info) == 0 || info.dli_fname == nullptr) return {};
    const std::string path = info.dli_fname;
    return path.substr(path.find_last_of('/') + 1);
}

// The second call must return the very same pointer; a reload would give a different one.
TEST(MediaLibrary, EveryFunctionComesFromItsLibraryOfTheCompiledMajorVersion) {
    const MediaLibrary* av = mediaLibrary();
    ASSERT_NE(av, nullptr);
    EXPECT_EQ(mediaLibrary(), av) << "loaded once";
    // Each expected name is built from the major version in the headers the test was compiled
    // with, so a library of another major version fails to match.
    const std::string avformat = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
    const std::string avcodec = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
    const std::string avutil = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);
    const std::string swscale = "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR);
    const std::string swresample =
        "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR);
    // soname refers to the strings above, which live until the end of the test, after the last use
    // of cases.
    const struct {
        const void* function;
        const std::string& soname;
    } cases[] = {
        {reinterpret_cast<const void*>(av->avformat_open_input), avformat},
        {reinterpret_cast<const void*>(av->avio_alloc_context), avformat},
        {reinterpret_cast<const void*>(av->avcodec_send_packet), avcodec},
        {reinterpret_cast<const void*>(av->av_packet_alloc), avcodec},
        {reinterpret_cast<const void*>(av->av_frame_alloc), avutil},
        {reinterpret_cast<const void*>(av->sws_scale), swscale},
        {reinterpret_cast<const void*>(av->swr_convert), swresample},
    };
    // rfind(soname, 0) only looks for a match starting at position 0, so this is a prefix test:
    // "libavcodec.so.N" matches the file name "libavcodec.so.N.x.y".
    for (const auto& c : cases)
        EXPECT_EQ(fileHolding(c.function).rfind(c.soname, 0), 0u)
            << fileHolding(c.function) << " is not " << c.soname;
// The media list hands each entry over as (library, name), so this macro takes two arguments and
// ignores the first. Each expansion checks one member and streams its name, so a failure names the
// missing function.
#define TDL_EXPECT_LOADED(library, name) EXPECT_NE(av->name, nullptr) << #name;
    TDL_MEDIA_FUNCTIONS(TDL_EXPECT_LOADED)
#undef TDL_EXPECT_LOADED
}

// mixerLibraryFailure holds the load error, so the assert message shows why loading failed, and it
// must read "" after a successful load.
TEST(MixerLibrary, EveryFunctionComesFromTheMixerOfMajorVersionTwo) {
    const MixerLibrary* mix = mixerLibrary();
    ASSERT_NE(mix, nullptr) << mixerLibraryFailure();
    EXPECT_STREQ(mixerLibraryFailure(), "");
    EXPECT_EQ(fileHolding(reinterpret_cast<const void*>(mix->Mix_OpenAudioDevice))
                  .rfind("libSDL2_mixer-2.0.so.0", 0),
              0u);
#define TDL_EXPECT_LOADED(name) EXPECT_NE(mix->name, nullptr) << #name;
    TDL_MIXER_FUNCTIONS(TDL_EXPECT_LOADED)
#undef TDL_EXPECT_LOADED
}

} // namespace
} // namespace tdl
