// Tests of a host facing hostile peers (raw sockets speaking the header): split headers,
// oversized lengths, spoofed senders and forged host answers, a peer that never reads or
// reads too slowly, too many connections (idle or not) and players, a peer that uses the
// ids up, and slots the game took back. Honest players must go on.
#include "net/net_session.h"
#include "net/session_commands.h"
#include "net/session_peers_testlib.h"
#include "net/socket_layer.h"

#include "platform/clock.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tdl {
namespace {

using Clock = std::chrono::steady_clock;

long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::string receiveWithin(int id, int waitMs) {
    const auto start = Clock::now();
    while (millisecondsSince(start) < waitMs) {
        const StringValue text = receiveSessionText(id);
        if (text.length > 0) return std::string(text.buf, text.length);
        threadSleep(2);
    }
    return "";
}

std::string headerBytes(uint8_t type, uint16_t length, uint16_t to, uint16_t from) {
    uint8_t bytes[SESSION_HEADER_SIZE];
    writeSessionHeader(bytes, {type, length, to, from});
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

// Waits for the departure of the id (popping the others).
bool departs(uint16_t id, int waitMs = 20000) {
    const auto start = Clock::now();
    while (millisecondsSince(start) < waitMs) {
        if (popDepartedPlayerId() == id) return true;
        threadSleep(10);
    }
    return false;
}

class SessionHostileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host.hosting);
        hostPlayer = registerPlayerName(StringValue("host"));
        ASSERT_EQ(hostPlayer, 101);
    }
    HostedSession host;
    int hostPlayer = 0;
};

TEST_F(SessionHostileTest, AHeaderInThreePiecesIsReassembled) {
    RawPeer peer(host.port);
    const uint16_t id = peer.announce("split");
    ASSERT_NE(id, 0);
    const std::string text = headerBytes(MSG_TEXT, 5, 101, id) + "piece";
    for (const auto& [from, count] : std::vector<std::pair<int, int>>{{0, 2}, {2, 3}, {5, 7}}) {
        ASSERT_TRUE(peer.sendBytes(text.data() + from, count));
        threadSleep(50);
    }
    EXPECT_EQ(receiveWithin(101, 20000), "piece");
    // The stream stays in step: the next request is answered.
    ASSERT_TRUE(peer.send(MSG_PING, 0, id));
    SessionMessageHeader header;
    std::string payload;
    ASSERT_TRUE(peer.read(header, payload, 20000));
    EXPECT_EQ(header.type, MSG_PING);
}

TEST_F(SessionHostileTest, PayloadLengthsUpToTheLimitPassAndLongerOnesCloseTheLink) {
    struct Case {
        int length;
        bool delivered;
    };
    for (const Case c : {Case{1024, true}, Case{1025, false}, Case{2000, false}}) {
        RawPeer peer(host.port);
        const uint16_t id = peer.announce("sender");
        ASSERT_NE(id, 0);
        const std::string message =
            headerBytes(MSG_TEXT, static_cast<uint16_t>(c.length), 101, id) +
            std::string(static_cast<size_t>(c.length), 'p');
        ASSERT_TRUE(peer.sendBytes(message.data(), static_cast<int>(message.size())));
        if (c.delivered) {
            EXPECT_EQ(receiveWithin(101, 20000), std::string(1024, 'p'));
        } else {
            // The connection is dropped and its player departs; nothing reaches the inbox.
            EXPECT_TRUE(departs(id)) << c.length;
            SessionMessageHeader header;
            std::string payload;
            EXPECT_FALSE(peer.read(header, payload, 20000));
            EXPECT_TRUE(peer.closed());
            EXPECT_EQ(receiveWithin(101, 100), "");
        }
    }
    EXPECT_EQ(requestPlayerCount(), 1); // every sender's link is gone with its peer
}

