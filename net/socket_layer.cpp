// The socket layer over the platform's sockets service: slot table, start-up count, last
// error, and the listen, accept, connect, UDP, send and receive operations on slots.
#include "net/socket_layer.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tdl {

constinit SocketSlot socketTable[SOCKET_SLOT_COUNT];
std::atomic<int32_t> netLastError{0};
int32_t netStartupCount = 0;

namespace {

// How many times each slot has been taken for a new socket (under tableLock): a holder that
// kept a slot number tells its own socket from a later one in the same slot.
uint32_t slotGenerations[SOCKET_SLOT_COUNT];

// A slot taken by an operation whose socket is not ready yet: it belongs to the opener alone,
// so closing it, a start-up and the final shutdown leave it alone, and to every other
// operation it is a free slot.
constexpr int32_t SLOT_BEING_OPENED = -2;
constexpr int NET_LISTEN_BACKLOG = 10;
// A send or fill-all receive that would block waits this long for the socket at a time,
// then checks that its slot still holds the socket.
constexpr int NET_TRANSFER_WAIT_SLICE_MS = 100;
constexpr size_t ADDRESS_LIST_LIMIT = 2047; // characters, NUL excluded
constexpr int LOCAL_ADDRESS_CAPACITY = 256;

uint32_t swapIfLittleEndian32(uint32_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) |
               (value << 24);
    }
    return value;
}

uint16_t swapIfLittleEndian16(uint16_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<uint16_t>((value >> 8) | (value << 8));
    }
    return value;
}

// Stores this thread's error of the last socket call as the layer's last error and returns
// it. The stored value is shared by every thread (another may overwrite it at once), so the
// layer's own decisions use the returned one.
int32_t storeLastError() {
    const int32_t code = socketLastError();
    netLastError = code;
    return code;
}

bool validSlot(int slot) {
    return slot >= 0 && slot < SOCKET_SLOT_COUNT;
}

// Linger off, both directions shut down, closed: the close result.
int closeHandle(int32_t socket) {
    disableSocketLinger(socket);
    shutdownSocket(socket);
    return closeSocket(socket);
}

// A handle an operation is using outside the lock (a send, a receive, a poll, an accept).
// Closing it meanwhile only shuts it down, which wakes a user waiting on it; the last user
// closes it. Until then the system cannot hand its number to a new socket, so no thread ever
// works on another thread's socket by mistake.
struct HandleInUse {
    int32_t socket;
    int users;
    bool closeWhenDone;
};

// The layer's state that has a destructor. Made on first use and never destroyed: a game's
// detached thread may still be inside a socket call while the exit runs static destructors,
// and every call takes the lock and updates the handles in use.
struct SharedState {
    // Guards the table (every read and write of a slot) and the start-up count.
    std::mutex tableLock;
    std::vector<HandleInUse> handlesInUse; // under tableLock
};

SharedState& sharedState() {
    static SharedState* state = new SharedState;
    return *state;
}

std::mutex& tableLock() {
    return sharedState().tableLock;
}

HandleInUse* findHandleInUseLocked(int32_t socket) {
    for (HandleInUse& use : sharedState().handlesInUse)
        if (use.socket == socket) return &use;
    return nullptr;
}

// Closes a handle whose slot was just freed: at once, or, while an operation still uses it,
// shut down now and closed by its last user (the result is then 0). The table lock is held.
int closeOrDeferLocked(int32_t socket) {
    HandleInUse* use = findHandleInUseLocked(socket);
    if (use == nullptr) return closeHandle(socket);
    use->closeWhenDone = true;
    disableSocketLinger(socket);
    shutdownSocket(socket);
    setSocketLastError(SOCKET_ERROR_NONE);
    return 0;
}

