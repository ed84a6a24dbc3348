// Test support: builds packed archives the way a packing tool would (the engine only reads
// them), as byte strings to append to a carrier, plus the pieces to forge damaged ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tdl::testing {

struct TestArchiveEntry {
    std::string name;
    std::string packed; // stored as it is (packLzoBlock for a sound entry)
};

// The bytes of a little-endian 32-bit integer.
std::string littleEndian32(int32_t value);

// A packed block: the unpacked size as 32-bit little-endian, then the LZO1X-1 stream of
// data (made with the LZO library directly, not with the engine's codec).
std::string packLzoBlock(const std::string& data);

// One directory record: name length, name, entry offset, packed size.
std::string directoryRecord(const std::string& name, int32_t offset, int32_t packedSize);

// The carrier's last seven bytes: "hmP" and the directory offset.
std::string archiveTrailer(int32_t directoryOffset);

// carrier + every entry's packed bytes + the directory (ended by a 0 name length) + the
// trailer. fromEnd: the directory offset and entry offsets are counted back from the end
// (negative); otherwise they are absolute.
std::string buildArchive(const std::string& carrier, const std::vector<TestArchiveEntry>& entries,
                         bool fromEnd = false);

} // namespace tdl::testing
