// Sockets service over POSIX sockets and getaddrinfo. System error numbers become the
// Winsock-style codes of the table below; each call leaves its outcome in a per-thread
// last error, as the engine reads it right after the call.
#include "platform/sockets.h"

#include "platform/clock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tdl {

namespace {

// Per-thread, so one thread's calls cannot overwrite the outcome another thread is about to read.
// Every call writes it, and success clears it.
thread_local int lastSocketError = 0;

// One row maps a system errno value to the engine's code. Several errno values may share a code,
// e.g. EACCES and EPERM both give 10013.
struct ErrorCode {
    int systemError;
    int code;
};

// System error numbers and their codes; the first entry for a code gives its message.
constexpr ErrorCode ERROR_CODES[] = {
    {ENOMEM, 8},          {EINTR, 10004},           {EACCES, 10013},     {EPERM, 10013},
    {EFAULT, 10014},      {EINVAL, 10022},          {EMFILE, 10024},     {ENFILE, 10024},
    {EAGAIN, 10035},      {EINPROGRESS, 10036},     {EALREADY, 10037},   {EBADF, 10038},
    {ENOTSOCK, 10038},    {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},   {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042}, {EPROTONOSUPPORT, 10043}, {EOPNOTSUPP, 10045}, {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},  {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},   {ENETUNREACH, 10051},
    {ENETRESET, 10052},   {ECONNABORTED, 10053},    {ECONNRESET, 10054}, {EPIPE, 10054},
    {ENOBUFS, 10055},     {EISCONN, 10056},         {ENOTCONN, 10057},   {ESHUTDOWN, 10058},
    {ETIMEDOUT, 10060},   {ECONNREFUSED, 10061},    {EHOSTDOWN, 10064},  {EHOSTUNREACH, 10065},
};

struct ResolverCode {
    int resolverError;
    int code;
};

// getaddrinfo failures mapped onto 11001 to 11004. EAI_NODATA and EAI_ADDRFAMILY share 11004, and
// socketErrorMessage uses the first row's message for it.
constexpr ResolverCode RESOLVER_CODES[] = {
    {EAI_NONAME, 11001}, {EAI_AGAIN, 11002},      {EAI_FAIL, 11003},
    {EAI_NODATA, 11004}, {EAI_ADDRFAMILY, 11004},
};

// A linear scan returns the first matching row's code. An errno with no row, such as ENOENT,
// becomes SOCKET_ERROR_SYSTEM.
int codeOfSystemError(int systemError) {
    for (const ErrorCode& entry : ERROR_CODES)
        if (entry.systemError == systemError) return entry.code;
    return SOCKET_ERROR_SYSTEM;
}

// Records the outcome of a call that returns a negative value on failure and passes the
// value through.
template <typename T> T record(T result) {
    // errno is read here, straight after the wrapped call returns, before any other call can
    // change it.
    lastSocketError = result < 0 ? codeOfSystemError(errno) : SOCKET_ERROR_NONE;
    return result;
}

void recordResolverError(int resolverError) {
    // EAI_SYSTEM means the real cause is in errno, so the system table maps it.
    if (resolverError == EAI_SYSTEM) {
        lastSocketError = codeOfSystemError(errno);
        return;
    }
    // Starts from 11003 and lets a matching row replace it. EAI_NONAME gives 11001, while an
    // unlisted failure such as EAI_MEMORY stays 11003.
    lastSocketError = 11003; // no recovery: any other resolver failure
    for (const ResolverCode& entry : RESOLVER_CODES)
        if (entry.resolverError == resolverError) lastSocketError = entry.code;
}

// The family field is not read: AF_INET is always used. Port and address are copied without
// conversion because both are already in network byte order, and the memset leaves sin_zero at
// zero.
sockaddr_in toSystem(const SocketAddressV4& address) {
    sockaddr_in result;
    std::memset(&result, 0, sizeof result);
    result.sin_family = AF_INET;
    result.sin_port = address.port;
    result.sin_addr.s_addr = address.address;
    return result;
}

// The family is always set to SOCKET_FAMILY_IPV4. sin_zero is not copied, so the zero bytes keep
// their default of zero.
SocketAddressV4 fromSystem(const sockaddr_in& address) {
    SocketAddressV4 result;
    result.family = SOCKET_FAMILY_IPV4;
    result.port = address.sin_port;
    result.address = address.sin_addr.s_addr;
    return result;
}

// value is passed as an int, the size setsockopt expects for on/off options.
int setFlagOption(int32_t socket, int level, int name, int value) {
    return record(setsockopt(socket, level, name, &value, sizeof value));
}

// getaddrinfo for IPv4 stream addresses (one entry per address).
int lookUp(const char* name, addrinfo** found) {
    // AF_INET with SOCK_STREAM limits results to IPv4 and gives one entry per address rather than
    // one per socket type.
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    const int result = getaddrinfo(name, nullptr, &hints, found);
    // On failure *found is cleared, so the caller has nothing to free.
    if (result != 0) {
        recordResolverError(result);
        *found = nullptr;
        return -1;
    }
    lastSocketError = SOCKET_ERROR_NONE;
    return 0;
}

} // namespace