TEST_F(SessionHostileTest, SpoofedSendersAndForgedHostAnswersAreDropped) {
    PlayerProcess honest;
    ASSERT_EQ(honest.ask("join " + std::to_string(host.port)), "1");
    const int victim = honest.askNumber("register victim");
    ASSERT_GT(victim, 0);
    RawPeer spoofer(host.port);
    const uint16_t own = spoofer.announce("spoofer");
    ASSERT_NE(own, 0);

    // As another player: a leave, a text and a request all go nowhere.
    const uint16_t v = static_cast<uint16_t>(victim);
    ASSERT_TRUE(spoofer.send(MSG_LEAVE, 0, v));
    ASSERT_TRUE(spoofer.send(MSG_TEXT, 101, v, "forged"));
    ASSERT_TRUE(spoofer.send(MSG_PLAYER_COUNT, 0, v));
    // As the host (fromId 0): answers and ids a client makes up are not taken.
    ASSERT_TRUE(spoofer.send(MSG_PLAYER_COUNT, 0, 0, std::string("\x63\x00", 2)));
    ASSERT_TRUE(spoofer.send(MSG_TEXT, 101, own, "genuine"));
    EXPECT_EQ(receiveWithin(101, 20000), "genuine");
    EXPECT_EQ(getLastTextSender(), own);
    EXPECT_EQ(receiveWithin(101, 100), "");
    EXPECT_EQ(popDepartedPlayerId(), 0);
    EXPECT_EQ(honest.ask("count"), "3");

    std::atomic<bool> forging{true};
    std::thread forger([&] {
        while (forging) {
            spoofer.send(MSG_ASSIGN_ID, 555, 0);
            spoofer.send(MSG_PLAYER_COUNT, 555, 0, std::string("\x63\x00", 2));
            threadSleep(1);
        }
    });
    EXPECT_EQ(requestPlayerCount(), 3);
    const int next = registerPlayerName(StringValue("after"));
    forging = false;
    forger.join();
    EXPECT_GT(next, own);
    EXPECT_NE(next, 555);
}