// An open slot's entry copied under the lock, with its handle held for the life of this
// object. For a free slot, one being opened or a number outside the table the entry is a
// free slot's (handle -1).
class SlotUse {
  public:
    explicit SlotUse(int slot) {
        if (!validSlot(slot)) return;
        std::lock_guard<std::mutex> guard(tableLock());
        if (socketTable[slot].socket < 0) return;
        entry = socketTable[slot];
        if (HandleInUse* use = findHandleInUseLocked(entry.socket))
            ++use->users;
        else
            sharedState().handlesInUse.push_back({entry.socket, 1, false});
    }
    ~SlotUse() {
        if (entry.socket < 0) return;
        std::lock_guard<std::mutex> guard(tableLock());
        HandleInUse* use = findHandleInUseLocked(entry.socket);
        if (use == nullptr || --use->users > 0) return;
        const bool close = use->closeWhenDone;
        std::vector<HandleInUse>& handles = sharedState().handlesInUse;
        *use = handles.back();
        handles.pop_back();
        // The error of the operation is already stored; the close keeps it.
        if (close) closeSocket(entry.socket);
    }
    SlotUse(const SlotUse&) = delete;
    SlotUse& operator=(const SlotUse&) = delete;

    SocketSlot entry;
};

// The slot's socket handle at this moment; -1 for a free slot, one being opened or a number
// outside the table.
int32_t socketOf(int slot) {
    if (!validSlot(slot)) return -1;
    std::lock_guard<std::mutex> guard(tableLock());
    return socketTable[slot].socket < 0 ? -1 : socketTable[slot].socket;
}

// Stores a UDP slot's sender while the slot still holds that socket.
void storeSlotAddress(int slot, int32_t socket, const SocketAddressV4& address) {
    std::lock_guard<std::mutex> guard(tableLock());
    if (socketTable[slot].socket == socket) socketTable[slot].address = address;
}

// After a would-block: waits for the socket to become readable or writable, up to one
// slice. False when the wait failed or the slot no longer holds the socket (closed by
// another thread), with the last error stored.
bool waitForTransfer(int slot, int32_t socket, bool readable) {
    if (waitForSocket(socket, readable, NET_TRANSFER_WAIT_SLICE_MS) < 0) {
        storeLastError();
        return false;
    }
    if (socketOf(slot) != socket) {
        netLastError = SOCKET_ERROR_NOT_SOCKET;
        return false;
    }
    return true;
}

int findFreeSlotLocked() {
    for (int i = 0; i < SOCKET_SLOT_COUNT; ++i)
        if (socketTable[i].socket == -1) return i;
    netLastError = NET_ERROR_NO_FREE_SLOT;
    return -1;
}

// Takes the lowest free slot for an operation about to make a socket: slot or -1 (last
// error 8).
int claimSlot() {
    std::lock_guard<std::mutex> guard(tableLock());
    const int slot = findFreeSlotLocked();
    if (slot >= 0) {
        socketTable[slot].socket = SLOT_BEING_OPENED;
        ++slotGenerations[slot];
    }
    return slot;
}

void fillSlot(int slot, int32_t socket, const SocketAddressV4& address, uint8_t isUdp) {
    std::lock_guard<std::mutex> guard(tableLock());
    socketTable[slot].socket = socket;
    socketTable[slot].address = address;
    socketTable[slot].isUdp = isUdp;
}

void releaseSlot(int slot) {
    std::lock_guard<std::mutex> guard(tableLock());
    socketTable[slot].socket = -1;
}

// Frees the opener's slot, then closes the socket it was opening (no one else has used it).
void closeSlotSocket(int slot, int32_t socket) {
    releaseSlot(slot);
    closeHandle(socket);
}

SocketAddressV4 anyAddress(uint16_t port) {
    SocketAddressV4 address;
    address.family = SOCKET_FAMILY_IPV4;
    address.port = swapIfLittleEndian16(port);
    return address;
}

SocketAddressV4 toSocketAddress(NetAddress address) {
    SocketAddressV4 result;
    result.family = SOCKET_FAMILY_IPV4;
    result.address = address.address;
    result.port = address.port;
    return result;
}

bool isAllZero(NetAddress address) {
    return address.address == 0 && address.port == 0;
}

// Every open slot closed and marked free; slots being opened stay their opener's. The table
// lock is held.
void closeEverySlotLocked() {
    for (SocketSlot& slot : socketTable) {
        if (slot.socket == -1 || slot.socket == SLOT_BEING_OPENED) continue;
        const int32_t socket = slot.socket;
        slot = SocketSlot{};
        closeOrDeferLocked(socket);
    }
}

void appendText(char* list, size_t& length, const char* text) {
    const size_t size = std::strlen(text);
    std::memcpy(list + length, text, size + 1);
    length += size;
}

} // namespace

