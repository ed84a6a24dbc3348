// The game's direct socket commands: a flat layer over the socket layer that takes and gives
// the game's values (texts, IPv4 addresses and ports as integers in host byte order) and
// returns the socket layer's results unchanged. Causes are read back with getNetErrorText.
#pragma once

#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// Longest receive of netReceiveString, in bytes.
constexpr int32_t NET_RECEIVE_STRING_LIMIT = 65536;

// 1 when the socket layer started (one more start-up reference), else 0.
int32_t netStartupCommand();
// Drops one start-up reference: netShutdown's result.
int32_t netShutdownCommand();
// TCP listening socket on the port's low 16 bits: slot or -1.
int32_t netListenCommand(int32_t port);
// UDP socket on the port's low 16 bits: slot or -1.
int32_t netOpenUdpCommand(int32_t port);
// Resolves the host with the port's low 16 bits and connects within timeoutMs: slot, or -1
// (also when the name does not resolve).
int32_t netConnectCommand(const StringValue& host, int32_t port, int32_t timeoutMs);
// A waiting connection of a listening slot: its slot with the peer's address in
// peerAddress (host order), or -1 with peerAddress unchanged.
int32_t netAcceptCommand(int32_t slot, int32_t& peerAddress);
// Sends the text's bytes on a TCP slot: the count sent, or -1 (always on a UDP slot).
int32_t netSendString(int32_t slot, const StringValue& text);
// Sends the text's bytes as one datagram to address and port (host order): count or -1.
int32_t netSendUdpTo(int32_t slot, const StringValue& text, int32_t address, int32_t port);
// One receive of at most min(n, 65536) bytes into text: the count (text holds the bytes), or
// 0 (closed), -1 (error), -2 (nothing waiting) with text empty. n <= 0 receives nothing and
// gives -1 with last error 10022. On a UDP slot the sender is then the slot's peer.
int32_t netReceiveString(int32_t slot, StringValue& text, int32_t n);
// The host's first IPv4 address in host order, or -1 when the name does not resolve. The
// address 255.255.255.255 also gives -1: the two cannot be told apart.
int32_t netHostToAddress(const StringValue& host);
// "%d.%d.%d.%d" of an address in host order, the most significant byte first.
StringValue netAddressToText(int32_t address);
// The slot's recorded address and port in host order; 0 for a free slot.
int32_t netSocketPeerAddress(int32_t slot);
int32_t netSocketPeerPort(int32_t slot);
// 1 when the slot's socket was closed, else 0.
int32_t netCloseCommand(int32_t slot);
// Blocking mode on for a non-zero flag, off for 0: the last error.
int32_t netSetBlockingCommand(int32_t slot, int32_t flag);
// This machine's IPv4 addresses joined by "|", the loopback last; "" when none are known.
StringValue getLocalAddressText();
// The socket layer's last error as "code message", or "".
StringValue getNetErrorText();

} // namespace tdl