int socketLastError() {
    return lastSocketError;
}

// Lets the engine set or clear the calling thread's error itself.
void setSocketLastError(int code) {
    lastSocketError = code;
}

// Codes 0 and SOCKET_ERROR_SYSTEM have fixed texts. Any other code takes the message of the first
// system row with that code, then of the first resolver row, so 10013 gives strerror(EACCES), not
// strerror(EPERM). A code in neither table gives null. A long message is cut to size - 1
// characters plus the terminator.
const char* socketErrorMessage(int code, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return nullptr;
    const char* text = nullptr;
    if (code == SOCKET_ERROR_NONE)
        text = "Success";
    else if (code == SOCKET_ERROR_SYSTEM)
        text = "A system call failed";
    // The text == nullptr test keeps the first match, so a later row with the same code cannot
    // replace it.
    for (const ErrorCode& entry : ERROR_CODES) {
        if (text == nullptr && entry.code == code) text = std::strerror(entry.systemError);
    }
    for (const ResolverCode& entry : RESOLVER_CODES) {
        if (text == nullptr && entry.code == code) text = gai_strerror(entry.resolverError);
    }
    if (text == nullptr) return nullptr;
    std::snprintf(buffer, size, "%s", text);
    return buffer;
}

bool startSocketLibrary() {
    return true;
}

// Only resets the calling thread's last error.
int cleanUpSocketLibrary() {
    lastSocketError = SOCKET_ERROR_NONE;
    return 0;
}

// SOCK_CLOEXEC is set at creation, so a program started later cannot inherit the socket.
int32_t openSocket(bool udp) {
    return record(udp ? socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)
                      : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
}

int setSocketReuseAddress(int32_t socket) {
    return setFlagOption(socket, SOL_SOCKET, SO_REUSEADDR, 1);
}

// The caller's value and size go to setsockopt as given, and its outcome is recorded.
int setSocketBroadcast(int32_t socket, const void* value, uint32_t size) {
    return record(setsockopt(socket, SOL_SOCKET, SO_BROADCAST, value, size));
}

// l_onoff of 0 turns lingering off.
int disableSocketLinger(int32_t socket) {
    linger off;
    off.l_onoff = 0;
    off.l_linger = 0;
    return record(setsockopt(socket, SOL_SOCKET, SO_LINGER, &off, sizeof off));
}

// The current flags are read first so only O_NONBLOCK changes. A failed read is recorded and
// returned without trying to set.
int setSocketNonBlocking(int32_t socket, bool nonBlocking) {
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0) return record(flags);
    return record(fcntl(socket, F_SETFL, nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK));
}

int bindSocket(int32_t socket, const SocketAddressV4& address) {
    const sockaddr_in system = toSystem(address);
    return record(bind(socket, reinterpret_cast<const sockaddr*>(&system), sizeof system));
}

int listenOnSocket(int32_t socket, int backlog) {
    return record(listen(socket, backlog));
}

int shutdownSocket(int32_t socket) {
    return record(shutdown(socket, SHUT_RDWR));
}

