// Fuzz target for the HTTP response header reader: the first byte chooses the size of the
// receives (1 to 256 bytes), the rest is the response. Read in those pieces it must end
// where and as a read in one piece does, with the header's last byte a line feed, never
// taking more bytes than it was given.
#include "net/http_response.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Outcome {
    tdl::HttpHeaderStatus status = tdl::HttpHeaderStatus::MORE;
    size_t headerLength = 0;
    int64_t bodyLength = -1;
};

Outcome readInPieces(const uint8_t* data, size_t size, size_t piece) {
    tdl::HttpHeaderReader reader;
    Outcome outcome;
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        size_t headerPart = 0;
        outcome.status = tdl::readHttpHeader(reader, data + at, n, &headerPart);
        if (headerPart > n) std::abort();
        if (outcome.status == tdl::HttpHeaderStatus::FINISHED) {
            outcome.headerLength = at + headerPart;
            outcome.bodyLength = tdl::httpDeclaredBodyLength(reader);
            if (outcome.headerLength == 0 || data[outcome.headerLength - 1] != '\n') std::abort();
            if (outcome.bodyLength < -1) std::abort();
            return outcome;
        }
        if (headerPart != n) std::abort();
        if (outcome.status == tdl::HttpHeaderStatus::TOO_LONG) return outcome;
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = static_cast<size_t>(data[0]) + 1;
    const Outcome whole = readInPieces(data + 1, size - 1, size);
    const Outcome cut = readInPieces(data + 1, size - 1, piece);
    if (whole.status != cut.status || whole.headerLength != cut.headerLength ||
        whole.bodyLength != cut.bodyLength)
        std::abort();
    return 0;
}