bool netStartup() {
    std::lock_guard<std::mutex> guard(tableLock());
    if (netStartupCount > 0) {
        ++netStartupCount;
        storeLastError();
        return true;
    }
    if (!startSocketLibrary()) {
        storeLastError();
        return false;
    }
    // Sockets opened before any start-up are closed, not forgotten with their handles.
    closeEverySlotLocked();
    netStartupCount = 1;
    storeLastError();
    return true;
}

int netShutdown() {
    std::lock_guard<std::mutex> guard(tableLock());
    const int32_t before = netStartupCount--;
    if (before >= 2) return netStartupCount;
    closeEverySlotLocked();
    netStartupCount = 0;
    cleanUpSocketLibrary();
    return storeLastError();
}

int findFreeSocketSlot() {
    std::lock_guard<std::mutex> guard(tableLock());
    return findFreeSlotLocked();
}

int netListenTcp(uint16_t port) {
    const int slot = claimSlot();
    if (slot < 0) return -1;
    const int32_t socket = openSocket(false);
    if (socket < 0) {
        storeLastError();
        releaseSlot(slot);
        return -1;
    }
    setSocketReuseAddress(socket);
    const SocketAddressV4 bound = anyAddress(port);
    if (bindSocket(socket, bound) < 0 || listenOnSocket(socket, NET_LISTEN_BACKLOG) < 0) {
        storeLastError();
        closeSlotSocket(slot, socket);
        return -1;
    }
    setSocketNonBlocking(socket, true);
    storeLastError();
    fillSlot(slot, socket, bound, 0);
    return slot;
}

int netAcceptTcp(int slot, NetAddress* peer) {
    const SlotUse listening(slot);
    if (listening.entry.isUdp != 0) {
        netLastError = 0;
        return -1;
    }
    SocketAddressV4 from;
    const int32_t socket = acceptOnSocket(listening.entry.socket, &from);
    storeLastError();
    if (socket < 0) return -1;
    const int accepted = claimSlot();
    if (accepted < 0) {
        closeHandle(socket); // the last error stays 8
        return -1;
    }
    if (peer != nullptr) *peer = NetAddress{from.address, from.port};
    setSocketNonBlocking(socket, true);
    storeLastError();
    fillSlot(accepted, socket, from, 0); // a TCP entry like the listening one
    return accepted;
}

int connectWaitMilliseconds(int ms) {
    if (ms <= 0 || ms > NET_CONNECT_WAIT_LIMIT_MS) ms = NET_CONNECT_WAIT_LIMIT_MS;
    const int seconds = ms / 1000;
    const int microseconds = (ms % 1000) * 1000;
    return seconds * 1000 + microseconds / 1000;
}

int netConnectTcp(NetAddress address, int ms) {
    if (isAllZero(address)) return -1;
    const int slot = claimSlot();
    if (slot < 0) return -1;
    storeLastError();
    const int32_t socket = openSocket(false);
    if (socket < 0) {
        storeLastError();
        releaseSlot(slot);
        return -1;
    }
    // The slot stays the opener's until the connection is made: a slot closed or freed
    // during the wait could be handed to another socket meanwhile.
    setSocketNonBlocking(socket, true);
    if (connectSocket(socket, toSocketAddress(address)) < 0) {
        const int error = socketLastError();
        ConnectWait outcome = ConnectWait::FAILED;
        if (error == SOCKET_ERROR_WOULD_BLOCK || error == SOCKET_ERROR_IN_PROGRESS)
            outcome = waitForConnection(socket, connectWaitMilliseconds(ms));
        if (outcome == ConnectWait::TIMED_OUT) {
            closeSlotSocket(slot, socket);
            netLastError = NET_ERROR_CONNECT_TIMED_OUT;
            return -1;
        }
        storeLastError();
        if (outcome == ConnectWait::FAILED) {
            // The cause stays the last error: the clean-up's own outcome would hide it.
            closeSlotSocket(slot, socket);
            return -1;
        }
    }
    storeLastError();
    fillSlot(slot, socket, toSocketAddress(address), 0);
    return slot;
}

