// The socket layer: a fixed table of 1024 socket slots whose numbers stand for sockets in
// the engine, the count of library start-ups, and the last error of the socket calls.
// Addresses are IPv4 address and port in network byte order throughout this layer.
#pragma once
#include "net/net_globals.h"
#include "platform/sockets.h"

#include <atomic>
#include <cstdint>

namespace tdl {

// Last error when every slot is taken.
constexpr int NET_ERROR_NO_FREE_SLOT = 8;
// Last error after a connection that did not finish within its time-out.
constexpr int NET_ERROR_CONNECT_TIMED_OUT = 10036;
// Longest wait for a connection, and the wait for time-outs of 0 or less.
constexpr int NET_CONNECT_WAIT_LIMIT_MS = 30000;

struct SocketSlot {
    int32_t socket = -1; // platform socket handle; -1 = the slot is free
    // Listening socket: the bound address (any address, the port); accepted or connected
    // socket: the peer; UDP socket: the bound address, then the sender of the last datagram.
    SocketAddressV4 address;
    uint8_t isUdp = 0; // 1 for a UDP socket, 0 for TCP
};

// An IPv4 address and port, both in network byte order; both 0 = invalid.
struct NetAddress {
    uint32_t address = 0;
    uint16_t port = 0;
};

// The socket table (socketTable, net/net_globals.h) starts with every slot free, so it is
// safe to use before the first start-up. It is read and written only under one lock, since
// the session worker and the main thread both open, use and close sockets. A slot an open has
// taken stays its opener's until the socket is ready: closing it, a start-up or the final
// shutdown leave it alone, and other operations see it as free. Nothing the layer keeps is
// destroyed at exit, so a thread still inside a call when main returns stays safe until the
// process is gone.

// Results of the slot operations: a slot number or byte count on success, -1 on failure, -2
// when a non-blocking socket has nothing waiting, 0 when the peer closed or reset the
// connection. Slot numbers outside 0..1023 act as a free slot (a socket handle of -1).

// Takes one start-up reference (the first starts the library and frees every slot). False
// when the library cannot start.
bool netStartup();
// Drops one reference: the remaining count, or, when it was the last (or none was left),
// closes every open slot, cleans the library up and returns the last error.
int netShutdown();
// A TCP socket listening on any address at the port (backlog 10): slot or -1.
int netListenTcp(uint16_t port);
// A waiting connection of a listening slot in a new slot, the peer in *peer when not null:
// slot or -1 (also when none is waiting; last error 0 for a UDP slot).
int netAcceptTcp(int slot, NetAddress* peer);
// Connects within ms milliseconds (0 or less, or above 30000: 30000): slot or -1.
int netConnectTcp(NetAddress address, int ms);
// A UDP socket with broadcast on, bound to the port unless it is 0: slot or -1.
int netOpenUdp(uint16_t port);
// Sends every byte (to target on a UDP slot, which must be given and not all zero): length,
// 0 for a length of 0 or less, or -1.
int netSend(int slot, const void* bytes, int length, const NetAddress* target);
// netSend on a TCP slot whose waits for a peer that does not read end limitMs milliseconds
// after the send began: length, 0, or -1 (also after the limit, with the would-block error).
// When the limit cuts a send off after part of it went out, the connection is shut down.
int netSendWithin(int slot, const void* bytes, int length, int limitMs);
// One send on a TCP slot that never waits: the bytes the socket took (0 for a length of 0
// or less), -2 when it takes none now, or -1 (also for a UDP slot).
int netSendSome(int slot, const void* bytes, int length);
// How many times the slot has been taken for a socket (0 for a number outside the table).
uint32_t netSlotGeneration(int slot);
// True while the slot holds the socket it was taken for at that generation: false once it
// was closed (by anyone, or by the final shutdown) or taken again for another socket.
bool netSlotStillHolds(int slot, uint32_t generation);
// One receive of at most size bytes, or with fillAll until exactly size bytes have arrived.
int netReceive(int slot, void* buffer, int size, int fillAll);
// Waits up to ms milliseconds until a receive on any of the slots would not wait: 1 then,
// -2 when the time ran out (also when no slot holds a socket), -1 on error.
int netWaitAnyReadable(const int* slots, int count, int ms);
// 1 when a receive would not wait, -2 when it would, -1 on error.
int netPollReadable(int slot);
// 1 when a send would take bytes without waiting, -2 when it would wait, -1 on error.
int netPollWritable(int slot);
// Waits up to ms milliseconds (0: not at all) until a receive would not wait: 1 then, -2
// when the time ran out, -1 on error.
int netWaitReadable(int slot, int ms);
// Frees the slot and closes its socket: the platform's close result (0 or -1).
int netCloseSocket(int slot);
// Blocking mode on (blocking non-zero) or off for the slot's socket; the last error.
int netSetBlocking(int slot, int blocking);
// Small sends on the TCP slot go out at once rather than gathered: 0 or -1.
int netSetNoDelay(int slot);
// The slot's recorded address; all zero for a free slot.
NetAddress netSocketAddress(int slot);
// The slot's own end of its connection (or the address it is bound to); all zero for a
// free slot or when the system cannot tell. The last error is left as it was.
NetAddress netLocalAddress(int slot);
// The first address of a host name or dotted address with the port; for a null or empty
// name this machine's first listed address. All zero when unresolved.
NetAddress netResolveHost(const char* name, uint16_t port);
// This machine's IPv4 addresses, each followed by the separator, the loopback ones
// (127.x.x.x) last, in a static buffer of at most 2047 characters that the next call
// overwrites; *count the number listed. Null when the host's name or addresses cannot be had.
const char* netLocalAddressList(int* count, const char* separator);
// The address as "%d.%d.%d.%d" in a static buffer.
const char* netAddressText(NetAddress address);
uint32_t netAddressHostOrder(NetAddress address);
uint16_t netPortHostOrder(NetAddress address);
// The host-order number a + b * 256 + c * 65536 + d * 16777216 in network order, and the
// port in network order.
NetAddress makeNetAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port);
// "%d %s" of the last error and its system message in a static buffer, or "" without one.
const char* netLastErrorText();
int getNetLastError();
void setNetLastError(int code);
// The lowest free slot, or -1 with last error 8.
int findFreeSocketSlot();

// The wait netConnectTcp uses for a requested time-out, in milliseconds.
int connectWaitMilliseconds(int ms);
// The address list of netLocalAddressList for these addresses (network byte order).
const char* formatAddressList(const uint32_t* addresses, int addressCount, const char* separator,
                              int* count);

} // namespace tdl
