// Peers for the session tests: a player process that runs session commands line by line,
// a raw socket peer that speaks the session header itself, and a host session in this
// process.
#pragma once
#include "net/session_wire.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tdl {

// A TCP port on 127.0.0.1 that nothing listened on a moment ago.
uint16_t freeTcpPort();

// This process hosts a session on a free port: a fresh netSession with the start-ups the
// engine would hold, and hostSession. The destructor leaves and frees it.
class HostedSession {
  public:
    HostedSession();
    ~HostedSession();
    HostedSession(const HostedSession&) = delete;
    HostedSession& operator=(const HostedSession&) = delete;
    uint16_t port = 0;
    bool hosting = false;
};

// A child process (tdl_session_player) that joins sessions and runs session commands.
class PlayerProcess {
  public:
    PlayerProcess();
    ~PlayerProcess();
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;
    // Sends one command line and returns its answer line ("<no answer>" after waitMs).
    std::string ask(const std::string& line, int waitMs = 20000);
    int askNumber(const std::string& line, int waitMs = 20000);

  private:
    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
    std::string pending;
};

// A raw TCP peer on the socket layer speaking the 7-byte header.
class RawPeer {
  public:
    // Connects to 127.0.0.1 at the port; with a port of 0 it holds no link until adopt.
    explicit RawPeer(uint16_t port);
    // Takes an accepted connection's slot as its link.
    void adopt(int acceptedSlot) { slot = acceptedSlot; }
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    bool connected() const { return slot >= 0; }
    // Sends the bytes as they are (blocking until all went out).
    bool sendBytes(const void* bytes, int length);
    bool send(uint8_t type, uint16_t toId, uint16_t fromId, const std::string& payload = "");
    // The next whole message within waitMs: true with its header and payload; false on
    // time-out or when the host closed the link (closed() then tells).
    bool read(SessionMessageHeader& header, std::string& payload, int waitMs);
    // Announces a player and waits for its id: the id, or 0.
    uint16_t announce(const std::string& name, bool isQuery = false, int waitMs = 5000);
    // True once a read found the link closed by the host.
    bool closed() const { return peerClosed; }
    int slot = -1;

  private:
    SessionReader reader;
    bool peerClosed = false;
};

// A host written in the test: a listener on a free port whose connection the test reads and
// answers itself. serveJoin runs on its own thread while the test calls joinSession: it
// accepts, answers the first announce with firstId and the ping.
class FakeHost {
  public:
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;
    // Joins this process's netSession to it: joinSession's result.
    int join(uint16_t firstId = 101);
    uint16_t port = 0;
    int listener = -1;
    RawPeer link{0};
};

} // namespace tdl
