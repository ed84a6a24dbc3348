// HTTP GET for the game: fetches one resource over the socket layer with one fixed HTTP/1.1
// request and stores the response body in a file or returns it as a text. The status line
// is not looked at (a 404 page is a body like any other), nor are redirections, chunked or
// compressed bodies: the body is stored as it arrives. The call runs on the calling thread
// and blocks until the transfer ends.
#pragma once

#include "runtime/string_value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tdl {

// The receive buffer's size in bytes; one receive takes at most one byte less.
constexpr int HTTP_BUFFER_SIZE = 16384;
// Longest wait for the server, in milliseconds, and the wait for time-outs of 0 or less.
constexpr int HTTP_WAIT_LIMIT_MS = 30000;
// Longest wait for readability between two receives, in milliseconds.
constexpr int HTTP_READ_SLICE_MS = 5;
// Last errors of the failures the transfer finds itself: no byte arrived within the call's
// time-out; the connection ended before the header did (or before any byte), or before the
// body its header declared; the header grew past its limit (HTTP_HEADER_LIMIT).
constexpr int HTTP_ERROR_TIMED_OUT = 10060;
constexpr int HTTP_ERROR_BODY_CUT_SHORT = 10054;
constexpr int HTTP_ERROR_HEADER_TOO_LONG = 10040;

// The port a request goes to: the low 16 bits of port, or 80 when those are 0.
uint16_t httpPort(int32_t port);

// The request sent for host and path: "GET <path> HTTP/1.1", then the Host, Accept,
// Connection: Close and User-Agent: Tindrel fields and the blank line, each line ended by
// CR LF.
std::string httpRequestText(std::string_view host, std::string_view path);

// Fetches path from host:port (httpPort) and stores the body: in the file fileName when it
// is not null (created anew, what was there removed first; "mem://" names are refused), and
// in buffer when it is not null, at most bufferSize - 1 bytes followed by a zero byte, up to
// the body's first zero byte. 1 on success, 0 on failure, the cause then in the socket
// layer's last error. timeoutMs bounds the connect and every wait for the server's next
// bytes (0 or less, or above 30000: 30000 ms).
//
// The transfer ends with success when the server closes the connection, when a declared
// Content-Length has arrived (the body is cut there), or when buffer is given without a
// file and its text can take no more. It fails, with nothing sent, for a host or path
// holding a carriage return, line feed or zero byte; and when the connection cannot be
// made, the request cannot be sent, the server is silent for the time-out, the header
// exceeds 1 MiB, the connection ends before the header's blank line (a reply cut short, or
// none at all) or before a declared Content-Length arrived, or the file
// does not take every byte. The start-up reference the call takes on the socket layer is
// dropped on every path, with the last error kept as it was.
int32_t httpGet(std::string_view host, std::string_view path, int32_t port, const char* fileName,
                char* buffer, int64_t bufferSize, int32_t timeoutMs);

// httpGet with the file and no buffer: 1 or 0.
int32_t httpGetToFile(const StringValue& host, const StringValue& path, int32_t port,
                      const StringValue& fileName, int32_t timeoutMs);

// The body as a text of at most n characters, up to its first zero byte: whatever arrived,
// possibly empty; success and failure are not told apart. n < 0 gives "" with no request.
// The text grows with the body, so a large n reserves nothing up front.
StringValue httpGetToString(const StringValue& host, const StringValue& path, int32_t port,
                            int32_t n, int32_t timeoutMs);

} // namespace tdl
