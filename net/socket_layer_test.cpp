// Tests of the socket layer over loopback TCP and UDP with ephemeral ports: start-up
// counting, the slot table (lowest free slot, exhaustion, numbers outside it), connect,
// accept, send and receive results, the address helpers, and game threads still inside
// socket calls while the process exits.
#include "net/socket_layer.h"

#include "net/threads.h"
#include "platform/sockets.h"
#include "testing/child_process.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tdl {
namespace {

class SocketLayerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(netStartup()); }
    void TearDown() override {
        while (netStartupCount > 1)
            netShutdown();
        netShutdown();
    }

    // The port the system gave a socket bound to port 0.
    static uint16_t boundPort(int slot) {
        SocketAddressV4 bound;
        EXPECT_EQ(socketBoundAddress(socketTable[slot].socket, &bound), 0);
        return netPortHostOrder(NetAddress{bound.address, bound.port});
    }

    static NetAddress loopback(uint16_t port) {
        const NetAddress address = netResolveHost("127.0.0.1", port);
        EXPECT_EQ(netAddressHostOrder(address), 0x7F000001u);
        return address;
    }

    // Waits up to 5 s for the slot to become readable.
    static bool waitReadable(int slot) {
        for (int i = 0; i < 500; ++i) {
            if (netPollReadable(slot) == 1) return true;
            threadSleep(10);
        }
        return false;
    }

    // A listener, a client connected to it and the accepted server end.
    struct Connection {
        int listener = -1;
        int client = -1;
        int server = -1;
        NetAddress clientAddress; // the client's end as the server sees it
    };

    static Connection connectPair() {
        Connection c;
        c.listener = netListenTcp(0);
        EXPECT_GE(c.listener, 0);
        c.client = netConnectTcp(loopback(boundPort(c.listener)), 2000);
        EXPECT_GE(c.client, 0);
        EXPECT_TRUE(waitReadable(c.listener));
        c.server = netAcceptTcp(c.listener, &c.clientAddress);
        EXPECT_GE(c.server, 0);
        return c;
    }

    static SocketAddressV4 toSocketAddressForTest(NetAddress address) {
        SocketAddressV4 result;
        result.family = SOCKET_FAMILY_IPV4;
        result.address = address.address;
        result.port = address.port;
        return result;
    }

    // A UDP port nothing is bound to just now.
    static uint16_t freeUdpPort() {
        const int32_t probe = openSocket(true);
        SocketAddressV4 any;
        EXPECT_EQ(bindSocket(probe, any), 0);
        SocketAddressV4 bound;
        EXPECT_EQ(socketBoundAddress(probe, &bound), 0);
        closeSocket(probe);
        return netPortHostOrder(NetAddress{bound.address, bound.port});
    }
};

TEST_F(SocketLayerTest, StartupsAreCountedAndTheLastShutdownClosesEverySocket) {
    ASSERT_TRUE(netStartup());
    const int slot = netListenTcp(0);
    ASSERT_GE(slot, 0);
    const int32_t handle = socketTable[slot].socket;
    EXPECT_EQ(netShutdown(), 1);
    EXPECT_EQ(socketTable[slot].socket, handle);
    EXPECT_EQ(pollSocketReadable(handle), 0); // still open
    EXPECT_EQ(netShutdown(), 0);
    EXPECT_EQ(netStartupCount, 0);
    EXPECT_EQ(socketTable[slot].socket, -1);
    EXPECT_EQ(pollSocketReadable(handle), -1); // closed
    // A shutdown with nothing left cleans up again and stays at 0.
    EXPECT_EQ(netShutdown(), 0);
    EXPECT_EQ(netStartupCount, 0);
}

