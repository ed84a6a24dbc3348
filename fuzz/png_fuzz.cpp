// Fuzz target for the PNG reader: the input is read through a memory-file name.
#include "graphics/png_codec.h"
#include "runtime/memory_files.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char name[tdl::MEMORY_FILE_NAME_CAPACITY];
    tdl::registerMemoryBlock(data, size);
    if (tdl::makeMemoryFileName(name, sizeof name, data, size)) {
        tdl::ImageBuffer image;
        tdl::loadPngImage(image, name, 0x8000FF);
    }
    tdl::releaseMemoryBlock(data);
    return 0;
}
