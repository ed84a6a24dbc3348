// Tests of the session's making and freeing: its mutex, and the sockets and socket-layer
// start-ups it gives back when it is freed.
#include "net/net_session.h"

#include "net/socket_layer.h"

#include <gtest/gtest.h>

namespace tdl {
namespace {

TEST(NetSession, FreeingClosesItsSocketsAndDropsTwoStartups) {
    NetSession* session = createNetSession();
    ASSERT_NE(session->mutex, nullptr);
    EXPECT_EQ(mutexLock(&session->mutex), MUTEX_OK);
    EXPECT_EQ(mutexUnlock(&session->mutex), MUTEX_OK);

    ASSERT_TRUE(netStartup()); // one the test keeps
    ASSERT_TRUE(netStartup()); // the two a running session holds
    ASSERT_TRUE(netStartup());
    session->listenSocket = netListenTcp(0);
    ASSERT_GE(session->listenSocket, 0);
    session->listenGeneration = netSlotGeneration(session->listenSocket);
    const int kept = netOpenUdp(0);
    ASSERT_GE(kept, 0);
    const int listener = session->listenSocket;

    destroyNetSession(session);
    EXPECT_EQ(socketTable[listener].socket, -1);
    EXPECT_NE(socketTable[kept].socket, -1); // not the session's, and a start-up remains
    EXPECT_EQ(netStartupCount, 1);
    EXPECT_EQ(netShutdown(), 0);
    EXPECT_EQ(socketTable[kept].socket, -1);
}

} // namespace
} // namespace tdl
