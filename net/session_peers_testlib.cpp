// The session tests' peers: the player process over two pipes, the raw header-speaking
// socket peer and the in-process host.
#include "net/session_peers_testlib.h"

#include "net/net_session.h"
#include "net/session_commands.h"
#include "net/socket_layer.h"
#include "net/threads.h"
#include "platform/sockets.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

// The parent's environment, which posix_spawn hands to the player unchanged.
extern char** environ;

namespace tdl {

// Listening on port 0 lets the system pick a port. Its number is read back, then the listener is
// closed and this function's own start-up is undone, so nothing listens on the port on return. The
// result is 0 when listening or the address lookup fails.
uint16_t freeTcpPort() {
    netStartup();
    const int slot = netListenTcp(0);
    SocketAddressV4 bound;
    uint16_t port = 0;
    if (slot >= 0 && socketBoundAddress(socketTable[slot].socket, &bound) == 0)
        port = netPortHostOrder(NetAddress{bound.address, bound.port});
    netCloseSocket(slot);
    netShutdown();
    return port;
}

HostedSession::HostedSession() {
    // The fresh session becomes the global netSession before hosting, so hostSession here and
    // leaveSession in the destructor act on it.
    netSession = createNetSession();
    // The engine's own start-up and the one a session's first reset gives back.
    netStartup();
    netStartup();
    port = freeTcpPort();
    // hosting is true only when hostSession returns 1; port is kept either way.
    hosting = hostSession(port) == 1;
}

HostedSession::~HostedSession() {
    leaveSession();
    destroyNetSession(netSession);
    netSession = nullptr;
    // Shuts down until the count reaches zero, whoever made the start-ups, the constructor's two
    // included.
    while (netStartupCount > 0)
        netShutdown();
}

PlayerProcess::PlayerProcess() {
    // The player program is built beside the test binaries: found next to the running one,
    // whatever the current folder is, unless TINDREL_BINARY_DIR names another folder.
    const char* dir = std::getenv("TINDREL_BINARY_DIR");
    std::string folder = dir != nullptr ? dir : "";
    if (folder.empty()) {
        std::error_code ignored;
        // /proc/self/exe links to the running binary. On failure the error code is set and an
        // empty path comes back, and the code then falls back to the current folder.
        folder = std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path().string();
        if (folder.empty()) folder = ".";
    }
    const std::string program = folder + "/tdl_session_player";
    int in[2], out[2];
    // O_CLOEXEC keeps all four ends out of the child. The dup2 actions below give it copies on 0
    // and 1 without the flag, so the player holds only its standard input and output.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // On failure pid stays -1, so the destructor neither waits for nor kills anything.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends so that fromChild reads end of file once the player exits,
    // and so that closing toChild ends the player's input.
    close(in[0]);
    close(out[1]);
    toChild = in[1];
    fromChild = out[0];
}

PlayerProcess::~PlayerProcess() {
    if (toChild >= 0) {
        static const char quit[] = "quit\n";
        (void)!write(toChild, quit, sizeof quit - 1);
        close(toChild);
    }
    if (pid > 0) {
        // A player that does not end within 10 s is killed.
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                break;
            }
            usleep(10000);
        }
        if (pid > 0) {
            // SIGKILL, then a blocking waitpid to reap the child.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    if (fromChild >= 0) close(fromChild);
}

std::string PlayerProcess::ask(const std::string& line, int waitMs) {
    const std::string command = line + "\n";
    if (toChild < 0 || write(toChild, command.data(), command.size()) < 0) return "<no answer>";
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // A line left from an earlier read is answered first, so answers stay paired with commands
        // in order. Bytes after the newline stay in pending for the next ask.
        const size_t newline = pending.find('\n');
        if (newline != std::string::npos) {
            std::string answer = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            return answer;
        }
        // The deadline is fixed once, and each poll waits only what is left of it: with waitMs
        // 20000 and 5 s already spent, 15000 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fromChild, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return "<no answer>";
        char buffer[4096];
        const ssize_t got = read(fromChild, buffer, sizeof buffer);
        // 0 is end of file: the player has exited.
        if (got <= 0) return "<no answer>";
        pending.append(buffer, static_cast<size_t>(got));
    }
}

int PlayerProcess::askNumber(const std::string& line, int waitMs) {
    // atoi gives 0 for "<no answer>" and for any answer that does not start with a number.
    return std::atoi(ask(line, waitMs).c_str());
}