int closeSocket(int32_t socket) {
    // The descriptor is gone even when close reports an interruption: never close it twice.
    return record(close(socket));
}

// The address is written only on success and when the pointer is not null. getsockname's outcome
// is recorded either way.
int socketBoundAddress(int32_t socket, SocketAddressV4* address) {
    sockaddr_in system;
    socklen_t length = sizeof system;
    const int result = record(getsockname(socket, reinterpret_cast<sockaddr*>(&system), &length));
    if (result == 0 && address != nullptr) *address = fromSystem(system);
    return result;
}

// accept4 with SOCK_CLOEXEC makes the accepted socket close-on-exec at once. The peer buffer is
// zeroed first and copied out only for a valid socket.
int32_t acceptOnSocket(int32_t socket, SocketAddressV4* peer) {
    sockaddr_in system;
    std::memset(&system, 0, sizeof system);
    socklen_t length = sizeof system;
    const int32_t accepted =
        record(accept4(socket, reinterpret_cast<sockaddr*>(&system), &length, SOCK_CLOEXEC));
    if (accepted >= 0 && peer != nullptr) *peer = fromSystem(system);
    return accepted;
}

// On a non-blocking socket, connect fails with EINPROGRESS, mapped to SOCKET_ERROR_IN_PROGRESS,
// which tells the caller to use waitForConnection.
int connectSocket(int32_t socket, const SocketAddressV4& address) {
    const sockaddr_in system = toSystem(address);
    return record(connect(socket, reinterpret_cast<const sockaddr*>(&system), sizeof system));
}

// The deadline is absolute, so a poll interrupted by a signal restarts with only the time left.
// Remaining time is rounded up to whole milliseconds, e.g. 0.3 ms left polls for 1 ms. An ms of 0
// or less polls once without waiting.
ConnectWait waitForConnection(int32_t socket, int ms) {
    const double deadline = monotonicMilliseconds() + ms;
    for (;;) {
        pollfd entry{socket, POLLOUT, 0};
        const double left = deadline - monotonicMilliseconds();
        const int ready = poll(&entry, 1, left > 0 ? static_cast<int>(left + 0.999) : 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            record(ready);
            return ConnectWait::FAILED;
        }
        // A timeout leaves SOCKET_ERROR_IN_PROGRESS, matching a connection still under way.
        if (ready == 0) {
            lastSocketError = SOCKET_ERROR_IN_PROGRESS;
            return ConnectWait::TIMED_OUT;
        }
        // POLLNVAL means the handle is not open. It is reported as the code of EBADF,
        // SOCKET_ERROR_NOT_SOCKET.
        if (entry.revents & POLLNVAL) {
            lastSocketError = codeOfSystemError(EBADF);
            return ConnectWait::FAILED;
        }
        // Writable alone does not mean connected: the connection's own error decides.
        int failure = 0;
        socklen_t length = sizeof failure;
        if (record(getsockopt(socket, SOL_SOCKET, SO_ERROR, &failure, &length)) < 0)
            return ConnectWait::FAILED;
        // The pending error from SO_ERROR is mapped like any errno, e.g. ECONNREFUSED becomes
        // SOCKET_ERROR_REFUSED.
        if (failure != 0) {
            lastSocketError = codeOfSystemError(failure);
            return ConnectWait::FAILED;
        }
        return ConnectWait::CONNECTED;
    }
}

// Zero milliseconds: one poll that answers without waiting.
int pollSocketReadable(int32_t socket) {
    return waitForSocket(socket, true, 0);
}

int waitForSocket(int32_t socket, bool readable, int ms) {
    // poll skips negative descriptors; such a handle is no socket.
    if (socket < 0) {
        lastSocketError = codeOfSystemError(EBADF);
        return -1;
    }
    pollfd entry{socket, static_cast<short>(readable ? POLLIN : POLLOUT), 0};
    // A negative ms is treated as 0. An interrupted poll is repeated with the remaining time,
    // rounded up as in waitForConnection.
    const double deadline = monotonicMilliseconds() + (ms > 0 ? ms : 0);
    int ready;
    for (;;) {
        const double left = deadline - monotonicMilliseconds();
        ready = poll(&entry, 1, left > 0 ? static_cast<int>(left + 0.999) : 0);
        if (!(ready < 0 && errno == EINTR)) break;
    }
    if (ready < 0) return record(ready);
    // Any ready result counts as 1, including POLLERR or POLLHUP, unless the handle is invalid.
    if (ready > 0 && (entry.revents & POLLNVAL)) {
        lastSocketError = codeOfSystemError(EBADF);
        return -1;
    }
    // Both the ready and the timed-out outcomes clear the error.
    lastSocketError = SOCKET_ERROR_NONE;
    return ready > 0 ? 1 : 0;
}

