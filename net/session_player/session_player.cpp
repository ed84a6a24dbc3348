// A session player process for the tests and benchmarks: joins one session and runs the
// session commands it reads from standard input, one line each, answering each with one
// line on standard output:
//   join PORT | register NAME | send FROM TO TEXT | recv ID WAIT_MS | count | index N |
//   name ID | leavemsg ID | leave | flood FROM TO COUNT SIZE | quit
// "recv" answers "SENDER TEXT", or "0 " when nothing came within WAIT_MS.
#include "net/net_session.h"
#include "net/session_commands.h"
#include "net/socket_layer.h"
#include "net/threads.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

using namespace tdl;

namespace {

std::string restOf(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    return rest;
}

std::string receiveWaiting(int id, int waitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const StringValue text = receiveSessionText(id);
        if (text.length > 0) return std::to_string(getLastTextSender()) + " " + text.buf;
        if (std::chrono::steady_clock::now() >= end) return "0 ";
        threadSleep(2);
    }
}

std::string run(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    long a = 0, b = 0, c = 0, d = 0;
    if (command == "join") {
        in >> a;
        return std::to_string(joinSession(StringValue("127.0.0.1"), static_cast<int32_t>(a)));
    }
    if (command == "register")
        return std::to_string(registerPlayerName(StringValue(restOf(in).c_str())));
    if (command == "send") {
        in >> a >> b;
        const std::string text = restOf(in);
        return std::to_string(sendSessionText(a, b, StringValue(text.c_str())));
    }
    if (command == "recv") {
        in >> a >> b;
        return receiveWaiting(static_cast<int>(a), static_cast<int>(b));
    }
    if (command == "count") return std::to_string(requestPlayerCount());
    if (command == "index") {
        in >> a;
        return std::to_string(requestPlayerIdByIndex(static_cast<int32_t>(a)));
    }
    if (command == "name") {
        in >> a;
        return requestPlayerName(static_cast<int32_t>(a)).buf;
    }
    if (command == "leavemsg") {
        in >> a;
        return std::to_string(sendLeaveMessage(static_cast<int32_t>(a)));
    }
    if (command == "leave") return std::to_string(leaveSession());
    if (command == "flood") {
        in >> a >> b >> c >> d;
        const StringValue text(std::string(static_cast<size_t>(d), 'x').c_str());
        long sent = 0;
        for (long i = 0; i < c; ++i)
            sent += sendSessionText(a, b, text);
        return std::to_string(sent);
    }
    return "?";
}

} // namespace

int main() {
    netSession = createNetSession();
    netStartup();
    netStartup();
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
        std::cout << run(line) << std::endl;
    }
    sendSessionLeaveMessages(*netSession);
    destroyNetSession(netSession);
    netSession = nullptr;
    return 0;
}