int netOpenUdp(uint16_t port) {
    const int slot = claimSlot();
    if (slot < 0) return -1;
    const int32_t socket = openSocket(true);
    storeLastError();
    if (socket < 0) {
        releaseSlot(slot);
        return -1;
    }
    const SocketAddressV4 bound = anyAddress(port);
    setSocketReuseAddress(socket);
    if (port != 0 && bindSocket(socket, bound) < 0) {
        storeLastError();
        closeSlotSocket(slot, socket);
        return -1;
    }
    const int32_t on = 1;
    if (setSocketBroadcast(socket, &on, sizeof on) < 0) {
        const char onAsCharacter = '1';
        setSocketBroadcast(socket, &onAsCharacter, 1);
    }
    setSocketNonBlocking(socket, true);
    storeLastError();
    fillSlot(slot, socket, bound, 1);
    return slot;
}

int netCloseSocket(int slot) {
    int32_t socket = -1;
    if (validSlot(slot)) {
        std::lock_guard<std::mutex> guard(tableLock());
        // A slot being opened is not the caller's to close: like a free slot, it closes no
        // handle.
        if (socketTable[slot].socket >= 0) {
            socket = socketTable[slot].socket;
            socketTable[slot].socket = -1;
            const int result = closeOrDeferLocked(socket);
            storeLastError();
            return result;
        }
    }
    const int result = closeHandle(socket);
    storeLastError();
    return result;
}

namespace {

// Sends every byte; a would-block waits for the socket in slices, without limit when
// limitMs is negative, else until limitMs have passed since the send began (then -1 with
// the would-block error). A TCP send cut off by the limit after part of its bytes went out
// shuts the connection down: the peer then sees the stream end instead of a cut message
// followed by the next one.
int sendEveryByte(int slot, const void* bytes, int length, const NetAddress* target, int limitMs) {
    const SlotUse use(slot);
    const SocketSlot& entry = use.entry;
    const bool udp = entry.isUdp != 0;
    SocketAddressV4 destination;
    if (udp) {
        if (target == nullptr || isAllZero(*target)) return -1;
        destination = entry.address;
        destination.address = target->address;
        destination.port = target->port;
    }
    if (length <= 0) return 0;
    const int32_t socket = entry.socket;
    const uint8_t* next = static_cast<const uint8_t*>(bytes);
    size_t left = static_cast<size_t>(length);
    const auto start = std::chrono::steady_clock::now();
    while (left > 0) {
        const int64_t sent = udp ? sendOnSocketTo(socket, next, left, destination)
                                 : sendOnSocket(socket, next, left);
        const int32_t error = storeLastError();
        if (sent < 0) {
            if (error != SOCKET_ERROR_WOULD_BLOCK) return -1;
            if (limitMs >= 0 &&
                std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(limitMs)) {
                if (!udp && left < static_cast<size_t>(length)) shutdownSocket(socket);
                netLastError = SOCKET_ERROR_WOULD_BLOCK;
                return -1;
            }
            // A peer that does not read: wait until the socket takes more, without spinning.
            if (waitForTransfer(slot, socket, false)) continue;
            return -1;
        }
        next += sent;
        left -= static_cast<size_t>(sent);
    }
    return length;
}

} // namespace

int netSend(int slot, const void* bytes, int length, const NetAddress* target) {
    return sendEveryByte(slot, bytes, length, target, -1);
}

int netSendWithin(int slot, const void* bytes, int length, int limitMs) {
    return sendEveryByte(slot, bytes, length, nullptr, limitMs < 0 ? 0 : limitMs);
}

int netSendSome(int slot, const void* bytes, int length) {
    const SlotUse use(slot);
    if (use.entry.isUdp != 0) {
        netLastError = SOCKET_ERROR_INVALID;
        return -1;
    }
    if (length <= 0) return 0;
    const int64_t sent = sendOnSocket(use.entry.socket, bytes, static_cast<size_t>(length));
    const int32_t error = storeLastError();
    if (sent >= 0) return static_cast<int>(sent);
    return error == SOCKET_ERROR_WOULD_BLOCK ? -2 : -1;
}

uint32_t netSlotGeneration(int slot) {
    if (!validSlot(slot)) return 0;
    std::lock_guard<std::mutex> guard(tableLock());
    return slotGenerations[slot];
}

bool netSlotStillHolds(int slot, uint32_t generation) {
    if (!validSlot(slot)) return false;
    std::lock_guard<std::mutex> guard(tableLock());
    return socketTable[slot].socket >= 0 && slotGenerations[slot] == generation;
}

