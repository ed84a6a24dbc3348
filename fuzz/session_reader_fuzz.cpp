// Fuzz target for the session reader: a stream fed in pieces of sizes taken from the input
// gives the same messages as the stream fed whole, every message has at most 1024 payload
// bytes with a zero byte after them, and the reader stops at the first oversized header.
#include "net/session_wire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Feeds the stream in pieces (sizes cycling through pieces, each at least 1): the messages
// read, and whether the reader found the stream malformed.
std::vector<std::string> readStream(const uint8_t* data, size_t size,
                                    const std::vector<int>& pieces, bool& malformed) {
    tdl::SessionReader reader;
    std::vector<std::string> messages;
    malformed = false;
    size_t at = 0;
    for (size_t k = 0; at < size && !malformed; ++k) {
        size_t piece = static_cast<size_t>(pieces[k % pieces.size()]);
        if (piece > size - at) piece = size - at;
        while (piece > 0 && !malformed) {
            const int wants = tdl::sessionReaderWants(reader);
            if (wants < 1 || reader.filled + wants > tdl::SESSION_MESSAGE_BUFFER_SIZE - 1) abort();
            const int take = static_cast<int>(piece < static_cast<size_t>(wants) ? piece : wants);
            std::memcpy(reader.buffer + reader.filled, data + at, take);
            at += take;
            piece -= take;
            const tdl::SessionRead state = tdl::sessionReaderTook(reader, take);
            if (state == tdl::SessionRead::Malformed) malformed = true;
            if (state == tdl::SessionRead::Message) {
                const tdl::SessionMessageHeader h = tdl::readSessionHeader(reader.buffer);
                if (h.payloadLength > tdl::SESSION_MAX_PAYLOAD) abort();
                if (reader.buffer[tdl::SESSION_HEADER_SIZE + h.payloadLength] != 0) abort();
                messages.emplace_back(reinterpret_cast<const char*>(reader.buffer),
                                      tdl::SESSION_HEADER_SIZE + h.payloadLength);
            }
        }
    }
    return messages;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the piece sizes: 1 to 16 sizes, from the next bytes.
    const size_t count = 1 + (data[0] & 15);
    if (size < 1 + count) return 0;
    std::vector<int> pieces;
    for (size_t i = 0; i < count; ++i)
        pieces.push_back(1 + data[1 + i] * 5);
    const uint8_t* stream = data + 1 + count;
    const size_t length = size - 1 - count;
    bool wholeMalformed = false, piecesMalformed = false;
    const auto whole = readStream(stream, length, {1 << 30}, wholeMalformed);
    const auto cut = readStream(stream, length, pieces, piecesMalformed);
    if (whole != cut || wholeMalformed != piecesMalformed) abort();
    return 0;
}
