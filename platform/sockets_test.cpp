// The sockets service's promises to programs it starts and to the error codes: sockets are
// not inherited by started programs, and system errors arrive as the engine's codes.
#include "platform/sockets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <fcntl.h>

namespace tdl {
namespace {

// True when the descriptor's FD_CLOEXEC flag is set, so an exec in a started program closes it.
bool closesOnExec(int32_t socket) {
    return (fcntl(socket, F_GETFD) & FD_CLOEXEC) != 0;
}

// Binding to loopback with port 0 lets the system pick a free port, read back with
// socketBoundAddress. The blocking connect completes because the backlog queues it before accept.
// The listener, the accepted socket and the UDP socket must all be close-on-exec.
TEST(SocketsService, SocketsAreNotInheritedBySpawnedPrograms) {
    const int32_t listener = openSocket(false);
    ASSERT_GE(listener, 0);
    EXPECT_TRUE(closesOnExec(listener));
    SocketAddressV4 loopback;
    ASSERT_TRUE(resolveHostIpv4("127.0.0.1", &loopback.address));
    ASSERT_EQ(bindSocket(listener, loopback), 0);
    ASSERT_EQ(listenOnSocket(listener, 1), 0);
    SocketAddressV4 bound;
    ASSERT_EQ(socketBoundAddress(listener, &bound), 0);

    const int32_t client = openSocket(false);
    ASSERT_EQ(connectSocket(client, bound), 0);
    SocketAddressV4 peer;
    const int32_t accepted = acceptOnSocket(listener, &peer);
    ASSERT_GE(accepted, 0);
    EXPECT_TRUE(closesOnExec(accepted));
    EXPECT_EQ(peer.address, loopback.address);

    const int32_t udp = openSocket(true);
    EXPECT_TRUE(closesOnExec(udp));
    for (int32_t socket : {listener, client, accepted, udp})
        EXPECT_EQ(closeSocket(socket), 0);
}

// Handle -1 fails with EBADF, mapped to SOCKET_ERROR_NOT_SOCKET, and the next successful call
// clears it. A non-blocking UDP socket with no datagram fails with EAGAIN, i.e.
// SOCKET_ERROR_WOULD_BLOCK. An empty host name must give one of the resolver codes.
TEST(SocketsService, FailuresGiveTheEngineCodesAndSuccessClearsThem) {
    char byte = 0;
    EXPECT_EQ(receiveOnSocket(-1, &byte, 1, nullptr), -1);
    EXPECT_EQ(socketLastError(), SOCKET_ERROR_NOT_SOCKET);
    const int32_t udp = openSocket(true);
    EXPECT_EQ(socketLastError(), SOCKET_ERROR_NONE);
    EXPECT_EQ(setSocketNonBlocking(udp, true), 0);
    EXPECT_EQ(receiveOnSocket(udp, &byte, 1, nullptr), -1);
    EXPECT_EQ(socketLastError(), SOCKET_ERROR_WOULD_BLOCK);
    closeSocket(udp);

    uint32_t address = 0;
    EXPECT_FALSE(resolveHostIpv4("", &address));
    EXPECT_GE(socketLastError(), 11001);
    EXPECT_LE(socketLastError(), 11004);

    // Every code has the system's message; unknown codes have none.
    char text[256];
    for (int code : {0, 8, SOCKET_ERROR_WOULD_BLOCK, SOCKET_ERROR_REFUSED, SOCKET_ERROR_SYSTEM,
                     SOCKET_ERROR_HOST_NOT_FOUND}) {
        ASSERT_NE(socketErrorMessage(code, text, sizeof text), nullptr) << code;
        EXPECT_GT(std::strlen(text), 0u) << code;
    }
    // 12345 is in neither table, so there is no message.
    EXPECT_EQ(socketErrorMessage(12345, text, sizeof text), nullptr);
}

} // namespace
} // namespace tdl
