// Fuzz target for the file reader over a memory block: line reads with buffer sizes from 2
// to 1024 and mixed byte reads must stay inside the block and the buffer, end every line
// with a terminator and always make progress; memory-file names parse without overreading.
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input as a name: parsing reads only up to its terminator.
    std::string text(reinterpret_cast<const char*>(data), size);
    uintptr_t address = 0;
    uint64_t stated = 0;
    tdl::parseMemoryFileName(text.c_str(), address, stated);

    if (size < 2) return 0;
    int32_t count = 2 + (data[0] | (data[1] & 3) << 8) % (tdl::FILE_READER_LINE_SIZE - 1);
    const uint8_t* block = data + 2;
    size_t blockSize = size - 2;
    char name[tdl::MEMORY_FILE_NAME_CAPACITY];
    tdl::registerMemoryBlock(block, blockSize);
    tdl::FileReader reader{};
    if (tdl::makeMemoryFileName(name, sizeof name, block, blockSize) &&
        tdl::fileReaderOpen(reader, name)) {
        std::vector<char> line(static_cast<size_t>(count));
        for (int step = 0;; ++step) {
            int64_t before = reader.position;
            if (step % 7 == 3) {
                char bytes[5];
                int64_t copied = 0;
                if (!tdl::fileReaderRead(reader, bytes, sizeof bytes, &copied)) break;
                if (copied <= 0) std::abort();
            } else {
                if (!tdl::fileReaderReadLine(reader, line.data(), count)) break;
                if (std::memchr(line.data(), 0, line.size()) == nullptr) std::abort();
            }
            if (reader.position <= before) std::abort();
        }
        tdl::fileReaderClose(reader);
    }
    tdl::releaseMemoryBlock(block);
    return 0;
}
