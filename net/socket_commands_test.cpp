// Tests of the game's socket commands over real loopback TCP and UDP peers: port
// truncation, receive results and limits, UDP senders, and the address conversions.
#include "net/socket_commands.h"

#include "net/socket_layer.h"
#include "net/threads.h"
#include "platform/sockets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tdl {
namespace {

// SetUp requires the one start-up reference each test begins with, and TearDown drops any extra
// references a test left before dropping that one, so the next test starts from no references.
class SocketCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(netStartupCommand(), 1); }
    void TearDown() override {
        while (netStartupCount > 1)
            netShutdown();
        netShutdown();
    }
    // Reads the port the system actually bound, which is how the tests learn the port behind a
    // listen on port 0.
    static int32_t boundPort(int32_t slot) {
        SocketAddressV4 bound;
        EXPECT_EQ(socketBoundAddress(socketTable[slot].socket, &bound), 0);
        return netPortHostOrder(NetAddress{bound.address, bound.port});
    }
    // Receives until something arrives (up to 5 s); the last result.
    static int32_t receiveWaiting(int32_t slot, StringValue& text, int32_t n) {
        // Starts at -2 (nothing waiting) and retries every 10 ms, 500 times, so it gives up after
        // about 5 s.
        int32_t got = -2;
        for (int i = 0; i < 500 && got == -2; ++i) {
            got = netReceiveString(slot, text, n);
            if (got == -2) threadSleep(10);
        }
        return got;
    }
    struct Pair {
        int32_t listener, client, server, peer;
    };
    // A loopback TCP pair on a system-chosen port; accept is polled for up to 5 s, and both ends
    // are made non-blocking so a receive returns -2 instead of waiting.
    static Pair connectPair() {
        Pair p{};
        p.listener = netListenCommand(0);
        EXPECT_GE(p.listener, 0);
        p.client = netConnectCommand(StringValue("127.0.0.1"), boundPort(p.listener), 20000);
        EXPECT_GE(p.client, 0);
        p.server = -1;
        for (int i = 0; i < 500 && p.server < 0; ++i) {
            p.server = netAcceptCommand(p.listener, p.peer);
            if (p.server < 0) threadSleep(10);
        }
        EXPECT_GE(p.server, 0);
        netSetBlockingCommand(p.server, 0);
        netSetBlockingCommand(p.client, 0);
        return p;
    }
};

TEST_F(SocketCommandsTest, ListenTakesThePortsLow16Bits) {
    // The probe's port is closed and then listened on again as 65536 + port, which must bind the
    // same port if only the low 16 bits are used.
    const int32_t probe = netListenCommand(0);
    ASSERT_GE(probe, 0);
    const int32_t port = boundPort(probe);
    EXPECT_EQ(netCloseCommand(probe), 1);
    const int32_t listener = netListenCommand(65536 + port);
    ASSERT_GE(listener, 0);
    EXPECT_EQ(boundPort(listener), port);
    EXPECT_EQ(netCloseCommand(listener), 1);
    EXPECT_EQ(netCloseCommand(listener), 0); // already closed
}

TEST_F(SocketCommandsTest, TcpStringsRoundTripAndAClosedPeerGivesZero) {
    Pair p = connectPair();
    EXPECT_EQ(static_cast<uint32_t>(p.peer), 0x7F000001u);
    StringValue text("old");
    // Nothing has been sent yet, so the receive gives -2 with the would-block error and clears the
    // old "old" text.
    EXPECT_EQ(netReceiveString(p.server, text, 100), -2);
    EXPECT_EQ(getNetLastError(), SOCKET_ERROR_WOULD_BLOCK);
    EXPECT_STREQ(text.buf, "");
    EXPECT_EQ(netSendString(p.client, StringValue("hello world")), 11);
    // Of the 11 bytes sent, n = 5 takes "hello" and the next receive takes the remaining 6, "
    // world".
    EXPECT_EQ(receiveWaiting(p.server, text, 5), 5); // at most n bytes
    EXPECT_STREQ(text.buf, "hello");
    EXPECT_EQ(text.length, 5);
    EXPECT_EQ(receiveWaiting(p.server, text, 100), 6);
    EXPECT_STREQ(text.buf, " world");
    EXPECT_EQ(netSocketPeerAddress(p.server), 0x7F000001);
    EXPECT_EQ(netCloseCommand(p.client), 1);
    // After the client closes, the server's receive gives 0 and an empty text.
    EXPECT_EQ(receiveWaiting(p.server, text, 100), 0);
    EXPECT_STREQ(text.buf, "");
}

