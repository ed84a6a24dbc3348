// Test helper (header only) for the tests and benchmarks that play a server on this
// machine: a blocking TCP socket listening on 127.0.0.1 at a port the system picks.
#pragma once

#include "platform/sockets.h"

#include <cstdint>

namespace tdl::testing {

// The listening socket, with its port (host byte order) in *port; -1 when it cannot be made.
inline int32_t listenOnLoopback(uint16_t* port, int backlog = 16) {
    const int32_t listener = openSocket(false);
    if (listener < 0) return -1;
    setSocketReuseAddress(listener);
    SocketAddressV4 address;
    address.family = SOCKET_FAMILY_IPV4;
    address.address = __builtin_bswap32(0x7F000001u);
    SocketAddressV4 bound;
    if (bindSocket(listener, address) != 0 || listenOnSocket(listener, backlog) != 0 ||
        socketBoundAddress(listener, &bound) != 0) {
        closeSocket(listener);
        return -1;
    }
    *port = __builtin_bswap16(bound.port);
    return listener;
}

} // namespace tdl::testing
