// Tests of the response header reader: where the header ends and which body length it
// declares, for every way the bytes can be cut into receives, and the header's size cap.
#include "net/http_response.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tdl {
namespace {

using namespace std::string_literals;

struct Outcome {
    bool finished = false;
    size_t headerLength = 0; // bytes of the header, when finished
    int64_t bodyLength = -1; // httpDeclaredBodyLength, when finished
    bool operator==(const Outcome&) const = default;
};

// Reads the response in receives of the given lengths, which add up to its size.
Outcome readInPieces(const std::string& response, const std::vector<size_t>& pieces) {
    HttpHeaderReader reader;
    size_t at = 0;
    for (const size_t n : pieces) {
        size_t headerPart = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(response.data() + at);
        const HttpHeaderStatus status = readHttpHeader(reader, bytes, n, &headerPart);
        EXPECT_NE(status, HttpHeaderStatus::TOO_LONG);
        if (status == HttpHeaderStatus::FINISHED)
            return {true, at + headerPart, httpDeclaredBodyLength(reader)};
        EXPECT_EQ(headerPart, n);
        at += n;
    }
    return {};
}

struct HeaderCase {
    const char* name;
    std::string response;
    Outcome expected;
};

const std::vector<HeaderCase> CASES = {
    // The header ends at the line feed that follows another, carriage returns aside.
    {"bare line feeds", "HTTP/1.1 200 OK\nA: b\n\nabc", {true, 22, -1}},
    {"CR LF pairs", "HTTP/1.1 200 OK\r\nA: b\r\n\r\nabc", {true, 25, -1}},
    {"extra carriage returns", "HTTP/1.1 200 OK\r\r\n\r\r\nabc", {true, 21, -1}},
    {"a blank inside the blank line", "HTTP/1.1 200 OK\n \nA: b\n\nabc", {true, 24, -1}},
    {"two line feeds at the start", "\n\nabc", {true, 2, -1}},
    {"no end yet", "HTTP/1.1 200 OK\r\nA: b\r\n", {false, 0, -1}},
    {"zero bytes are header bytes", "HTTP/1.1 200 OK\r\nA: \0\r\n\r\n\0"s, {true, 25, -1}},
    // Content-Length: the name in any case, blanks around the digits, repeats that agree.
    {"Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", {true, 39, 12}},
    {"name in any case, no blanks", "HTTP/1.1 200 OK\r\ncOnTeNt-LeNgTh:7\r\n\r\n", {true, 37, 7}},
    {"blanks and tabs around", "HTTP/1.1 200 OK\nContent-Length: \t 5 \t\n\n", {true, 39, 5}},
    {"zero", "HTTP/1.1 200 OK\nContent-Length: 0\n\n", {true, 35, 0}},
    {"repeated alike", "H\nContent-Length: 4\nContent-Length: 4\n\n", {true, 39, 4}},
    {"largest value", "H\nContent-Length: 9223372036854775807\n\n", {true, 39, INT64_MAX}},
    // Lengths that cannot be relied on: the transfer reads to the close instead.
    {"repeated unlike", "H\nContent-Length: 4\nContent-Length: 5\n\n", {true, 39, -1}},
    {"not a number", "H\nContent-Length: 1x\n\n", {true, 22, -1}},
    {"negative", "H\nContent-Length: -1\n\n", {true, 22, -1}},
    {"a list", "H\nContent-Length: 3, 3\n\n", {true, 24, -1}},
    {"empty", "H\nContent-Length:\n\n", {true, 19, -1}},
    {"too large", "H\nContent-Length: 9223372036854775808\n\n", {true, 39, -1}},
    {"blank before the colon", "H\nContent-Length : 3\n\n", {true, 22, -1}},
    {"cut by its length", "H\nContent-Length:" + std::string(300, ' ') + "3\n\n", {true, 320, -1}},
    {"transfer coding", "H\nContent-Length: 3\nTransfer-Encoding: chunked\n\n", {true, 48, -1}},
    {"on the status line", "Content-Length: 3\nA: b\n\n", {true, 24, -1}},
    {"other field ending alike", "H\nX-Content-Length: 3\n\n", {true, 23, -1}},
};

TEST(HttpHeaderReaderTest, EndAndLengthAreTheSameHoweverTheBytesArrive) {
    for (const HeaderCase& row : CASES) {
        SCOPED_TRACE(row.name);
        const size_t size = row.response.size();
        EXPECT_EQ(readInPieces(row.response, {size}), row.expected);
        // Every cut into two receives, and one byte per receive.
        for (size_t cut = 0; cut <= size; ++cut)
            EXPECT_EQ(readInPieces(row.response, {cut, size - cut}), row.expected)
                << "cut at " << cut;
        EXPECT_EQ(readInPieces(row.response, std::vector<size_t>(row.response.size(), 1)),
                  row.expected);
    }
}

TEST(HttpHeaderReaderTest, HeaderIsCappedAtItsLimit) {
    // A header that ends exactly at the limit is read; one byte more is too long.
    for (const int64_t total : {HTTP_HEADER_LIMIT, HTTP_HEADER_LIMIT + 1}) {
        SCOPED_TRACE(total);
        const std::string prefix = "HTTP/1.1 200 OK\r\nX: ";
        std::string header =
            prefix + std::string(static_cast<size_t>(total) - prefix.size() - 4, 'a') + "\r\n\r\n";
        ASSERT_EQ(static_cast<int64_t>(header.size()), total);
        HttpHeaderReader reader;
        size_t headerPart = 0;
        HttpHeaderStatus status = HttpHeaderStatus::MORE;
        // In receives of 16383 bytes, as the transfer reads them.
        for (size_t at = 0; at < header.size() && status == HttpHeaderStatus::MORE; at += 16383) {
            const size_t n = std::min<size_t>(16383, header.size() - at);
            status = readHttpHeader(reader, reinterpret_cast<const uint8_t*>(header.data() + at), n,
                                    &headerPart);
        }
        EXPECT_EQ(status, total <= HTTP_HEADER_LIMIT ? HttpHeaderStatus::FINISHED
                                                     : HttpHeaderStatus::TOO_LONG);
    }
}

} // namespace
} // namespace tdl
