// Fuzz target for the JPEG reader, which reads real files only: each input is written to
// one file in the working folder and loaded from there.
#include "graphics/jpeg_codec.h"
#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Each failure appends to the diagnostic log: keep it in the working folder, a scratch
    // folder of fuzz/run-all.
    setenv("TMPDIR", ".", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const path = "fuzz_input.jpg";
    tdl::PlatformFile file = tdl::createFileReplacing(path);
    if (!file) return 0;
    const bool written = tdl::writeToFile(file, data, static_cast<int64_t>(size));
    tdl::closeFile(file);
    if (written) {
        tdl::ImageBuffer image;
        tdl::loadJpegImage(image, path);
    }
    return 0;
}
