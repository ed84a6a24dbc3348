// Fuzz target for the archive lookup over a carrier held in memory: the trailer, the
// directory and the matching entry's packed block come from the input, and every lookup
// must stay inside the carrier, unpack into a block of the size it names, and hand out a
// name that opens until the next lookup. The input also goes through the block codec.
#include "storage/compression.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"
#include "storage/packed_archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The whole input as a packed block.
    tdl::CompressedBuffer codec{};
    codec.mode = tdl::COMPRESSED_MODE_LZO;
    if (size <= INT32_MAX) {
        int32_t n = tdl::compressedBufferDecompress(codec, data, static_cast<int32_t>(size));
        if (n != codec.outputLength || n < 0) std::abort();
    }
    tdl::compressedBufferClear(codec);

    // First byte: length of the looked-up name (0..15), which follows; the rest is the carrier.
    if (size < 1) return 0;
    size_t nameLength = data[0] & 15;
    if (size < 1 + nameLength) return 0;
    std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
    name = name.c_str();
    const uint8_t* carrier = data + 1 + nameLength;
    size_t carrierSize = size - 1 - nameLength;

    char carrierName[tdl::MEMORY_FILE_NAME_CAPACITY];
    tdl::registerMemoryBlock(carrier, carrierSize);
    tdl::makeMemoryFileName(carrierName, sizeof carrierName, carrier, carrierSize);
    tdl::ArchiveSlot* slot = tdl::newArchiveSlot();
    tdl::mediaArchiveSlot = slot;
    tdl::resetArchiveSlots(carrierName, "");

    char destination[tdl::ARCHIVE_PATH_SIZE];
    // The base name of the requested name is what is matched, so "x/" + name finds the same.
    for (const std::string& requested : {name, "x/" + name}) {
        int32_t result = tdl::resolveThroughArchive(slot, requested.c_str(), destination, true);
        if (std::memchr(destination, 0, sizeof destination) == nullptr) std::abort();
        // Only an unpacked entry leaves a block in the slot (a file on disk or a memory-file
        // name given as the name comes back as it is).
        if (result != 1 || slot->lastMemBlock == nullptr) continue;
        uint64_t unpacked = 0;
        const uint8_t* block = tdl::findMemoryFile(destination, unpacked);
        if (block == nullptr || unpacked > tdl::COMPRESSED_MAX_UNPACKED_SIZE) std::abort();
        tdl::FileReader reader{};
        if (!tdl::fileReaderOpen(reader, destination)) std::abort();
        volatile uint8_t sum = 0;
        for (uint64_t i = 0; i < unpacked; ++i)
            sum = sum + block[i];
        tdl::fileReaderClose(reader);
    }
    tdl::deleteArchiveSlot(slot);
    tdl::mediaArchiveSlot = nullptr;
    tdl::releaseMemoryBlock(carrier);
    return 0;
}
