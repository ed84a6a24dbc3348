// Test support (header only, for the test binaries of every folder): builds packed
// archives the way a packing tool would (the engine only reads them), as byte strings to
// append to a carrier, plus the pieces to forge damaged ones.
#pragma once

#include <lzo/lzo1x.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tdl::testing {

struct TestArchiveEntry {
    std::string name;
    std::string packed; // stored as it is (packLzoBlock for a sound entry)
};

// The bytes of a little-endian 32-bit integer.
inline std::string littleEndian32(int32_t value) {
    auto v = static_cast<uint32_t>(value);
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(v >> (8 * i));
    return bytes;
}

// A packed block: the unpacked size as 32-bit little-endian, then the LZO1X-1 stream of
// data (made with the LZO library directly, not with the engine's codec).
inline std::string packLzoBlock(const std::string& data) {
    if (lzo_init() != LZO_E_OK) throw std::runtime_error("lzo_init");
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    std::string stream(data.size() + data.size() / 16 + 64 + 3, '\0');
    lzo_uint length = 0;
    lzo1x_1_compress(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                     reinterpret_cast<unsigned char*>(stream.data()), &length, work.data());
    stream.resize(length);
    return littleEndian32(static_cast<int32_t>(data.size())) + stream;
}

// One directory record: name length, name, entry offset, packed size.
inline std::string directoryRecord(const std::string& name, int32_t offset, int32_t packedSize) {
    return std::string(1, static_cast<char>(name.size())) + name + littleEndian32(offset) +
           littleEndian32(packedSize);
}

// The carrier's last seven bytes: "hmP" and the directory offset.
inline std::string archiveTrailer(int32_t directoryOffset) {
    return "hmP" + littleEndian32(directoryOffset);
}

// carrier + every entry's packed bytes + the directory (ended by a 0 name length) + the
// trailer. fromEnd: the directory offset and entry offsets are counted back from the end
// (negative); otherwise they are absolute.
inline std::string buildArchive(const std::string& carrier,
                                const std::vector<TestArchiveEntry>& entries,
                                bool fromEnd = false) {
    std::string data = carrier;
    std::vector<int64_t> starts;
    for (const TestArchiveEntry& e : entries) {
        starts.push_back(static_cast<int64_t>(data.size()));
        data += e.packed;
    }
    const int64_t directoryStart = static_cast<int64_t>(data.size());
    int64_t directorySize = 1;
    for (const TestArchiveEntry& e : entries)
        directorySize += 1 + e.name.size() + 8;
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
