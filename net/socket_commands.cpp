// The game's direct socket commands over the socket layer: value conversion between the
// game's host-order integers and texts and the layer's network-order addresses.
#include "net/socket_commands.h"

#include "net/socket_layer.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace tdl {

namespace {

// Swaps the bytes only on little-endian hosts, since on big-endian hosts host order already is
// network order; for example 0x7F000001 on a little-endian host becomes 0x0100007F, whose bytes in
// memory read 7F 00 00 01.
uint32_t toNetworkOrder32(uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(v);
    return v;
}

uint16_t toNetworkOrder16(uint16_t v) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap16(v);
    return v;
}

// Going through uint32_t keeps only the low 16 bits, so 65536 + 80 gives 80 and -1 gives 65535.
uint16_t lowPort(int32_t port) {
    return static_cast<uint16_t>(static_cast<uint32_t>(port));
}

} // namespace

int32_t netStartupCommand() {
    return netStartup() ? 1 : 0;
}

int32_t netShutdownCommand() {
    return netShutdown();
}

int32_t netListenCommand(int32_t port) {
    return netListenTcp(lowPort(port));
}

int32_t netOpenUdpCommand(int32_t port) {
    return netOpenUdp(lowPort(port));
}

int32_t netConnectCommand(const StringValue& host, int32_t port, int32_t timeoutMs) {
    const NetAddress address = netResolveHost(host.buf, lowPort(port));
    // An address of 0 is taken as a failed resolution, so no connect is tried.
    if (address.address == 0) return -1;
    return netConnectTcp(address, timeoutMs);
}

int32_t netAcceptCommand(int32_t slot, int32_t& peerAddress) {
    NetAddress peer;
    const int accepted = netAcceptTcp(slot, &peer);
    // peerAddress is written only for an accepted connection, so on -1 the caller's value stays as
    // it was.
    if (accepted >= 0) peerAddress = static_cast<int32_t>(netAddressHostOrder(peer));
    return accepted;
}

int32_t netSendString(int32_t slot, const StringValue& text) {
    return netSend(slot, text.buf, text.length, nullptr);
}

int32_t netSendUdpTo(int32_t slot, const StringValue& text, int32_t address, int32_t port) {
    // The game passes host order, so both the address and the port are converted before they reach
    // the layer.
    const NetAddress target{toNetworkOrder32(static_cast<uint32_t>(address)),
                            toNetworkOrder16(lowPort(port))};
    return netSend(slot, text.buf, text.length, &target);
}

int32_t netReceiveString(int32_t slot, StringValue& text, int32_t n) {
    // Non-positive counts are rejected before any reservation, so 0, -5 or INT32_MIN allocate
    // nothing and only clear the text.
    if (n <= 0) {
        text = "";
        setNetLastError(SOCKET_ERROR_INVALID);
        return -1;
    }
    // Clamps the count so a huge n cannot make a huge buffer: n = INT32_MAX reserves 65536 bytes,
    // while n = 5 reserves 5.
    const int32_t size = n < NET_RECEIVE_STRING_LIMIT ? n : NET_RECEIVE_STRING_LIMIT;
    stringReserve(text, static_cast<uint32_t>(size), true);
    const int received = netReceive(slot, text.buf, size, 0);
    // For 0 (closed), -1 (error) or -2 (nothing waiting), the text is emptied so no bytes from an
    // earlier receive are left in it.
    if (received < 1) {
        text = "";
        return received;
    }
    text.buf[received] = '\0';
    // The length comes from the receive count rather than from the terminator, so received NUL
    // bytes still count.
    text.length = received;
    return received;
}

int32_t netHostToAddress(const StringValue& host) {
    const NetAddress address = netResolveHost(host.buf, 0);
    if (address.address == 0) return -1;
    return static_cast<int32_t>(netAddressHostOrder(address));
}

StringValue netAddressToText(int32_t address) {
    const auto v = static_cast<uint32_t>(address);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(v >> 24),
                  static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>(v & 0xFF));
    return StringValue(text);
}

int32_t netSocketPeerAddress(int32_t slot) {
    return static_cast<int32_t>(netAddressHostOrder(netSocketAddress(slot)));
}

int32_t netSocketPeerPort(int32_t slot) {
    return netPortHostOrder(netSocketAddress(slot));
}

int32_t netCloseCommand(int32_t slot) {
    // The layer's 0 means closed; a slot that was already closed gives 0 here.
    return netCloseSocket(slot) == 0 ? 1 : 0;
}

int32_t netSetBlockingCommand(int32_t slot, int32_t flag) {
    return netSetBlocking(slot, flag != 0 ? 1 : 0);
}

StringValue getLocalAddressText() {
    // Takes a start-up reference of its own so the list can be read even when the game has not
    // started the layer; the netShutdown below releases it.
    netStartup();
    int count = 0;
    char joined[4096] = "";
    if (const char* list = netLocalAddressList(&count, "|")) {
        std::snprintf(joined, sizeof joined, "%s", list);
        // snprintf cuts a list longer than 4095 characters, and the text then ends at its last
        // '|'.
        if (char* last = std::strrchr(joined, '|')) *last = '\0';
    }
    // The reference taken above is dropped whether or not a list came back.
    netShutdown();
    // A count below 1 gives "" even when some text came back.
    return StringValue(count >= 1 ? joined : "");
}

StringValue getNetErrorText() {
    return StringValue(netLastErrorText());
}

} // namespace tdl
