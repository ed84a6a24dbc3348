// HTTP GET over the socket layer: the request, the receive loop with its idle time-out, and
// the two destinations of the body (a file, a text that stops at its first zero byte).
#include "net/http_get.h"

#include "net/http_response.h"
#include "net/socket_layer.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "runtime/memory_files.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tdl {

namespace {

// Where the body's text goes: a caller's fixed buffer, or a text that grows with the body
// (doubling, so a long body is copied a bounded number of times) up to its limit.
class BodyText {
  public:
    BodyText(char* buffer, int64_t size) : data(buffer), limit(size - 1) { data[0] = '\0'; }
    BodyText(StringValue& text, int32_t n) : growable(&text), limit(n) {
        text = "";
        data = text.buf;
    }

    // Appends what room remains of the piece, up to its first zero byte; after a zero byte
    // nothing more is taken.
    void take(const uint8_t* piece, size_t n) {
        if (complete()) return;
        size_t count =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), limit - length));
        if (const void* zero = std::memchr(piece, 0, count)) {
            count = static_cast<size_t>(static_cast<const uint8_t*>(zero) - piece);
            stopped = true;
        }
        if (count == 0) return;
        if (growable != nullptr) makeRoom(length + static_cast<int64_t>(count));
        std::memcpy(data + length, piece, count);
        length += static_cast<int64_t>(count);
        data[length] = '\0';
        if (growable != nullptr) growable->length = static_cast<int32_t>(length);
    }

    // True when the text can take nothing more: it is full, or the body held a zero byte.
    bool complete() const { return stopped || length >= limit; }

  private:
    void makeRoom(int64_t needed) {
        if (needed < static_cast<int64_t>(growable->capacity)) return;
        const int64_t doubled = 2 * static_cast<int64_t>(growable->capacity);
        stringReserve(*growable, static_cast<uint32_t>(std::max(needed, std::min(doubled, limit))),
                      true);
        data = growable->buf;
    }

    char* data = nullptr;
    StringValue* growable = nullptr;
    int64_t limit;      // characters the text may hold
    int64_t length = 0; // characters held
    bool stopped = false;
};