TEST_F(SocketLayerTest, TcpBytesArriveAndAnEmptySocketGivesMinusTwo) {
    const Connection c = connectPair();
    // Slots are taken lowest first.
    EXPECT_EQ(c.listener, 0);
    EXPECT_EQ(c.client, 1);
    EXPECT_EQ(c.server, 2);
    EXPECT_EQ(netAddressHostOrder(c.clientAddress), 0x7F000001u);
    EXPECT_EQ(netPortHostOrder(c.clientAddress), boundPort(c.client));
    EXPECT_EQ(netSocketAddress(c.server).port, c.clientAddress.port);
    EXPECT_EQ(netSocketAddress(c.client).port, loopback(boundPort(c.listener)).port);

    char buffer[16] = {};
    EXPECT_EQ(netPollReadable(c.server), -2);
    EXPECT_EQ(netReceive(c.server, buffer, sizeof buffer, 0), -2);
    EXPECT_EQ(netLastError, SOCKET_ERROR_WOULD_BLOCK);
    EXPECT_EQ(netReceive(c.server, buffer, 4, 1), -2);

    EXPECT_EQ(netSend(c.client, "hello", 5, nullptr), 5);
    EXPECT_EQ(netSend(c.client, "x", 0, nullptr), 0);
    ASSERT_TRUE(waitReadable(c.server));
    EXPECT_EQ(netReceive(c.server, buffer, 5, 1), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(netReceive(c.server, buffer, 0, 1), 0);
    EXPECT_EQ(netReceive(c.server, buffer, -3, 1), -3);
}

TEST_F(SocketLayerTest, FillAllWaitsForTheRestAndPeerCloseGivesZero) {
    const Connection c = connectPair();
    EXPECT_EQ(netSend(c.client, "abc", 3, nullptr), 3);
    std::thread later([&] {
        threadSleep(100);
        netSend(c.client, "def", 3, nullptr);
    });
    char buffer[8] = {};
    EXPECT_EQ(netReceive(c.server, buffer, 6, 1), 6);
    later.join();
    EXPECT_EQ(std::string(buffer, 6), "abcdef");

    // Bytes that arrived before the close are not enough: a fill-all that meets the end
    // reports the close.
    EXPECT_EQ(netSend(c.client, "ab", 2, nullptr), 2);
    EXPECT_EQ(netCloseSocket(c.client), 0);
    ASSERT_TRUE(waitReadable(c.server));
    EXPECT_EQ(netReceive(c.server, buffer, 6, 1), 0);
    EXPECT_EQ(netReceive(c.server, buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(netSocketAddress(c.client).address, 0u); // the slot is free again
}

TEST_F(SocketLayerTest, SendingToAClosedPeerFailsWithoutASignal) {
    const Connection c = connectPair();
    EXPECT_EQ(netCloseSocket(c.server), 0);
    int result = 0;
    for (int i = 0; i < 200 && result != -1; ++i) {
        result = netSend(c.client, "data", 4, nullptr);
        threadSleep(5);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(netLastError, SOCKET_ERROR_CONNECTION_RESET);
}

TEST_F(SocketLayerTest, BlockingModeCanBeSwitchedBothWays) {
    const Connection c = connectPair();
    char buffer[4];
    // Blocking: the receive waits for the byte sent a little later.
    EXPECT_EQ(netSetBlocking(c.server, 1), 0);
    std::thread sender([&] {
        threadSleep(100);
        netSend(c.client, "x", 1, nullptr);
    });
    EXPECT_EQ(netReceive(c.server, buffer, sizeof buffer, 0), 1);
    sender.join();
    // Non-blocking again: nothing waiting gives -2 at once (the late byte only stops a
    // wrongly blocking receive from hanging the test).
    EXPECT_EQ(netSetBlocking(c.server, 0), 0);
    std::thread rescue([&] {
        threadSleep(3000);
        netSend(c.client, "y", 1, nullptr);
    });
    EXPECT_EQ(netReceive(c.server, buffer, sizeof buffer, 0), -2);
    rescue.join();
}

TEST_F(SocketLayerTest, AcceptFailures) {
    const int listener = netListenTcp(0);
    ASSERT_GE(listener, 0);
    EXPECT_EQ(netAcceptTcp(listener, nullptr), -1);
    EXPECT_EQ(netLastError, SOCKET_ERROR_WOULD_BLOCK);
    const int udp = netOpenUdp(0);
    ASSERT_GE(udp, 0);
    setNetLastError(77);
    EXPECT_EQ(netAcceptTcp(udp, nullptr), -1);
    EXPECT_EQ(getNetLastError(), 0);
}

TEST_F(SocketLayerTest, FailedOpensLeaveTheCauseAndTheSlotFree) {
    const int listener = netListenTcp(0);
    ASSERT_EQ(listener, 0);
    const uint16_t port = boundPort(listener);
    // The port is taken by a listener.
    EXPECT_EQ(netListenTcp(port), -1);
    EXPECT_EQ(netLastError, SOCKET_ERROR_ADDRESS_IN_USE);
    EXPECT_EQ(findFreeSocketSlot(), 1);
    // Nothing listens any more: the connection is refused and its slot released.
    EXPECT_EQ(netCloseSocket(listener), 0);
    EXPECT_EQ(netConnectTcp(loopback(port), 2000), -1);
    EXPECT_EQ(netLastError, SOCKET_ERROR_REFUSED);
    EXPECT_EQ(findFreeSocketSlot(), 0);
    // An all-zero address is refused before anything is made.
    EXPECT_EQ(netConnectTcp(NetAddress{}, 100), -1);
    EXPECT_EQ(findFreeSocketSlot(), 0);
}

TEST_F(SocketLayerTest, AConnectionThatDoesNotFinishInTimeIsClosed) {
    // A listener that never accepts: once its queue is full the system leaves further
    // connections pending.
    const int listener = netListenTcp(0);
    ASSERT_GE(listener, 0);
    const NetAddress target = loopback(boundPort(listener));
    int timedOut = -1;
    for (int i = 0; i < 64 && timedOut < 0; ++i) {
        const int freeBefore = findFreeSocketSlot();
        if (netConnectTcp(target, 200) < 0) {
            EXPECT_EQ(netLastError, NET_ERROR_CONNECT_TIMED_OUT);
            EXPECT_EQ(findFreeSocketSlot(), freeBefore);
            timedOut = i;
        }
    }
    EXPECT_GE(timedOut, 0);
}

TEST(SocketLayerWait, TimeOutsAreClampedToThirtySeconds) {
    const struct {
        int requested;
        int waited;
    } cases[] = {{0, 30000},     {-5, 30000},  {45000, 30000}, {30000, 30000},
                 {30001, 30000}, {1500, 1500}, {1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(connectWaitMilliseconds(c.requested), c.waited) << c.requested;
    }
}

TEST_F(SocketLayerTest, UdpDatagramsCarryTheirSender) {
    const uint16_t port = freeUdpPort();
    const int receiver = netOpenUdp(port);
    ASSERT_GE(receiver, 0);
    EXPECT_EQ(boundPort(receiver), port);
    const int sender = netOpenUdp(0);
    ASSERT_GE(sender, 0);
    EXPECT_EQ(boundPort(sender), 0); // port 0: not bound
    EXPECT_EQ(socketTable[sender].isUdp, 1);

    const NetAddress target = loopback(port);
    const NetAddress zero{};
    EXPECT_EQ(netSend(sender, "ping", 4, nullptr), -1);
    EXPECT_EQ(netSend(sender, "ping", 4, &zero), -1);
    EXPECT_EQ(netSend(sender, "ping", 4, &target), 4);
    ASSERT_TRUE(waitReadable(receiver));
    char buffer[16] = {};
    EXPECT_EQ(netReceive(receiver, buffer, sizeof buffer, 0), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    const NetAddress from = netSocketAddress(receiver);
    EXPECT_EQ(netAddressHostOrder(from), 0x7F000001u);
    EXPECT_EQ(netPortHostOrder(from), boundPort(sender));

    // Nothing waiting: -2, and the sender record is cleared.
    EXPECT_EQ(netReceive(receiver, buffer, sizeof buffer, 0), -2);
    EXPECT_EQ(netSocketAddress(receiver).address, 0u);
    EXPECT_EQ(netSocketAddress(receiver).port, 0u);

    // A datagram larger than the buffer is an error, not a silent cut.
    EXPECT_EQ(netSend(sender, "0123456789", 10, &target), 10);
    ASSERT_TRUE(waitReadable(receiver));
    EXPECT_EQ(netReceive(receiver, buffer, 4, 0), -1);
    EXPECT_EQ(netLastError, SOCKET_ERROR_MESSAGE_SIZE);
}

TEST_F(SocketLayerTest, AFullTableGivesErrorEightEverywhere) {
    const int listener = netListenTcp(0);
    ASSERT_EQ(listener, 0);
    const int client = netConnectTcp(loopback(boundPort(listener)), 2000);
    ASSERT_EQ(client, 1);
    ASSERT_TRUE(waitReadable(listener));
    // Every other slot taken by a handle that is no socket.
    constexpr int32_t NOT_A_SOCKET = 1 << 30;
    for (int i = 2; i < SOCKET_SLOT_COUNT; ++i)
        socketTable[i].socket = NOT_A_SOCKET;

    EXPECT_EQ(findFreeSocketSlot(), -1);
    EXPECT_EQ(netLastError, NET_ERROR_NO_FREE_SLOT);
    // The accepted connection is closed again; the client sees its end.
    setNetLastError(0);
    EXPECT_EQ(netAcceptTcp(listener, nullptr), -1);
    EXPECT_EQ(netLastError, NET_ERROR_NO_FREE_SLOT);
    ASSERT_TRUE(waitReadable(client));
    char byte;
    EXPECT_EQ(netReceive(client, &byte, 1, 0), 0);
    for (int (*open)() : {+[] { return netListenTcp(0); }, +[] { return netOpenUdp(0); },
                          +[] { return netConnectTcp(makeNetAddress(1, 0, 0, 127, 9), 100); }}) {
        setNetLastError(0);
        EXPECT_EQ(open(), -1);
        EXPECT_EQ(netLastError, NET_ERROR_NO_FREE_SLOT);
    }
    // The lowest free slot is the one taken.
    socketTable[700].socket = -1;
    socketTable[5].socket = -1;
    EXPECT_EQ(findFreeSocketSlot(), 5);
    EXPECT_EQ(netOpenUdp(0), 5);
    for (int i = 2; i < SOCKET_SLOT_COUNT; ++i)
        if (socketTable[i].socket == NOT_A_SOCKET) socketTable[i].socket = -1;
}

TEST_F(SocketLayerTest, TwoThreadsOpeningAtOnceNeverShareASlot) {
    // The session worker and the main thread both take and release slots.
    constexpr int PER_THREAD = 300;
    std::vector<int> slots[2];
    auto openMany = [&](int which) {
        for (int i = 0; i < PER_THREAD; ++i) {
            slots[which].push_back(netOpenUdp(0));
            if (i % 3 == 2) netCloseSocket(slots[which][i - 1]);
        }
    };
    std::thread other(openMany, 1);
    openMany(0);
    other.join();
    std::vector<int> owner(SOCKET_SLOT_COUNT, -1);
    for (int which = 0; which < 2; ++which) {
        for (int i = 0; i < PER_THREAD; ++i) {
            const int slot = slots[which][i];
            ASSERT_GE(slot, 0);
            if (i % 3 == 1) continue; // closed again; the slot may have been taken anew
            EXPECT_EQ(owner[slot], -1) << "slot " << slot << " handed out twice";
            owner[slot] = which;
        }
    }
    // Each kept slot holds a socket of its own.
    std::vector<int32_t> handles;
    for (int slot = 0; slot < SOCKET_SLOT_COUNT; ++slot)
        if (owner[slot] != -1) handles.push_back(socketTable[slot].socket);
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
    EXPECT_EQ(handles.size(), 2u * PER_THREAD * 2 / 3);
}

// CPU time a thread has used, in milliseconds.
double threadCpuMs(std::thread& thread) {
    clockid_t clock;
    EXPECT_EQ(pthread_getcpuclockid(thread.native_handle(), &clock), 0);
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

TEST_F(SocketLayerTest, ASlotBeingOpenedIsNeitherFreedNorClosedUnderItsOpener) {
    // A listener whose queue holds one connection, never accepted: a second connection to it
    // stays under way until its time-out.
    const int32_t listener = openSocket(false);
    SocketAddressV4 local = toSocketAddressForTest(loopback(0));
    ASSERT_EQ(bindSocket(listener, local), 0);
    ASSERT_EQ(listenOnSocket(listener, 0), 0);
    SocketAddressV4 bound;
    ASSERT_EQ(socketBoundAddress(listener, &bound), 0);
    const NetAddress target{bound.address, bound.port};
    ASSERT_GE(netConnectTcp(target, 2000), 0);

    const int openersSlot = findFreeSocketSlot();
    std::atomic<int> opened{0}, openError{0};
    std::thread opener([&] {
        opened = netConnectTcp(target, 1500);
        openError = netLastError.load();
    });
    for (int i = 0; i < 1000 && findFreeSocketSlot() == openersSlot; ++i)
        threadSleep(1);
    threadSleep(100); // the opener waits for its connection now
    // Another thread closes the opener's slot number, shuts the library down and starts it
    // again, then opens a socket of its own: none of it touches the opener's slot.
    EXPECT_EQ(netCloseSocket(openersSlot), -1);
    EXPECT_EQ(netShutdown(), 0);
    ASSERT_TRUE(netStartup());
    const uint16_t port = freeUdpPort();
    const int udp = netOpenUdp(port);
    ASSERT_GE(udp, 0);
    EXPECT_NE(udp, openersSlot);
    opener.join();
    EXPECT_EQ(opened, -1);
    EXPECT_EQ(openError, NET_ERROR_CONNECT_TIMED_OUT);
    EXPECT_EQ(findFreeSocketSlot(), openersSlot); // the opener gave its slot back

    // The other socket is untouched by the opener's clean-up: it still carries datagrams.
    const NetAddress self = loopback(port);
    EXPECT_EQ(netSend(udp, "ok", 2, &self), 2);
    ASSERT_TRUE(waitReadable(udp));
    char buffer[4] = {};
    EXPECT_EQ(netReceive(udp, buffer, sizeof buffer, 0), 2);
    EXPECT_EQ(std::string(buffer, 2), "ok");
    closeSocket(listener);
}

TEST_F(SocketLayerTest, SlotsAreReadUnderTheLockWhileAnotherThreadOpensAndClosesThem) {
    // One thread opens and closes a UDP socket on the same slot over and over, while this one
    // reads that slot's handle and address. Run under ThreadSanitizer, an unlocked read is a
    // reported race; here each read sees a free slot or the open one, never a mix.
    const uint16_t port = freeUdpPort();
    const int slot = findFreeSocketSlot();
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop) {
            const int opened = netOpenUdp(port);
            EXPECT_EQ(opened, slot);
            netCloseSocket(opened);
        }
    });
    const NetAddress nowhere = loopback(9);
    int reads = 0, seenOpen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((reads < 2000 || seenOpen < 20) && std::chrono::steady_clock::now() < deadline) {
        ++reads;
        const NetAddress address = netSocketAddress(slot);
        EXPECT_EQ(address.address, 0u);
        EXPECT_TRUE(address.port == 0 || netPortHostOrder(address) == port) << address.port;
        if (address.port != 0) ++seenOpen;
        netPollReadable(slot); // 1 too: the refused datagrams leave an error pending
        const int sent = netSend(slot, "x", 1, &nowhere);
        EXPECT_TRUE(sent == 1 || sent == -1) << sent;
    }
    stop = true;
    churn.join();
    EXPECT_GE(seenOpen, 20);
}

TEST_F(SocketLayerTest, ClosingASocketAnotherThreadWaitsOnWakesIt) {
    // A blocking receive in one thread, the slot closed by another: the receive ends at once
    // (the close shuts the socket down) and only then is the handle closed, so its number
    // cannot meanwhile go to a new socket.
    const Connection c = connectPair();
    ASSERT_EQ(netSetBlocking(c.server, 1), 0);
    std::atomic<int> received{-5};
    std::thread receiver([&] {
        char buffer[4];
        received = netReceive(c.server, buffer, sizeof buffer, 0);
    });
    threadSleep(100);
    EXPECT_EQ(netCloseSocket(c.server), 0);
    for (int i = 0; i < 200 && received == -5; ++i)
        threadSleep(5);
    EXPECT_EQ(received, 0); // woken, as by the end of the connection
    if (received == -5) netSend(c.client, "x", 1, nullptr); // rescue a receive left waiting
    receiver.join();
    EXPECT_EQ(netSocketAddress(c.server).port, 0u); // the slot is free
}

TEST_F(SocketLayerTest, SendAndFillAllReceiveWaitWithoutSpinning) {
    const Connection c = connectPair();
    // A peer that never reads: the send fills the buffers on both sides and then waits.
    const std::vector<char> lots(64 << 20, 'z');
    std::atomic<int> sent{0};
    std::thread sender(
        [&] { sent = netSend(c.client, lots.data(), static_cast<int>(lots.size()), nullptr); });
    threadSleep(100);
    const double sendCpuBefore = threadCpuMs(sender);
    threadSleep(500);
    EXPECT_LT(threadCpuMs(sender) - sendCpuBefore, 100.0); // a spinning send uses ~500 ms
    EXPECT_EQ(sent, 0);                                    // still under way
    EXPECT_EQ(netCloseSocket(c.server), 0);                // the peer goes: the send fails
    sender.join();
    EXPECT_EQ(sent, -1);

    // A fill-all receive whose peer stays silent after the first bytes waits the same way.
    const Connection d = connectPair();
    EXPECT_EQ(netSend(d.client, "ab", 2, nullptr), 2);
    ASSERT_TRUE(waitReadable(d.server));
    char buffer[4] = {};
    std::atomic<int> received{0};
    std::thread receiver([&] { received = netReceive(d.server, buffer, 4, 1); });
    threadSleep(100);
    const double receiveCpuBefore = threadCpuMs(receiver);
    threadSleep(500);
    EXPECT_LT(threadCpuMs(receiver) - receiveCpuBefore, 100.0);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(netSend(d.client, "cd", 2, nullptr), 2);
    receiver.join();
    EXPECT_EQ(received, 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
}

TEST_F(SocketLayerTest, SendsThatNeverWaitAndASendCutOffByItsLimit) {
    const Connection c = connectPair();
    EXPECT_EQ(netPollWritable(c.client), 1);
    EXPECT_EQ(netSendSome(c.client, "x", 0), 0);
    // A peer that never reads: the socket takes bytes until its buffers are full, then none.
    const std::vector<char> block(1 << 16, 'q');
    long long taken = 0;
    int last = 0;
    while ((last = netSendSome(c.client, block.data(), static_cast<int>(block.size()))) > 0)
        taken += last;
    EXPECT_EQ(last, -2);
    EXPECT_EQ(netLastError, SOCKET_ERROR_WOULD_BLOCK);
    EXPECT_EQ(netPollWritable(c.client), -2);
    EXPECT_GT(taken, 0);

    // Every byte the socket took arrives; the write side works again once the peer reads.
    std::vector<char> buffer(1 << 16);
    long long received = 0;
    while (received < taken) {
        ASSERT_TRUE(waitReadable(c.server));
        const int got = netReceive(c.server, buffer.data(), static_cast<int>(buffer.size()), 0);
        ASSERT_GT(got, 0);
        received += got;
    }
    EXPECT_EQ(received, taken);
    EXPECT_EQ(netPollWritable(c.client), 1);

    // A send cut off by its limit midway shuts the connection down: the peer reads part of it
    // and then the end of the stream, never the bytes of a later send after a cut message.
    const std::vector<char> lots(64 << 20, 'z');
    EXPECT_EQ(netSendWithin(c.client, lots.data(), static_cast<int>(lots.size()), 200), -1);
    EXPECT_EQ(netLastError, SOCKET_ERROR_WOULD_BLOCK);
    EXPECT_EQ(netSend(c.client, "tail", 4, nullptr), -1);
    long long cutReceived = 0;
    int got = 0;
    for (;;) {
        ASSERT_TRUE(waitReadable(c.server));
        got = netReceive(c.server, buffer.data(), static_cast<int>(buffer.size()), 0);
        if (got <= 0) break;
        EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + got, 'z'), got);
        cutReceived += got;
    }
    EXPECT_EQ(got, 0);
    EXPECT_GT(cutReceived, 0);
    EXPECT_LT(cutReceived, static_cast<long long>(lots.size()));

    const int udp = netOpenUdp(0);
    ASSERT_GE(udp, 0);
    EXPECT_EQ(netSendSome(udp, "u", 1), -1);
    EXPECT_EQ(netSendSome(-1, "u", 1), -1);
    EXPECT_EQ(netPollWritable(-1), -1);
}

TEST_F(SocketLayerTest, AnotherThreadsErrorsDoNotCutASendOrAReceiveShort) {
    // The last error is shared by every thread. A send waiting on a slower reader, and a
    // fill-all receive waiting for the rest, must still finish while other threads' calls
    // keep overwriting it (a race: a few rounds with small buffers give it many chances).
    std::atomic<bool> running{true};
    std::vector<std::thread> overwriters;
    for (int i = 0; i < 3; ++i)
        overwriters.emplace_back([&] {
            while (running)
                setNetLastError(0);
        });
    // 16 MiB through 32 KB buffers: hundreds of waits on each side per round, and an end in
    // good time even in the slowest tree.
    const std::vector<char> lots(16 << 20, 'w');
    for (int round = 0; round < 3; ++round) {
        const Connection c = connectPair();
        const int small = 32768;
        setsockopt(socketTable[c.client].socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        setsockopt(socketTable[c.server].socket, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        std::atomic<int> received{0};
        std::thread reader([&] {
            std::vector<char> buffer(lots.size());
            received = netReceive(c.server, buffer.data(), static_cast<int>(buffer.size()), 1);
        });
        const int sent = netSend(c.client, lots.data(), static_cast<int>(lots.size()), nullptr);
        netCloseSocket(c.client); // a cut-short send must not leave the reader waiting
        reader.join();
        netCloseSocket(c.server);
        netCloseSocket(c.listener);
        EXPECT_EQ(sent, static_cast<int>(lots.size())) << round;
        EXPECT_EQ(received, static_cast<int>(lots.size())) << round;
    }
    running = false;
    for (std::thread& t : overwriters)
        t.join();
}

TEST_F(SocketLayerTest, NumbersOutsideTheTableActAsFreeSlots) {
    char buffer[4];
    const NetAddress target = loopback(9);
    for (int slot : {-1, SOCKET_SLOT_COUNT, 5000, -70000}) {
        EXPECT_EQ(netSend(slot, "a", 1, &target), -1) << slot;
        EXPECT_EQ(netReceive(slot, buffer, sizeof buffer, 0), -1) << slot;
        EXPECT_EQ(netReceive(slot, buffer, sizeof buffer, 1), -1) << slot;
        EXPECT_EQ(netPollReadable(slot), -1) << slot;
        EXPECT_EQ(netAcceptTcp(slot, nullptr), -1) << slot;
        EXPECT_EQ(netCloseSocket(slot), -1) << slot;
        EXPECT_EQ(netLastError, SOCKET_ERROR_NOT_SOCKET) << slot;
        EXPECT_EQ(netSocketAddress(slot).address, 0u) << slot;
        EXPECT_EQ(netSocketAddress(slot).port, 0u) << slot;
    }
}

// What the game threads of the exit test share: nothing here has a destructor, so the exit
// leaves it in place while they run on.
struct ExitingProgram {
    std::atomic<int> threadsInCalls{0};
    int slot = -1;
    NetAddress self;
};
constinit ExitingProgram exitingProgram;

uint32_t returnAtOnce(void*) {
    return 7;
}

// A game's thread: polls, receives and sends on the UDP slot, and starts and joins a thread
// of its own, until the process is gone.
uint32_t pollAndReceiveUntilTheEnd(void*) {
    ExitingProgram& program = exitingProgram;
    char buffer[16];
    program.threadsInCalls.fetch_add(1);
    for (;;) {
        netPollReadable(program.slot);
        netReceive(program.slot, buffer, sizeof buffer, 0);
        netSend(program.slot, "x", 1, &program.self);
        const ThreadHandle helper = threadStart(returnAtOnce, nullptr, 1);
        if (helper > 0) threadJoin(helper, nullptr);
    }
}

// The game's main returns while four of its detached threads are inside socket and thread
// calls: the exit's clean-up of static state must not pull what those calls use from under
// them. In a child of its own, whose main then returns and exits; its exit status and the
// sanitizers' reports are the check.
TEST(SocketLayerAtExit, GameThreadsStayInSocketCallsWhileMainReturns) {
    testing::ChildTestRun run;
    run.timeoutSeconds = 60; // a child that hangs in its exit fails too
    // A helper that has ended while its starter had not yet joined it when the process went
    // is no fault here: ThreadSanitizer reports every other finding.
    const char* tsanOptions = std::getenv("TSAN_OPTIONS");
    run.environment.push_back(std::string("TSAN_OPTIONS=") + (tsanOptions ? tsanOptions : "") +
                              " report_thread_leaks=0");
    if (testing::ranInFreshProcess(run)) return;
    ASSERT_TRUE(netStartup()); // never shut down: the threads use the layer to the end
    exitingProgram.slot = netOpenUdp(0);
    ASSERT_GE(exitingProgram.slot, 0);
    // The first send binds the socket to a port of the system's choice: the threads' target.
    exitingProgram.self = netResolveHost("127.0.0.1", 9);
    ASSERT_EQ(netSend(exitingProgram.slot, "x", 1, &exitingProgram.self), 1);
    exitingProgram.self.port = netLocalAddress(exitingProgram.slot).port;
    ASSERT_NE(exitingProgram.self.port, 0);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(threadStart(pollAndReceiveUntilTheEnd, nullptr, 0), 0);
    while (exitingProgram.threadsInCalls.load() < 4)
        threadSleep(1);
    threadSleep(30);
    // The test ends, and the child's main returns with the threads inside their calls.
}

TEST(SocketLayerAddresses, ListsPutTheLoopbackLastWithinTheBound) {
    const uint32_t loopbackAddress = makeNetAddress(1, 0, 0, 127, 0).address;
    const uint32_t lan = makeNetAddress(5, 1, 168, 192, 0).address;
    int count = -1;
    const uint32_t two[] = {loopbackAddress, lan};
    EXPECT_STREQ(formatAddressList(two, 2, "|", &count), "192.168.1.5|127.0.0.1|");
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(formatAddressList(two, 0, "|", &count), "");
    EXPECT_EQ(count, 0);
    // Every 127.x.x.x address counts as loopback (Debian names the host 127.0.1.1): each one
    // goes last, once, in the order met.
    struct Case {
        std::vector<uint32_t> addresses;
        const char* list;
        int count;
    };
    const uint32_t debianHost = makeNetAddress(1, 1, 0, 127, 0).address;
    const uint32_t other = makeNetAddress(2, 0, 0, 10, 0).address;
    const Case cases[] = {
        {{debianHost, lan}, "192.168.1.5|127.0.1.1|", 2},
        {{debianHost}, "127.0.1.1|", 1},
        {{loopbackAddress, debianHost, other, loopbackAddress}, "10.0.0.2|127.0.0.1|127.0.1.1|", 3},
        {{makeNetAddress(254, 255, 255, 127, 0).address, makeNetAddress(1, 0, 0, 128, 0).address},
         "128.0.0.1|127.255.255.254|",
         2},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(formatAddressList(c.addresses.data(), static_cast<int>(c.addresses.size()),
                                       "|", &count),
                     c.list);
        EXPECT_EQ(count, c.count) << c.list;
    }

    // "255.255.255.255||" is 17 characters: 120 of them fit in 2047, the 121st and the
    // loopback after them do not.
    std::vector<uint32_t> many(200, 0xFFFFFFFFu);
    many[0] = loopbackAddress;
    const char* list = formatAddressList(many.data(), 200, "||", &count);
    EXPECT_EQ(count, 120);
    EXPECT_EQ(std::strlen(list), 120u * 17u);
    EXPECT_EQ(std::strstr(list, "127.0.0.1"), nullptr);
    // With one address fewer the loopback fits after them.
    list = formatAddressList(many.data(), 120, "||", &count);
    EXPECT_EQ(count, 120);
    EXPECT_EQ(std::string(list).substr(119u * 17u), "127.0.0.1||");
}

TEST(SocketLayerAddresses, ResolvingNamesAndTheMachinesOwnAddresses) {
    NetAddress address = netResolveHost("127.0.0.1", 8080);
    EXPECT_EQ(netAddressHostOrder(address), 2130706433u);
    EXPECT_EQ(netPortHostOrder(address), 8080);
    EXPECT_STREQ(netAddressText(address), "127.0.0.1");

    setNetLastError(0);
    address = netResolveHost("no-such-host.invalid", 80);
    EXPECT_EQ(address.address, 0u);
    EXPECT_EQ(address.port, 0u);
    EXPECT_GE(netLastError, 11001);
    EXPECT_LE(netLastError, 11004);

    // The machine's own list: each entry resolves, and an empty name picks the first.
    int count = 0;
    const char* list = netLocalAddressList(&count, "\n");
    ASSERT_NE(list, nullptr);
    ASSERT_GE(count, 1);
    const std::string first = std::string(list).substr(0, std::string(list).find('\n'));
    const NetAddress own = netResolveHost("", 7);
    EXPECT_EQ(first, netAddressText(own));
    EXPECT_EQ(netPortHostOrder(own), 7);
    EXPECT_EQ(netResolveHost(nullptr, 7).address, own.address);
}

TEST(SocketLayerAddresses, ByteOrderAndErrorTexts) {
    // The first byte value is the lowest of the host-order number.
    const NetAddress made = makeNetAddress(4, 3, 2, 1, 0x1234);
    EXPECT_EQ(netAddressHostOrder(made), 0x01020304u);
    EXPECT_EQ(netPortHostOrder(made), 0x1234);
    EXPECT_STREQ(netAddressText(made), "1.2.3.4");
    uint8_t portBytes[2];
    std::memcpy(portBytes, &made.port, 2);
    EXPECT_EQ(portBytes[0], 0x12); // network order: high byte first

    setNetLastError(SOCKET_ERROR_WOULD_BLOCK);
    EXPECT_EQ(std::string(netLastErrorText()).rfind("10035 ", 0), 0u);
    EXPECT_GT(std::strlen(netLastErrorText()), 6u);
    setNetLastError(NET_ERROR_NO_FREE_SLOT);
    EXPECT_EQ(std::string(netLastErrorText()).rfind("8 ", 0), 0u);
    setNetLastError(4242);
    EXPECT_STREQ(netLastErrorText(), "");
}

} // namespace
} // namespace tdl