RawPeer::RawPeer(uint16_t port) {
    // Every peer takes a start-up, given back by the destructor, whether it connects or not. A
    // port of 0 leaves slot at -1 for adopt.
    netStartup();
    if (port != 0) slot = netConnectTcp(netResolveHost("127.0.0.1", port), 5000);
}

RawPeer::~RawPeer() {
    if (slot >= 0) netCloseSocket(slot);
    netShutdown();
}

bool RawPeer::sendBytes(const void* bytes, int length) {
    return netSend(slot, bytes, length, nullptr) == length;
}

bool RawPeer::send(uint8_t type, uint16_t toId, uint16_t fromId, const std::string& payload) {
    // Header and payload go in one buffer and one send: payload "hi" gives 9 bytes, with length 2
    // at offsets 1 and 2.
    std::vector<uint8_t> message(SESSION_HEADER_SIZE + payload.size());
    writeSessionHeader(message.data(), {type, static_cast<uint16_t>(payload.size()), toId, fromId});
    std::memcpy(message.data() + SESSION_HEADER_SIZE, payload.data(), payload.size());
    return sendBytes(message.data(), static_cast<int>(message.size()));
}

bool RawPeer::read(SessionMessageHeader& header, std::string& payload, int waitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // readSessionMessage never waits, and a partial message stays in reader across calls and
        // time-outs, so no received byte is lost.
        const SessionRead state = readSessionMessage(reader, slot);
        if (state == SessionRead::Message) {
            header = readSessionHeader(reader.buffer);
            payload.assign(reinterpret_cast<const char*>(reader.buffer + SESSION_HEADER_SIZE),
                           header.payloadLength);
            return true;
        }
        // A Malformed stream counts as closed too, since its reader cannot go on.
        if (state == SessionRead::Closed || state == SessionRead::Malformed) {
            peerClosed = true;
            return false;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        threadSleep(2);
    }
}

uint16_t RawPeer::announce(const std::string& name, bool isQuery, int waitMs) {
    // The layout the session worker reads: socket at 0 (4 bytes), id at 4, isQuery at 6, isHost at
    // 7 and a 128-byte name at 8. All of it stays zero except isQuery and the name.
    std::string payload(136, '\0');
    payload[6] = isQuery ? 1 : 0;
    // The name is cut to 127 bytes, so byte 135 stays zero and ends it. replace swaps equal
    // lengths, so the payload stays 136 bytes.
    payload.replace(8, std::min<size_t>(name.size(), 127), name.substr(0, 127));
    if (!send(MSG_ANNOUNCE, 0, 0, payload)) return 0;
    SessionMessageHeader header;
    std::string answer;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Messages other than ASSIGN_ID are skipped. The result is 0 on a failed send, a closed link
    // or the deadline.
    while (std::chrono::steady_clock::now() < end) {
        if (!read(header, answer, waitMs)) return 0;
        if (header.type == MSG_ASSIGN_ID) return header.toId;
    }
    return 0;
}

FakeHost::FakeHost() {
    netStartup();
    port = freeTcpPort();
    listener = netListenTcp(port);
}

FakeHost::~FakeHost() {
    if (listener >= 0) netCloseSocket(listener);
    netShutdown();
}

int FakeHost::join(uint16_t firstId) {
    // joinSession blocks this thread until it is answered, so the host side runs on its own
    // thread. That thread captures this and is joined before join returns.
    std::thread server([this, firstId] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int accepted = -1;
        // Polls the listener every 2 ms for up to 10 s. Without a connection the thread ends and
        // joinSession gets no answers.
        while (accepted < 0 && std::chrono::steady_clock::now() < end) {
            accepted = netAcceptTcp(listener, nullptr);
            if (accepted < 0) threadSleep(2);
        }
        if (accepted < 0) return;
        link.adopt(accepted);
        SessionMessageHeader header;
        std::string payload;
        // Stops after two answers, or when a read waits 8000 ms or finds the link closed. Messages
        // of other types are read and ignored without counting.
        for (int answered = 0; answered < 2 && link.read(header, payload, 8000);) {
            if (header.type == MSG_ANNOUNCE) {
                // The announce's answer: ASSIGN_ID addressed to firstId, from 0, with no payload.
                link.send(MSG_ASSIGN_ID, firstId, 0);
                ++answered;
            } else if (header.type == MSG_PING) {
                // The ping's answer is the 16-bit little-endian value 1, sent back to the ping's
                // sender.
                link.send(MSG_PING, header.fromId, 0, std::string("\x01\x00", 2));
                ++answered;
            }
        }
    });
    const int joined = joinSession(StringValue("127.0.0.1"), port);
    server.join();
    return joined;
}

} // namespace tdl