// MSG_NOSIGNAL turns a write on a closed connection into EPIPE, mapped to
// SOCKET_ERROR_CONNECTION_RESET, instead of raising SIGPIPE.
int64_t sendOnSocket(int32_t socket, const void* bytes, size_t length) {
    return record(static_cast<int64_t>(send(socket, bytes, length, MSG_NOSIGNAL)));
}

int64_t sendOnSocketTo(int32_t socket, const void* bytes, size_t length,
                       const SocketAddressV4& target) {
    const sockaddr_in system = toSystem(target);
    return record(
        static_cast<int64_t>(sendto(socket, bytes, length, MSG_NOSIGNAL,
                                    reinterpret_cast<const sockaddr*>(&system), sizeof system)));
}

int64_t receiveOnSocket(int32_t socket, void* buffer, size_t size, SocketAddressV4* from) {
    // Without from, a plain recv is used; 0 means end of stream and is not an error.
    if (from == nullptr) return record(static_cast<int64_t>(recv(socket, buffer, size, 0)));
    sockaddr_in system;
    std::memset(&system, 0, sizeof system);
    socklen_t length = sizeof system;
    // MSG_TRUNC reports a datagram's whole length, so one that did not fit is told apart.
    const int64_t received = record(static_cast<int64_t>(
        recvfrom(socket, buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&system), &length)));
    if (received < 0) return received;
    // The sender is stored only when the system filled a whole sockaddr_in.
    if (length >= sizeof system) *from = fromSystem(system);
    // With MSG_TRUNC the result is the datagram's full length. For example, 1500 bytes read into a
    // 512-byte buffer return 1500. Only the first 512 were stored, and the call then reports -1
    // with SOCKET_ERROR_MESSAGE_SIZE.
    if (static_cast<uint64_t>(received) > size) {
        lastSocketError = SOCKET_ERROR_MESSAGE_SIZE;
        return -1;
    }
    return received;
}

// Asks for one address. On failure *address is left unchanged and the lookup's code stays as the
// last error.
bool resolveHostIpv4(const char* name, uint32_t* address) {
    uint32_t first = 0;
    if (resolveHostIpv4All(name, &first, 1) < 1) return false;
    *address = first;
    return true;
}

// A null name fails as host-not-found without calling the resolver. Entries that are not IPv4 or
// are too short are skipped, and repeats are dropped in the resolver's order. For example, answers
// A, B, A with capacity 3 give A, B and a count of 2. The list is freed before returning.
int resolveHostIpv4All(const char* name, uint32_t* addresses, int capacity) {
    addrinfo* found = nullptr;
    if (name == nullptr || lookUp(name, &found) != 0) {
        if (name == nullptr) lastSocketError = SOCKET_ERROR_HOST_NOT_FOUND;
        return -1;
    }
    int count = 0;
    for (addrinfo* entry = found; entry != nullptr && count < capacity; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
        const uint32_t address =
            reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        for (int i = 0; i < count; ++i)
            seen = seen || addresses[i] == address;
        if (!seen) addresses[count++] = address;
    }
    freeaddrinfo(found);
    if (count == 0) {
        lastSocketError = SOCKET_ERROR_HOST_NOT_FOUND;
        return -1;
    }
    return count;
}

// gethostname may leave no terminator when the name fills the buffer, so the last byte is forced
// to NUL, cutting a long name short.
bool localHostName(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return false;
    if (record(gethostname(buffer, size)) < 0) return false;
    buffer[size - 1] = '\0';
    return true;
}

} // namespace tdl