int netReceive(int slot, void* buffer, int size, int fillAll) {
    const SlotUse use(slot);
    const SocketSlot& entry = use.entry;
    const int32_t socket = entry.socket;
    // A UDP slot's address is cleared, then holds the sender of each datagram received:
    // received into a copy and stored under the lock.
    SocketAddressV4 sender = entry.address;
    SocketAddressV4* from = nullptr;
    if (entry.isUdp != 0) {
        from = &sender;
        sender.address = 0;
        sender.port = 0;
        storeSlotAddress(slot, socket, sender);
    }
    int32_t error = 0; // this thread's error of the last receive
    const auto receiveCall = [&](void* into, size_t count) {
        const int64_t received = receiveOnSocket(socket, into, count, from);
        error = storeLastError();
        if (from != nullptr) storeSlotAddress(slot, socket, sender);
        return received;
    };
    if (fillAll == 0) {
        if (size < 0) {
            netLastError = SOCKET_ERROR_INVALID;
            return -1;
        }
        const int64_t received = receiveCall(buffer, static_cast<size_t>(size));
        if (received >= 0) return static_cast<int>(received);
        if (error == SOCKET_ERROR_WOULD_BLOCK) return -2;
        return error == SOCKET_ERROR_CONNECTION_RESET ? 0 : -1;
    }
    if (size <= 0) return size;
    uint8_t* next = static_cast<uint8_t*>(buffer);
    int got = 0;
    while (got < size) {
        const int64_t received = receiveCall(next + got, static_cast<size_t>(size - got));
        if (received < 0) {
            if (error == SOCKET_ERROR_WOULD_BLOCK) {
                if (got == 0) return -2;
                // The rest is waited for until it arrives, without spinning.
                if (waitForTransfer(slot, socket, true)) continue;
                return -1;
            }
            return error == SOCKET_ERROR_CONNECTION_RESET ? 0 : -1;
        }
        if (received == 0) return 0;
        got += static_cast<int>(received);
    }
    return size;
}

int netSetNoDelay(int slot) {
    const SlotUse use(slot);
    const int result = use.entry.socket >= 0 ? setSocketNoDelay(use.entry.socket) : -1;
    storeLastError();
    return result;
}

int netWaitAnyReadable(const int* slots, int count, int ms) {
    // Each handle is held while waited on, so a close by another thread is deferred.
    std::vector<std::unique_ptr<SlotUse>> uses;
    std::vector<int32_t> sockets;
    for (int i = 0; i < count; ++i) {
        uses.push_back(std::make_unique<SlotUse>(slots[i]));
        if (uses.back()->entry.socket >= 0) sockets.push_back(uses.back()->entry.socket);
    }
    if (sockets.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 0));
        return -2;
    }
    const int ready =
        waitForAnySocketReadable(sockets.data(), static_cast<int>(sockets.size()), ms);
    storeLastError();
    if (ready < 0) return -1;
    return ready > 0 ? 1 : -2;
}

int netPollReadable(int slot) {
    return netWaitReadable(slot, 0);
}

int netWaitReadable(int slot, int ms) {
    const SlotUse use(slot);
    const int ready = waitForSocket(use.entry.socket, true, ms);
    if (ready < 0) {
        storeLastError();
        return -1;
    }
    return ready > 0 ? 1 : -2;
}

int netPollWritable(int slot) {
    const SlotUse use(slot);
    const int ready = waitForSocket(use.entry.socket, false, 0);
    if (ready < 0) {
        storeLastError();
        return -1;
    }
    return ready > 0 ? 1 : -2;
}

int netSetBlocking(int slot, int blocking) {
    const SlotUse use(slot);
    const int32_t socket = use.entry.socket;
    if (socket != -1) setSocketNonBlocking(socket, blocking == 0);
    return storeLastError();
}

NetAddress netSocketAddress(int slot) {
    if (!validSlot(slot)) return NetAddress{};
    std::lock_guard<std::mutex> guard(tableLock());
    const SocketSlot& entry = socketTable[slot];
    if (entry.socket < 0) return NetAddress{};
    return NetAddress{entry.address.address, entry.address.port};
}

NetAddress netLocalAddress(int slot) {
    const SlotUse use(slot);
    if (use.entry.socket < 0) return NetAddress{};
    SocketAddressV4 bound;
    if (socketBoundAddress(use.entry.socket, &bound) != 0) return NetAddress{};
    return NetAddress{bound.address, bound.port};
}

