// Sockets service: IPv4 TCP and UDP sockets over POSIX (close-on-exec, no SIGPIPE), name
// resolution, and Winsock-style error codes. Every call except socketLastError leaves the
// calling thread's last socket error: 0 after success, the code of the cause after failure.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tdl {

// Error codes as the engine reports them (the system's error numbers mapped onto the
// Winsock numbering; sockets.cpp holds the whole table). The ones callers test for:
constexpr int SOCKET_ERROR_NONE = 0;
constexpr int SOCKET_ERROR_INVALID = 10022;
constexpr int SOCKET_ERROR_WOULD_BLOCK = 10035;
constexpr int SOCKET_ERROR_IN_PROGRESS = 10036;
constexpr int SOCKET_ERROR_NOT_SOCKET = 10038; // also a closed or never-opened handle
constexpr int SOCKET_ERROR_MESSAGE_SIZE = 10040;
constexpr int SOCKET_ERROR_ADDRESS_IN_USE = 10048;
constexpr int SOCKET_ERROR_CONNECTION_RESET = 10054; // also a write to a closed connection
constexpr int SOCKET_ERROR_REFUSED = 10061;
constexpr int SOCKET_ERROR_SYSTEM = 10107; // a system failure with no code of its own
constexpr int SOCKET_ERROR_HOST_NOT_FOUND = 11001;

// An IPv4 socket address laid out as the system's: family, port and address in network byte
// order, eight zero bytes. Family 0 is taken as IPv4 too.
struct SocketAddressV4 {
    uint16_t family = 0;
    uint16_t port = 0;    // network byte order
    uint32_t address = 0; // network byte order
    uint8_t zero[8] = {};
};
static_assert(sizeof(SocketAddressV4) == 16);
constexpr uint16_t SOCKET_FAMILY_IPV4 = 2;

// The calling thread's last socket error.
int socketLastError();
void setSocketLastError(int code);
// The system's message for a code of this service, or null when it has none.
const char* socketErrorMessage(int code, char* buffer, size_t size);

// Library start and clean-up: nothing to load on this system; both always succeed (the
// clean-up leaves last error 0 and returns 0).
bool startSocketLibrary();
int cleanUpSocketLibrary();

// A new IPv4 socket, blocking: TCP stream, or UDP datagram. -1 on failure.
int32_t openSocket(bool udp);
// 0 on success, -1 on failure for each of these.
int setSocketReuseAddress(int32_t socket);
// SO_BROADCAST with the caller's option value of the given size, as given.
int setSocketBroadcast(int32_t socket, const void* value, uint32_t size);
// A zero linger record: close returns at once and queued data is still sent.
int disableSocketLinger(int32_t socket);
int setSocketNonBlocking(int32_t socket, bool nonBlocking);
int bindSocket(int32_t socket, const SocketAddressV4& address);
int listenOnSocket(int32_t socket, int backlog);
// Stops sending and receiving on the socket.
int shutdownSocket(int32_t socket);
int closeSocket(int32_t socket);
// The address the socket is bound to (the port the system chose for port 0).
int socketBoundAddress(int32_t socket, SocketAddressV4* address);

// A waiting connection as a new blocking socket with the peer in *peer (when not null); -1
// when none is waiting on a non-blocking socket (last error would-block) or on failure.
int32_t acceptOnSocket(int32_t socket, SocketAddressV4* peer);
// Starts or makes a connection. On a non-blocking socket a connection under way fails with
// last error in-progress; waitForConnection then gives its outcome.
int connectSocket(int32_t socket, const SocketAddressV4& address);
enum class ConnectWait { CONNECTED, TIMED_OUT, FAILED };
// Waits up to ms milliseconds for a connection under way. FAILED leaves the cause (the
// connection's own error when it was refused or reset) as last error.
ConnectWait waitForConnection(int32_t socket, int ms);
// 1 when a read would not block (data, a waiting connection, end of stream or an error),
// 0 when not, -1 on failure. Does not wait.
int pollSocketReadable(int32_t socket);
// Waits up to ms milliseconds (0: not at all) until a read (readable) or a write (not
// readable) would not block, an error or the end of the connection included: 1 then, 0 when
// the time ran out, -1 on failure (a negative or closed handle among them).
int waitForSocket(int32_t socket, bool readable, int ms);

// Sends without raising a signal on a closed connection. Bytes sent or -1.
int64_t sendOnSocket(int32_t socket, const void* bytes, size_t length);
int64_t sendOnSocketTo(int32_t socket, const void* bytes, size_t length,
                       const SocketAddressV4& target);
// Bytes received (0 at end of stream) or -1. With `from` not null the sender is stored
// there; a datagram longer than size fails with SOCKET_ERROR_MESSAGE_SIZE after its first
// size bytes were stored.
int64_t receiveOnSocket(int32_t socket, void* buffer, size_t size, SocketAddressV4* from);

// The first IPv4 address of a host name or dotted address, in network byte order. False
// (last error a resolver code 11001 to 11004) when it does not resolve.
bool resolveHostIpv4(const char* name, uint32_t* address);
// Up to `capacity` IPv4 addresses of a name in the resolver's order (network byte order),
// without repeats. The count, or -1 when the name does not resolve.
int resolveHostIpv4All(const char* name, uint32_t* addresses, int capacity);
// This machine's host name, NUL-terminated within size bytes. False on failure.
bool localHostName(char* buffer, size_t size);

} // namespace tdl