TEST_F(SessionHostileTest, APeerThatNeverReadsIsDroppedWhileOthersAreServed) {
    PlayerProcess one, two;
    const std::string port = std::to_string(host.port);
    ASSERT_EQ(one.ask("join " + port), "1");
    ASSERT_EQ(two.ask("join " + port), "1");
    const int p1 = one.askNumber("register one");
    const int p2 = two.askNumber("register two");
    RawPeer stalled(host.port);
    const int small = 4096;
    setsockopt(socketTable[stalled.slot].socket, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const uint16_t stuck = stalled.announce("stalled");
    ASSERT_NE(stuck, 0);

    // Far more than the socket buffers hold, all for the peer that never reads.
    const StringValue text(std::string(1000, 'f').c_str());
    for (int i = 0; i < 12000; ++i)
        sendSessionText(101, stuck, text);
    // A player registered right after the flood still gets its id.
    EXPECT_GT(registerPlayerName(StringValue("late")), 0);
    EXPECT_EQ(one.ask("send " + std::to_string(p1) + " " + std::to_string(p2) + " still here"),
              "1");
    EXPECT_EQ(two.ask("recv " + std::to_string(p2) + " 20000"), std::to_string(p1) + " still here");
    EXPECT_TRUE(departs(stuck, 20000));

    for (int i = 0; i < 12000; ++i)
        sendSessionText(101, static_cast<uint16_t>(p1), text);
    // Leaving while the host may be writing to a slow reader still returns promptly.
    const auto start = Clock::now();
    auto leaving = std::async(std::launch::async, [] { return leaveSession(); });
    // (Bounds sized for the slowest tree: a worker that waited on the slow reader's sends
    // would take their limit again and again.)
    ASSERT_EQ(leaving.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_LT(millisecondsSince(start), 10000);
}

TEST_F(SessionHostileTest, AFullTableGivesASilentConnectionsPlaceAndClosesWhatComesAfter) {
    // The host's own link, 126 peers that announced and one that never does fill the table.
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<uint16_t> ids;
    for (int i = 0; i < SESSION_CLIENT_MAX - 2; ++i) {
        peers.push_back(std::make_unique<RawPeer>(host.port));
        ids.push_back(peers.back()->announce("p" + std::to_string(i), false, 20000));
        ASSERT_NE(ids.back(), 0) << i;
    }
    RawPeer silent(host.port);
    ASSERT_TRUE(silent.connected());
    // A newcomer takes the silent connection's place.
    RawPeer extra(host.port);
    ASSERT_TRUE(extra.connected());
    const uint16_t extraId = extra.announce("extra", false, 20000);
    EXPECT_NE(extraId, 0);
    SessionMessageHeader header;
    std::string payload;
    EXPECT_FALSE(silent.read(header, payload, 20000));
    EXPECT_TRUE(silent.closed());
    // Every place now holds a connection that announced: the next one is closed at once.
    RawPeer refused(host.port);
    ASSERT_TRUE(refused.connected());
    EXPECT_FALSE(refused.read(header, payload, 20000));
    EXPECT_TRUE(refused.closed());
    for (const auto& [peer, id] :
         std::vector<std::pair<RawPeer*, uint16_t>>{{peers.front().get(), ids.front()},
                                                    {peers.back().get(), ids.back()},
                                                    {&extra, extraId}}) {
        ASSERT_TRUE(peer->send(MSG_PING, 0, id));
        EXPECT_TRUE(peer->read(header, payload, 20000));
        EXPECT_EQ(header.type, MSG_PING);
    }
}

TEST_F(SessionHostileTest, ANewcomerRegistersWhileTwoHundredIdleConnectionsStayOpen) {
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (int i = 0; i < 200; ++i)
        idle.push_back(std::make_unique<RawPeer>(host.port));
    PlayerProcess newcomer;
    ASSERT_EQ(newcomer.ask("join " + std::to_string(host.port)), "1");
    EXPECT_GT(newcomer.askNumber("register newcomer"), 0);
    EXPECT_EQ(newcomer.ask("count"), "2");
    // Each idle connection is closed: to make room, or once it has been silent too long.
    SessionMessageHeader header;
    std::string payload;
    for (const auto& peer : idle) {
        if (!peer->connected()) continue;
        EXPECT_FALSE(peer->read(header, payload, 20000));
        EXPECT_TRUE(peer->closed());
    }
}

TEST_F(SessionHostileTest, IdsNeverRunOutAndEachConnectionHasAShare) {
    RawPeer greedy(host.port);
    std::vector<uint16_t> ids;
    for (int i = 0; i < SESSION_PLAYERS_PER_CONNECTION + 1; ++i)
        // The one past the share gets no answer: it is waited for a short while only.
        ids.push_back(greedy.announce("g" + std::to_string(i), false,
                                      i < SESSION_PLAYERS_PER_CONNECTION ? 20000 : 600));
    EXPECT_EQ(ids[SESSION_PLAYERS_PER_CONNECTION - 1], 102 + SESSION_PLAYERS_PER_CONNECTION - 1);
    EXPECT_EQ(ids.back(), 0);

    // Past 0xFEFF, with nobody gone yet, the lowest id from 101 up that nobody holds.
    mutexLock(&netSession->mutex);
    netSession->nextPlayerId = 0xFEFE;
    mutexUnlock(&netSession->mutex);
    RawPeer late(host.port);
    for (uint16_t expected : {0xFEFE, 0xFEFF, 102 + SESSION_PLAYERS_PER_CONNECTION,
                              103 + SESSION_PLAYERS_PER_CONNECTION})
        EXPECT_EQ(late.announce("late", false, 20000), expected);
}

// A peer connects, announces its share of players and goes, over and over, until the ids
// are used up: the ids that left come back, the oldest first, and newcomers still register.
TEST_F(SessionHostileTest, APeerCyclingThroughTheIdsLeavesIdsForNewcomers) {
    const uint16_t first = SESSION_LAST_PLAYER_ID - 39;
    mutexLock(&netSession->mutex);
    netSession->nextPlayerId = first;
    mutexUnlock(&netSession->mutex);
    std::vector<uint16_t> handedOut;
    for (int cycle = 0; cycle < 4; ++cycle) {
        std::vector<uint16_t> ids;
        {
            RawPeer cycler(host.port);
            for (int i = 0; i < SESSION_PLAYERS_PER_CONNECTION; ++i) {
                ids.push_back(cycler.announce("c" + std::to_string(i), false, 20000));
                ASSERT_TRUE(isSessionPlayerId(ids.back())) << cycle << " " << i;
            }
        }
        // No two players present at once share an id.
        EXPECT_EQ(std::set<uint16_t>(ids.begin(), ids.end()).size(), ids.size()) << cycle;
        EXPECT_EQ(std::count(ids.begin(), ids.end(), hostPlayer), 0) << cycle;
        ASSERT_TRUE(departs(ids.back(), 20000)) << cycle;
        handedOut.insert(handedOut.end(), ids.begin(), ids.end());
    }
    // The 40 fresh ids first, then the ids that left, in the order they left.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(handedOut[i], first + i) << i;
    for (int i = 40; i < 72; ++i)
        EXPECT_EQ(handedOut[i], first + (i - 40)) << i;

    PlayerProcess newcomer;
    ASSERT_EQ(newcomer.ask("join " + std::to_string(host.port)), "1");
    const int id = newcomer.askNumber("register newcomer");
    EXPECT_TRUE(isSessionPlayerId(static_cast<uint32_t>(id)));
    EXPECT_NE(id, hostPlayer);
    EXPECT_EQ(requestPlayerCount(), 2);
    EXPECT_EQ(newcomer.ask("send " + std::to_string(id) + " 101 hello"), "1");
    EXPECT_EQ(receiveWithin(101, 20000), "hello");
    EXPECT_EQ(getLastTextSender(), id);
}

// Sends the whole message on the raw socket, unless go turns false while the socket takes
// nothing or the link fails.
bool sendWhole(int fd, const std::string& message, const std::atomic<bool>& go) {
    size_t at = 0;
    while (at < message.size()) {
        const ssize_t sent =
            ::send(fd, message.data() + at, message.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            at += static_cast<size_t>(sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!go) return false;
            threadSleep(1);
        } else {
            return false;
        }
    }
    return true;
}

// A peer with 32 players broadcasts 1 KB texts (31 copies come back to it each time) while
// it takes 16 KB every 100 ms: never stuck, far too slow for its traffic. The host player
// and a joined player exchange bursts of texts meanwhile, which take one pass of the host
// each: the host's game thread never waits on the slow peer, no honest text waits on it,
// and none is lost or reordered.
TEST_F(SessionHostileTest, ASlowReaderHoldsUpNobodyButItself) {
    PlayerProcess honest;
    ASSERT_EQ(honest.ask("join " + std::to_string(host.port)), "1");
    const int p = honest.askNumber("register honest");
    ASSERT_GT(p, 0);
    RawPeer slow(host.port);
    const int fd = socketTable[slow.slot].socket;
    std::vector<uint16_t> own;
    for (int i = 0; i < SESSION_PLAYERS_PER_CONNECTION; ++i) {
        own.push_back(slow.announce("slow" + std::to_string(i), false, 20000));
        ASSERT_NE(own.back(), 0);
    }
    std::atomic<bool> attacking{true};
    std::atomic<int> broadcasts{0};
    std::thread sender([&] {
        std::string text = headerBytes(MSG_TEXT, 1000, SESSION_ID_ALL, 0) + std::string(1000, 's');
        for (size_t k = 0; attacking; ++k) {
            setSessionFromId(reinterpret_cast<uint8_t*>(text.data()), own[k % own.size()]);
            if (!sendWhole(fd, text, attacking)) return;
            ++broadcasts;
        }
    });
    std::thread trickle([&] {
        std::vector<char> buffer(16384);
        while (attacking) {
            if (::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT) == 0) return;
            threadSleep(100);
        }
    });
    // Far more has been sent for the slow peer than it can take before the exchange begins.
    const auto start = Clock::now();
    while (broadcasts < 16 && millisecondsSince(start) < 20000)
        threadSleep(5);
    EXPECT_GE(broadcasts, 16);

    // Each text's wait from its send to its arrival, on the engine's clock; the slow peer's
    // own broadcasts are passed by.
    constexpr int BURST = 20;
    const std::string to = std::to_string(p);
    double longestSend = 0, longestWait = 0;
    for (int round = 0; round < 5; ++round) {
        std::vector<double> sentAt;
        for (int k = 0; k < BURST; ++k) {
            const std::string text = "there-" + std::to_string(round) + "-" + std::to_string(k);
            sentAt.push_back(monotonicMilliseconds());
            ASSERT_EQ(sendSessionText(101, p, StringValue(text.c_str())), 1);
            longestSend = std::max(longestSend, monotonicMilliseconds() - sentAt.back());
        }
        for (int k = 0; k < BURST; ++k) {
            std::string got;
            for (int skipped = 0; skipped < 1000; ++skipped) {
                got = honest.ask("recv " + to + " 20000");
                if (got.rfind("0 ", 0) == 0 || got.find(" s") == std::string::npos) break;
            }
            longestWait = std::max(longestWait, monotonicMilliseconds() - sentAt[k]);
            ASSERT_EQ(got, "101 there-" + std::to_string(round) + "-" + std::to_string(k));
        }
        sentAt.clear();
        for (int k = 0; k < BURST; ++k) {
            sentAt.push_back(monotonicMilliseconds());
            ASSERT_EQ(honest.ask("send " + to + " 101 back-" + std::to_string(round) + "-" +
                                 std::to_string(k)),
                      "1");
        }
        for (int k = 0; k < BURST; ++k) {
            std::string text;
            for (int skipped = 0; skipped < 1000; ++skipped) {
                text = receiveWithin(101, 20000);
                if (text.empty() || text[0] != 's') break;
            }
            longestWait = std::max(longestWait, monotonicMilliseconds() - sentAt[k]);
            ASSERT_EQ(text, "back-" + std::to_string(round) + "-" + std::to_string(k));
            EXPECT_EQ(getLastTextSender(), p);
        }
    }
    attacking = false;
    sender.join();
    trickle.join();
    EXPECT_LT(longestSend, 1000);
    EXPECT_LT(longestWait, 2000);
}

TEST_F(SessionHostileTest, AFullInboxDropsTheNewestTexts) {
    RawPeer flooder(host.port);
    const uint16_t id = flooder.announce("flooder");
    ASSERT_NE(id, 0);
    std::string burst;
    for (int i = 0; i < SESSION_QUEUE_LIMIT + 50; ++i)
        burst += headerBytes(MSG_TEXT, 5, 101, id) + std::to_string(10000 + i);
    ASSERT_TRUE(flooder.sendBytes(burst.data(), static_cast<int>(burst.size())));
    // Everything is read once the host answers a request sent after the burst.
    ASSERT_TRUE(flooder.send(MSG_PING, 0, id));
    SessionMessageHeader header;
    std::string payload;
    ASSERT_TRUE(flooder.read(header, payload, 20000));
    int count = 0;
    std::string lastText;
    for (std::string text; !(text = receiveSessionText(101).buf).empty(); ++count)
        lastText = text;
    EXPECT_EQ(count, SESSION_QUEUE_LIMIT);
    EXPECT_EQ(lastText, std::to_string(10000 + SESSION_QUEUE_LIMIT - 1));
}

// A connection that never announces is closed after a few seconds, even with room in the
// table; the host's own link, which has announced nothing either, stays.
TEST(SessionSilentConnections, AreClosedButTheHostsOwnLinkStays) {
    HostedSession host;
    ASSERT_TRUE(host.hosting);
    RawPeer silent(host.port);
    ASSERT_TRUE(silent.connected());
    SessionMessageHeader header;
    std::string payload;
    EXPECT_FALSE(silent.read(header, payload, 20000));
    EXPECT_TRUE(silent.closed());
    EXPECT_EQ(isSessionRunning(), 1);
    EXPECT_EQ(registerPlayerName(StringValue("host")), 101);
    EXPECT_EQ(requestPlayerCount(), 1);
}

} // namespace

// A slot the game closed under the session, even when the slot is taken again at once, or
// a release too many of the socket layer, is a lost link: the worker ends and closes nobody
// else's socket.
TEST(SessionLostSlot, ASlotTakenBackEndsTheWorkerAndStaysTheNewOwners) {
    for (const bool closeEverything : {false, true}) {
        HostedSession host;
        ASSERT_TRUE(host.hosting);
        if (closeEverything) {
            while (netStartupCount > 0)
                netShutdown();
            // Enough start-ups that the worker's own release at its end closes nothing.
            for (int i = 0; i < 3; ++i)
                netStartup();
        } else {
            netCloseSocket(netSession->serverSocket);
        }
        const int reused = netOpenUdp(0);
        ASSERT_GE(reused, 0);
        const auto start = Clock::now();
        while (isSessionRunning() == 1 && millisecondsSince(start) < 20000)
            threadSleep(10);
        EXPECT_EQ(isSessionRunning(), 0) << closeEverything;
        EXPECT_NE(socketTable[reused].socket, -1) << closeEverything;
        netCloseSocket(reused);
    }
}

} // namespace tdl