NetAddress netResolveHost(const char* name, uint16_t port) {
    uint32_t address = 0;
    bool resolved = false;
    if (name == nullptr || name[0] == '\0') {
        int count = 0;
        const char* list = netLocalAddressList(&count, "\n");
        if (list != nullptr && count >= 1) {
            char first[1024];
            size_t length = 0;
            while (length < sizeof first - 1 && list[length] != '\0' && list[length] != '\n')
                ++length;
            std::memcpy(first, list, length);
            first[length] = '\0';
            resolved = resolveHostIpv4(first, &address);
        }
        if (!resolved) resolved = resolveHostIpv4("127.0.0.1", &address);
        if (!resolved) name = "localhost.local";
    }
    if (!resolved && !resolveHostIpv4(name, &address)) {
        storeLastError();
        return NetAddress{};
    }
    return NetAddress{address, swapIfLittleEndian16(port)};
}

const char* formatAddressList(const uint32_t* addresses, int addressCount, const char* separator,
                              int* count) {
    static char list[ADDRESS_LIST_LIMIT + 1];
    if (separator == nullptr) separator = "";
    const size_t separatorLength = std::strlen(separator);
    size_t length = 0;
    list[0] = '\0';
    int listed = 0;
    // Every 127.x.x.x address is this machine's loopback (Debian names the host 127.0.1.1):
    // each goes last, once, in the order met, so a name picks a reachable address first.
    uint32_t loopbacks[LOCAL_ADDRESS_CAPACITY];
    int loopbackCount = 0;
    const auto append = [&](const char* text) {
        appendText(list, length, text);
        appendText(list, length, separator);
        ++listed;
    };
    for (int i = 0; i < addressCount; ++i) {
        const char* text = netAddressText(NetAddress{addresses[i], 0});
        if (length + std::strlen(text) + separatorLength > ADDRESS_LIST_LIMIT) break;
        if ((netAddressHostOrder(NetAddress{addresses[i], 0}) >> 24) == 127) {
            const uint32_t* seen = std::find(loopbacks, loopbacks + loopbackCount, addresses[i]);
            if (seen == loopbacks + loopbackCount && loopbackCount < LOCAL_ADDRESS_CAPACITY)
                loopbacks[loopbackCount++] = addresses[i];
            continue;
        }
        append(text);
    }
    for (int i = 0; i < loopbackCount; ++i) {
        const char* text = netAddressText(NetAddress{loopbacks[i], 0});
        if (length + std::strlen(text) + separatorLength > ADDRESS_LIST_LIMIT) break;
        append(text);
    }
    if (count != nullptr) *count = listed;
    return list;
}

const char* netLocalAddressList(int* count, const char* separator) {
    if (count != nullptr) *count = 0;
    char hostName[128];
    if (!localHostName(hostName, sizeof hostName)) {
        storeLastError();
        return nullptr;
    }
    uint32_t addresses[LOCAL_ADDRESS_CAPACITY];
    const int found = resolveHostIpv4All(hostName, addresses, LOCAL_ADDRESS_CAPACITY);
    storeLastError();
    if (found < 0) return nullptr;
    return formatAddressList(addresses, found, separator, count);
}

const char* netAddressText(NetAddress address) {
    static char text[16];
    uint8_t bytes[4];
    std::memcpy(bytes, &address.address, sizeof bytes);
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

uint32_t netAddressHostOrder(NetAddress address) {
    return swapIfLittleEndian32(address.address);
}

uint16_t netPortHostOrder(NetAddress address) {
    return swapIfLittleEndian16(address.port);
}

NetAddress makeNetAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
    const uint32_t hostOrder =
        uint32_t{a} + uint32_t{b} * 256u + uint32_t{c} * 65536u + uint32_t{d} * 16777216u;
    return NetAddress{swapIfLittleEndian32(hostOrder), swapIfLittleEndian16(port)};
}

const char* netLastErrorText() {
    static char text[16 + 512];
    char message[512];
    if (socketErrorMessage(netLastError, message, sizeof message) == nullptr) return "";
    std::snprintf(text, sizeof text, "%d %s", netLastError.load(), message);
    return text;
}

int getNetLastError() {
    return netLastError;
}

void setNetLastError(int code) {
    netLastError = code;
}

} // namespace tdl
