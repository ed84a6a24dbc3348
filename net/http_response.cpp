// The HTTP response header reader: the line-feed counter that finds the header's end, the
// size cap, and the reading of the Content-Length and Transfer-Encoding fields.
#include "net/http_response.h"

#include <cstring>

namespace tdl {

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when the field name (the bytes before the line's first ':') is name, ignoring ASCII
// case; name is lower case.
bool fieldNameIs(const char* line, int length, const char* name) {
    const int nameLength = static_cast<int>(std::strlen(name));
    if (length <= nameLength || line[nameLength] != ':') return false;
    for (int i = 0; i < nameLength; ++i)
        if (lowerAscii(line[i]) != name[i]) return false;
    return true;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The decimal value of a Content-Length field (optional blanks, digits, optional blanks),
// or -1 when it is anything else or does not fit in 63 bits.
int64_t contentLengthValue(const char* value, int length) {
    int at = 0;
    while (at < length && isBlank(value[at]))
        ++at;
    const int digitsStart = at;
    int64_t result = 0;
    while (at < length && value[at] >= '0' && value[at] <= '9') {
        const int digit = value[at] - '0';
        if (result > (INT64_MAX - digit) / 10) return -1;
        result = result * 10 + digit;
        ++at;
    }
    if (at == digitsStart) return -1;
    while (at < length && isBlank(value[at]))
        ++at;
    return at == length ? result : -1;
}

// A header line has ended (its carriage returns before the line feed dropped): reads the
// fields the transfer needs. The status line is not a field.
void readFieldLine(HttpHeaderReader& reader) {
    int length = reader.lineKept;
    while (length > 0 && reader.line[length - 1] == '\r')
        --length;
    if (reader.lines == 0) return;
    if (fieldNameIs(reader.line, length, "transfer-encoding")) {
        reader.transferCoded = true;
        return;
    }
    constexpr char CONTENT_LENGTH[] = "content-length";
    if (!fieldNameIs(reader.line, length, CONTENT_LENGTH)) return;
    constexpr int valueStart = sizeof CONTENT_LENGTH; // just past the ':'
    const int64_t value =
        reader.lineCut ? -1 : contentLengthValue(reader.line + valueStart, length - valueStart);
    if (value < 0 || (reader.contentLength >= 0 && reader.contentLength != value))
        reader.contentLengthUnusable = true;
    else
        reader.contentLength = value;
}

} // namespace

HttpHeaderStatus readHttpHeader(HttpHeaderReader& reader, const uint8_t* bytes, size_t n,
                                size_t* headerPart) {
    *headerPart = n;
    for (size_t i = 0; i < n; ++i) {
        if (++reader.headerBytes > HTTP_HEADER_LIMIT) return HttpHeaderStatus::TOO_LONG;
        const char c = static_cast<char>(bytes[i]);
        if (c == '\n') {
            readFieldLine(reader);
            ++reader.lines;
            reader.lineKept = 0;
            reader.lineCut = false;
            if (++reader.lineFeeds == 2) {
                *headerPart = i + 1;
                return HttpHeaderStatus::FINISHED;
            }
            continue;
        }
        if (c != '\r') reader.lineFeeds = 0;
        if (reader.lineKept < HTTP_HEADER_LINE_KEPT)
            reader.line[reader.lineKept++] = c;
        else
            reader.lineCut = true;
    }
    return HttpHeaderStatus::MORE;
}

int64_t httpDeclaredBodyLength(const HttpHeaderReader& reader) {
    if (reader.transferCoded || reader.contentLengthUnusable) return -1;
    return reader.contentLength;
}

} // namespace tdl
