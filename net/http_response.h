// The reader of an HTTP response header as it arrives piece by piece: it finds where the
// header ends by counting line feeds, caps the header's size, and picks the body length out
// of a Content-Length field so that a transfer can end without waiting for the close.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tdl {

// Longest response header read, in bytes, the blank line that ends it included.
constexpr int64_t HTTP_HEADER_LIMIT = 1 << 20;
// Bytes of each header line kept for reading its field: enough for any sensible
// Content-Length line; a longer line is still counted, and its name still read.
constexpr int HTTP_HEADER_LINE_KEPT = 256;

// The reader's state, carried from one received piece to the next. Zero-initialised (the
// default) is the state before the first byte.
struct HttpHeaderReader {
    // The blank-line counter: a line feed adds one, a carriage return leaves it, any other
    // byte sets it to 0; the header ends after the line feed that makes it 2.
    int lineFeeds = 0;
    int64_t headerBytes = 0;               // bytes of the header read so far
    int64_t lines = 0;                     // lines ended so far; the first is the status line
    char line[HTTP_HEADER_LINE_KEPT] = {}; // the first bytes of the line being read
    int lineKept = 0;                      // bytes held in line
    bool lineCut = false;                  // the line being read is longer than line
    // Content-Length: the value of the fields seen, -1 before the first usable one.
    int64_t contentLength = -1;
    // A Content-Length that could not be used: unreadable, cut, or unlike an earlier one.
    bool contentLengthUnusable = false;
    // A Transfer-Encoding field was seen: the body's length is not Content-Length then.
    bool transferCoded = false;
};

enum class HttpHeaderStatus {
    MORE,     // every byte given belongs to the header, which goes on
    FINISHED, // the header ended inside the bytes given
    TOO_LONG, // the header grew past HTTP_HEADER_LIMIT bytes
};

// Reads the next n received bytes into the header. FINISHED sets *headerPart to the number
// of these bytes that belong to the header (the rest is the first piece of the body); MORE
// and TOO_LONG set it to n. A reader that has finished, or is over the limit, is not to be
// given more bytes.
HttpHeaderStatus readHttpHeader(HttpHeaderReader& reader, const uint8_t* bytes, size_t n,
                                size_t* headerPart);

// The body's length in bytes as the finished header declares it, or -1 when it declares
// none that can be relied on (no Content-Length, an unusable one, or a transfer coding).
int64_t httpDeclaredBodyLength(const HttpHeaderReader& reader);

} // namespace tdl
