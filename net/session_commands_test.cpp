// Tests of the session commands with the real worker: this process hosts, honest players are
// player processes, and a host written in the test shows what goes on the wire.
#include "net/session_commands.h"

#include "net/net_session.h"
#include "net/session_peers_testlib.h"
#include "net/socket_layer.h"

#include <gtest/gtest.h>

#include <atomic>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tdl {
namespace {

using Clock = std::chrono::steady_clock;

long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The next text for a local player within about 5 s.
std::string receiveWithin(int id, int waitMs = 20000) {
    const auto start = Clock::now();
    while (millisecondsSince(start) < waitMs) {
        const StringValue text = receiveSessionText(id);
        if (text.length > 0) return text.buf;
        threadSleep(2);
    }
    return "";
}

TEST(SessionCommands, PortsIdsOutsideTheRangeAndNoSession) {
    for (const auto& [given, used] : std::vector<std::pair<int32_t, uint16_t>>{
             {0, 27910}, {-5, 27910}, {1, 1}, {27911, 27911}, {65536 + 80, 80}})
        EXPECT_EQ(sessionPort(given), used) << given;
    for (const auto& [id, result] : std::vector<std::pair<int32_t, int32_t>>{
             {0, -1}, {0xFF00, 0xFEFF}, {0xFFFF, 0xFFFE}, {-3, -4}})
        EXPECT_EQ(sendLeaveMessage(id), result) << id;

    netSession = createNetSession();
    netStartup();
    // No worker: registration and requests give up after one 20 ms poll.
    const auto start = Clock::now();
    EXPECT_EQ(registerPlayerName(StringValue("nobody")), 0);
    EXPECT_EQ(requestPlayerIdByIndex(0), 0);
    EXPECT_STREQ(requestPlayerName(101).buf, "NO_DATA");
    EXPECT_EQ(requestPlayerCount(), 0);
    // One poll each, not the 250 of about 5 s (the upper bound leaves room for a slow tree).
    EXPECT_LT(millisecondsSince(start), 2500);
    EXPECT_GE(millisecondsSince(start), 40);
    EXPECT_EQ(netSession->localPlayers.count, 0);
    EXPECT_EQ(sendSessionText(101, 0, StringValue("x")), 0);
    destroyNetSession(netSession);
    netSession = nullptr;
    while (netStartupCount > 0)
        netShutdown();
}

TEST(SessionCommands, AHostAndTwoPlayerProcesses) {
    HostedSession host;
    ASSERT_TRUE(host.hosting);
    EXPECT_EQ(isSessionRunning(), 1);
    // The host's own players come first: a new session hands out 101, then 102.
    EXPECT_EQ(registerPlayerName(StringValue("hostplayer")), 101);
    EXPECT_EQ(registerPlayerName(StringValue("")), 102);

    PlayerProcess one, two;
    const std::string port = std::to_string(host.port);
    ASSERT_EQ(one.ask("join " + port), "1"); // its query record takes 103
    const int p1 = one.askNumber("register p1");
    ASSERT_EQ(two.ask("join " + port), "1");
    const int p2 = two.askNumber("register p2");
    EXPECT_EQ(p1, 104);
    EXPECT_EQ(p2, 106);

    // Questions to the host (query records are not counted).
    struct Question {
        std::string ask, answer;
    };
    for (const Question& q : std::vector<Question>{{"count", "4"},
                                                   {"index 0", "101"},
                                                   {"index 2", "104"},
                                                   {"index 3", "106"},
                                                   {"index 4", "0"},
                                                   {"name 104", "p1"},
                                                   {"name 101", "hostplayer"},
                                                   {"name 102", "NO_DATA"},
                                                   {"name 999", "NO_DATA"}})
        EXPECT_EQ(one.ask(q.ask), q.answer) << q.ask;
    EXPECT_EQ(requestPlayerCount(), 4);
    EXPECT_EQ(requestPlayerIdByIndex(3), 106);

    // A text to everybody reaches every player but its sender, each copy its own.
    EXPECT_EQ(one.ask("send 104 0 hello all"), "1");
    EXPECT_EQ(two.ask("recv 106 20000"), "104 hello all");
    EXPECT_EQ(receiveWithin(101), "hello all");
    EXPECT_EQ(getLastTextSender(), 104);
    EXPECT_EQ(receiveWithin(102), "hello all");
    EXPECT_EQ(one.ask("recv 104 300"), "0 ");

    // A text to one player; an empty inbox leaves the last sender as it was.
    EXPECT_EQ(sendSessionText(101, 106, StringValue("just you")), 1);
    EXPECT_EQ(two.ask("recv 106 20000"), "101 just you");
    EXPECT_EQ(one.ask("recv 104 300"), "0 ");
    EXPECT_STREQ(receiveSessionText(101).buf, "");
    EXPECT_EQ(getLastTextSender(), 104);

    // Departures: a leave message, then a whole process gone (its query record and its
    // player, in list order), come back last in, first out.
    const auto playersBecome = [](int count) {
        const auto start = Clock::now();
        while (requestPlayerCount() != count && millisecondsSince(start) < 20000)
            threadSleep(20);
        return requestPlayerCount() == count;
    };
    EXPECT_EQ(one.ask("leavemsg 104"), "104");
    EXPECT_TRUE(playersBecome(3));
    EXPECT_EQ(two.ask("leave"), "0");
    EXPECT_TRUE(playersBecome(2)); // the host's own two
    for (int expected : {106, 105, 104, 0})
        EXPECT_EQ(popDepartedPlayerId(), expected);
}

TEST(SessionCommands, ConnectionsMoveUpWhenAnEarlierOneGoes) {
    HostedSession host;
    ASSERT_TRUE(host.hosting);
    // The host's own link is the first connection; three peers follow it.
    auto first = std::make_unique<RawPeer>(host.port);
    RawPeer second(host.port), third(host.port);
    const uint16_t a = first->announce("a");
    const uint16_t b = second.announce("b");
    const uint16_t c = third.announce("c");
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    ASSERT_NE(c, 0);
    first.reset();
    const auto start = Clock::now();
    while (popDepartedPlayerId() != a && millisecondsSince(start) < 20000)
        threadSleep(10);
    // The last connection took the freed place: both remaining ones are still served.
    for (RawPeer* peer : {&second, &third}) {
        const uint16_t id = peer == &second ? b : c;
        ASSERT_TRUE(peer->send(MSG_PING, 0, id));
        SessionMessageHeader header;
        std::string payload;
        ASSERT_TRUE(peer->read(header, payload, 20000));
        EXPECT_EQ(header.type, MSG_PING);
        EXPECT_EQ(header.toId, id);
        EXPECT_EQ(payload, std::string("\x01\x00", 2));
    }
    EXPECT_EQ(requestPlayerCount(), 2);
}

TEST(SessionCommands, WhatGoesOnTheWireToTheHost) {
    netSession = createNetSession();
    netStartup();
    FakeHost fake;
    ASSERT_EQ(fake.join(101), 1);
    EXPECT_EQ(isSessionRunning(), 1);
    SessionMessageHeader header;
    std::string payload;
    // To 0 means everybody; the text travels without its terminator.
    EXPECT_EQ(sendSessionText(101, 0, StringValue("hi")), 1);
    ASSERT_TRUE(fake.link.read(header, payload, 20000));
    EXPECT_EQ(header.type, MSG_TEXT);
    EXPECT_EQ(header.toId, 0xFFFF);
    EXPECT_EQ(header.fromId, 101);
    EXPECT_EQ(payload, "hi");
    // Texts of 1024 bytes go; one byte more sends nothing.
    for (const auto& [length, result] : std::vector<std::pair<int, int>>{{1025, 0}, {1024, 1}})
        EXPECT_EQ(sendSessionText(101, 7, StringValue(std::string(length, 'q').c_str())), result);
    ASSERT_TRUE(fake.link.read(header, payload, 20000));
    EXPECT_EQ(header.payloadLength, 1024);
    EXPECT_EQ(sendLeaveMessage(101), 101);
    ASSERT_TRUE(fake.link.read(header, payload, 20000));
    EXPECT_EQ(header.type, MSG_LEAVE);
    EXPECT_EQ(header.toId, 0);
    EXPECT_EQ(header.fromId, 101);
    EXPECT_EQ(header.payloadLength, 0);

    // A late answer of another type is not taken for this request's.
    std::thread answering([&] {
        SessionMessageHeader h;
        std::string p;
        if (!fake.link.read(h, p, 20000) || h.type != MSG_PLAYER_COUNT) return;
        fake.link.send(MSG_PLAYER_NAME, h.fromId, 0, "stale");
        fake.link.send(MSG_PLAYER_COUNT, h.fromId, 0, std::string("\x07\x00", 2));
    });
    EXPECT_EQ(requestPlayerCount(), 7);
    answering.join();

    // A record whose id came too late: its id goes to no other record, and it leaves.
    std::atomic<bool> gaveUp{false};
    std::thread late([&] {
        SessionMessageHeader h;
        std::string p;
        if (!fake.link.read(h, p, 20000) || h.type != MSG_ANNOUNCE) return;
        // The id comes once the registration has given up waiting for it.
        for (int i = 0; i < 6000 && !gaveUp; ++i)
            threadSleep(10);
        fake.link.send(MSG_ASSIGN_ID, 102, 0);
    });
    EXPECT_EQ(registerPlayerName(StringValue("slow")), 0);
    gaveUp = true;
    late.join();
    std::thread next([&] {
        SessionMessageHeader h;
        std::string p;
        while (fake.link.read(h, p, 20000) && h.type != MSG_ANNOUNCE) {
            EXPECT_EQ(h.type, MSG_LEAVE);
            EXPECT_EQ(h.fromId, 102);
        }
        fake.link.send(MSG_ASSIGN_ID, 103, 0);
    });
    EXPECT_EQ(registerPlayerName(StringValue("next")), 103);
    next.join();

    EXPECT_GE(leaveSession(), 0);
    destroyNetSession(netSession);
    netSession = nullptr;
    while (netStartupCount > 0)
        netShutdown();
}

TEST(SessionCommands, JoiningAListenerThatNeverAnswersGivesUpAfterAboutFiveSeconds) {
    netSession = createNetSession();
    netStartup();
    netStartup();
    const uint16_t port = freeTcpPort();
    const int silent = netListenTcp(port);
    ASSERT_GE(silent, 0);
    const auto start = Clock::now();
    EXPECT_EQ(joinSession(StringValue("127.0.0.1"), port), 0);
    // About 5 s of polls, and then it stops (the upper bound leaves room for a slow tree).
    EXPECT_GE(millisecondsSince(start), 4500);
    EXPECT_LT(millisecondsSince(start), 20000);
    EXPECT_EQ(isSessionRunning(), 0);
    EXPECT_EQ(netSession->serverSocket, -1);
    netCloseSocket(silent);
    destroyNetSession(netSession);
    netSession = nullptr;
    while (netStartupCount > 0)
        netShutdown();
}

} // namespace
} // namespace tdl
