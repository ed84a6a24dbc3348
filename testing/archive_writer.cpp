// Test support: packed archives built as a packing tool would (see archive_writer.h).
#include "testing/archive_writer.h"

#include <lzo/lzo1x.h>

#include <stdexcept>

namespace tdl::testing {

// Byte i holds bits 8i to 8i+7 of the value taken as unsigned. For example, 0x01020304 gives the
// bytes 04 03 02 01, and -1 gives four 0xFF bytes.
std::string littleEndian32(int32_t value) {
    auto v = static_cast<uint32_t>(value);
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(v >> (8 * i));
    return bytes;
}

std::string packLzoBlock(const std::string& data) {
    if (lzo_init() != LZO_E_OK) throw std::runtime_error("lzo_init");
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    // The buffer leaves room above the input size for data that does not compress. It is then cut
    // to the length the compressor reports.
    std::string stream(data.size() + data.size() / 16 + 64 + 3, '\0');
    lzo_uint length = 0;
    lzo1x_1_compress(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                     reinterpret_cast<unsigned char*>(stream.data()), &length, work.data());
    stream.resize(length);
    return littleEndian32(static_cast<int32_t>(data.size())) + stream;
}

std::string directoryRecord(const std::string& name, int32_t offset, int32_t packedSize) {
    return std::string(1, static_cast<char>(name.size())) + name + littleEndian32(offset) +
           littleEndian32(packedSize);
}

std::string archiveTrailer(int32_t directoryOffset) {
    return "hmP" + littleEndian32(directoryOffset);
}

std::string buildArchive(const std::string& carrier, const std::vector<TestArchiveEntry>& entries,
                         bool fromEnd) {
    std::string data = carrier;
    std::vector<int64_t> starts;
    for (const TestArchiveEntry& e : entries) {
        starts.push_back(static_cast<int64_t>(data.size()));
        data += e.packed;
    }
    const int64_t directoryStart = static_cast<int64_t>(data.size());
    // The size starts at 1 for the zero name-length byte that ends the directory. Each record adds
    // its length byte, its name and two 32-bit numbers.
    int64_t directorySize = 1;
    for (const TestArchiveEntry& e : entries)
        directorySize += 1 + e.name.size() + 8;
    // The 7 is the trailer: "hmP" plus a 32-bit offset. With fromEnd, offsets are counted back
    // from this total, so an entry at byte 10 of a 100-byte archive is stored as -90.
    const int64_t total = directoryStart + directorySize + 7;
    const int64_t base = fromEnd ? total : 0;
    for (size_t i = 0; i < entries.size(); ++i)
        data += directoryRecord(entries[i].name, static_cast<int32_t>(starts[i] - base),
                                static_cast<int32_t>(entries[i].packed.size()));
    data += '\0';
    data += archiveTrailer(static_cast<int32_t>(directoryStart - base));
    return data;
}

} // namespace tdl::testing