TEST_F(SocketCommandsTest, ReceiveCountsOutsideTheRangeAllocateNothingHuge) {
    Pair p = connectPair();
    ASSERT_EQ(netSendString(p.client, StringValue("abc")), 3);
    StringValue text("keep");
    for (int32_t n : {0, -5, INT32_MIN}) {
        // Clearing the error first shows that each rejected count sets SOCKET_ERROR_INVALID
        // itself.
        setNetLastError(0);
        EXPECT_EQ(netReceiveString(p.server, text, n), -1) << n;
        EXPECT_EQ(getNetLastError(), SOCKET_ERROR_INVALID) << n;
        EXPECT_STREQ(text.buf, "") << n;
    }
    // INT32_MAX receives at most 64 KiB into a buffer of that size.
    EXPECT_EQ(receiveWaiting(p.server, text, INT32_MAX), 3);
    EXPECT_STREQ(text.buf, "abc");
    // The capacity stays near the 64 KiB limit, with 32 bytes of slack, rather than near
    // INT32_MAX.
    EXPECT_LE(text.capacity, static_cast<uint32_t>(NET_RECEIVE_STRING_LIMIT + 32));
}

TEST_F(SocketCommandsTest, UdpSendToDeliversAndRecordsTheSender) {
    // Port 0 leaves a UDP socket unbound: the receiver takes a port the system just gave out.
    const int32_t probe = netListenCommand(0);
    ASSERT_GE(probe, 0);
    const int32_t port = boundPort(probe);
    netCloseCommand(probe);
    const int32_t receiver = netOpenUdpCommand(port);
    const int32_t sender = netOpenUdpCommand(0);
    ASSERT_GE(receiver, 0);
    ASSERT_GE(sender, 0);
    const int32_t loopback = netHostToAddress(StringValue("127.0.0.1"));
    // A UDP slot has no target for a plain send, so it fails with -1.
    EXPECT_EQ(netSendString(sender, StringValue("x")), -1); // no target on a UDP slot
    EXPECT_EQ(netSendUdpTo(sender, StringValue("ping"), loopback, port), 4);
    StringValue text;
    EXPECT_EQ(receiveWaiting(receiver, text, 100), 4);
    EXPECT_STREQ(text.buf, "ping");
    // After the datagram arrives, the receiver's recorded peer is the sender's loopback address
    // and the sender's bound port.
    EXPECT_EQ(netSocketPeerAddress(receiver), loopback);
    EXPECT_EQ(netSocketPeerPort(receiver), boundPort(sender));
    // Slot 1000 is expected to be free, so both of its values are 0.
    EXPECT_EQ(netSocketPeerAddress(1000), 0); // a free slot
    EXPECT_EQ(netSocketPeerPort(1000), 0);
}

TEST_F(SocketCommandsTest, AddressesConvertBothWays) {
    EXPECT_EQ(netHostToAddress(StringValue("127.0.0.1")), 2130706433);
    EXPECT_STREQ(netAddressToText(2130706433).buf, "127.0.0.1");
    EXPECT_STREQ(netAddressToText(-1).buf, "255.255.255.255");
    // Names under the reserved .invalid domain never resolve, so both the lookup and the connect
    // give -1.
    EXPECT_EQ(netHostToAddress(StringValue("no-such-host.invalid")), -1);
    EXPECT_EQ(netConnectCommand(StringValue("no-such-host.invalid"), 80, 100), -1);
    const std::string local = getLocalAddressText().buf;
    EXPECT_EQ(local.substr(local.size() - 9), "127.0.0.1");
    EXPECT_NE(local.back(), '|');
    // Only the fixture's reference is left, since the listing released the one it took.
    EXPECT_EQ(netStartupCount, 1); // the listing dropped its own reference
    // The shutdown returns netShutdown's result, which is checked against the last error; starting
    // again leaves TearDown a reference to drop.
    EXPECT_EQ(netShutdownCommand(), getNetLastError());
    EXPECT_EQ(netStartupCommand(), 1);
}

} // namespace
} // namespace tdl