// A host or path that would change the request's lines or cut it short.
bool unfitForRequest(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The call's hold on the socket layer: its start-up reference and its connection. Both are
// given back on every path, closing first, and the last error stays that of the transfer
// rather than the clean-up's.
struct SocketLayerUse {
    int slot = -1;
    ~SocketLayerUse() {
        const int kept = getNetLastError();
        if (slot >= 0) netCloseSocket(slot);
        netShutdown();
        setNetLastError(kept);
    }
};

struct OpenFile {
    PlatformFile file;
    ~OpenFile() { closeFile(file); }
};

// The receive loop over a connected slot once the request is sent: 1 or 0.
int32_t receiveResponse(int slot, PlatformFile file, BodyText* text, int waitMs) {
    std::vector<uint8_t> buffer(HTTP_BUFFER_SIZE);
    HttpHeaderReader header;
    bool inBody = false;
    int64_t bodyLength = -1; // declared by the header, -1 when not
    int64_t bodyReceived = 0;
    double lastArrival = monotonicMilliseconds();
    for (;;) {
        const int got = netReceive(slot, buffer.data(), HTTP_BUFFER_SIZE - 1, 0);
        if (got == -2) {
            if (monotonicMilliseconds() - lastArrival >= waitMs) {
                setNetLastError(HTTP_ERROR_TIMED_OUT);
                return 0;
            }
            if (netWaitReadable(slot, HTTP_READ_SLICE_MS) == -1) return 0;
            continue;
        }
        if (got == 0) {
            // A reply whose header never ended (or that never began) is cut short too.
            if (!inBody || (bodyLength >= 0 && bodyReceived < bodyLength)) {
                setNetLastError(HTTP_ERROR_BODY_CUT_SHORT);
                return 0;
            }
            return 1;
        }
        if (got < 0) return 0;
        lastArrival = monotonicMilliseconds();

        const uint8_t* piece = buffer.data();
        size_t pieceLength = static_cast<size_t>(got);
        if (!inBody) {
            size_t headerPart = 0;
            const HttpHeaderStatus status = readHttpHeader(header, piece, pieceLength, &headerPart);
            if (status == HttpHeaderStatus::TOO_LONG) {
                setNetLastError(HTTP_ERROR_HEADER_TOO_LONG);
                return 0;
            }
            if (status == HttpHeaderStatus::MORE) continue;
            inBody = true;
            bodyLength = httpDeclaredBodyLength(header);
            piece += headerPart;
            pieceLength -= headerPart;
        }
        // Bytes past a declared length belong to no body of ours.
        if (bodyLength >= 0)
            pieceLength = static_cast<size_t>(
                std::min<int64_t>(static_cast<int64_t>(pieceLength), bodyLength - bodyReceived));
        bodyReceived += static_cast<int64_t>(pieceLength);
        if (file && pieceLength > 0 && !writeToFile(file, piece, static_cast<int64_t>(pieceLength)))
            return 0;
        if (text != nullptr) text->take(piece, pieceLength);
        if (bodyLength >= 0 && bodyReceived >= bodyLength) return 1;
        if (text != nullptr && !file && text->complete()) return 1;
    }
}

int32_t runGet(std::string_view host, std::string_view path, int32_t port, const char* fileName,
               BodyText* text, int32_t timeoutMs) {
    if (unfitForRequest(host) || unfitForRequest(path)) {
        setNetLastError(SOCKET_ERROR_INVALID);
        return 0;
    }
    OpenFile target;
    if (fileName != nullptr) {
        if (isMemoryFileName(fileName)) return 0;
        target.file = createFileReplacing(fileName);
        if (!target.file) return 0;
    }
    if (!netStartup()) return 0;
    SocketLayerUse use;
    const std::string hostName(host);
    const NetAddress address = netResolveHost(hostName.c_str(), httpPort(port));
    if (address.address == 0) return 0;
    const int waitMs = connectWaitMilliseconds(timeoutMs);
    use.slot = netConnectTcp(address, waitMs);
    if (use.slot < 0) return 0;
    const std::string request = httpRequestText(host, path);
    if (request.size() > static_cast<size_t>(INT32_MAX)) {
        setNetLastError(SOCKET_ERROR_INVALID);
        return 0;
    }
    const int length = static_cast<int>(request.size());
    if (netSend(use.slot, request.data(), length, nullptr) != length) return 0;
    return receiveResponse(use.slot, target.file, text, waitMs);
}

} // namespace

uint16_t httpPort(int32_t port) {
    const auto low = static_cast<uint16_t>(static_cast<uint32_t>(port));
    return low == 0 ? 80 : low;
}

std::string httpRequestText(std::string_view host, std::string_view path) {
    std::string request;
    request.reserve(host.size() + path.size() + 100);
    request.append("GET ").append(path).append(" HTTP/1.1\r\nHost: ").append(host);
    request.append("\r\nAccept: */*\r\nConnection: Close\r\nUser-Agent: Tindrel\r\n\r\n");
    return request;
}

int32_t httpGet(std::string_view host, std::string_view path, int32_t port, const char* fileName,
                char* buffer, int64_t bufferSize, int32_t timeoutMs) {
    if (buffer == nullptr || bufferSize <= 0)
        return runGet(host, path, port, fileName, nullptr, timeoutMs);
    BodyText text(buffer, bufferSize);
    return runGet(host, path, port, fileName, &text, timeoutMs);
}

int32_t httpGetToFile(const StringValue& host, const StringValue& path, int32_t port,
                      const StringValue& fileName, int32_t timeoutMs) {
    return runGet(std::string_view(host.buf, static_cast<size_t>(host.length)),
                  std::string_view(path.buf, static_cast<size_t>(path.length)), port, fileName.buf,
                  nullptr, timeoutMs);
}

StringValue httpGetToString(const StringValue& host, const StringValue& path, int32_t port,
                            int32_t n, int32_t timeoutMs) {
    StringValue result;
    if (n < 0) return result;
    BodyText text(result, n);
    runGet(std::string_view(host.buf, static_cast<size_t>(host.length)),
           std::string_view(path.buf, static_cast<size_t>(path.length)), port, nullptr, &text,
           timeoutMs);
    return result;
}

} // namespace tdl
