// Session routing on loopback: with 2, 8 and 32 players, routed texts per second and the
// player-to-host-to-player round trip (p50, p99), for the engine's host worker and for a bare
// TCP relay written here that does the same routing (announce → id, text → its receiver's
// link). The players are the same plain blocking sockets for both. Prints the figures and
// the engine / bare ratios. Then the engine's figures for 8 players with a slow reader
// beside them (a peer of 32 players that broadcasts 1 KB texts, 31 copies of each coming back
// to it, while it reads 256 KB a second) against the same players without it.
#include "net/net_session.h"
#include "net/session_commands.h"
#include "net/socket_layer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace tdl;
using Clock = std::chrono::steady_clock;

namespace {

// Each player sends WINDOW × ROUNDS = 32 × 150 = 4800 texts of this size in the throughput phase,
// so 8 players route 38400 texts in all.
constexpr int TEXT_BYTES = 64;
constexpr int WINDOW = 32;    // texts a player sends before reading as many
constexpr int ROUNDS = 150;   // windows per player
constexpr int SAMPLES = 2000; // round trips measured

// Binds a zeroed loopback address (port 0), reads back the port the kernel chose, then closes it;
// the port is only free at that moment, not reserved, and the caller binds it afterwards.
uint16_t freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// send may take fewer bytes than asked, so it loops; MSG_NOSIGNAL makes a write to a closed peer
// return an error instead of raising SIGPIPE. On false, part of the bytes may already be sent.
bool writeAll(int fd, const void* bytes, size_t n) {
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// recv may return part of the request, so it loops until n bytes arrive; a zero return (peer
// closed) or an error gives false.
bool readAll(int fd, void* bytes, size_t n) {
    char* p = static_cast<char*>(bytes);
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// The header's length field is the payload size narrowed to 16 bits; every payload built in this
// file is at most 1000 bytes.
std::string message(uint8_t type, uint16_t to, uint16_t from, const std::string& payload) {
    std::string m(SESSION_HEADER_SIZE, '\0');
    writeSessionHeader(reinterpret_cast<uint8_t*>(m.data()),
                       {type, static_cast<uint16_t>(payload.size()), to, from});
    return m + payload;
}

// One message read whole from a blocking socket.
bool readMessage(int fd, SessionMessageHeader& header, std::string& payload) {
    uint8_t h[SESSION_HEADER_SIZE];
    if (!readAll(fd, h, sizeof h)) return false;
    header = readSessionHeader(h);
    // Resizing the caller's string lets repeated reads reuse its capacity.
    payload.resize(header.payloadLength);
    return header.payloadLength == 0 || readAll(fd, payload.data(), payload.size());
}

// The next message that is not a text from an id below honestFrom (the slow reader's
// players, when one runs beside).
bool readOwnMessage(int fd, SessionMessageHeader& header, std::string& payload,
                    uint16_t honestFrom) {
    // Non-texts and texts from ids at or above honestFrom are returned; with honestFrom 0 every
    // message is returned, since no id is below 0.
    for (;;) {
        if (!readMessage(fd, header, payload)) return false;
        if (header.type != MSG_TEXT || header.fromId >= honestFrom) return true;
    }
}

struct Player {
    int fd = -1;
    uint16_t id = 0;
};

// Nagle is turned off so each small text leaves at once instead of waiting to coalesce. The player
// then announces and waits for MSG_ASSIGN_ID, whose toId becomes its id.
Player connectPlayer(uint16_t port) {
    Player p;
    p.fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(p.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(p.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return p;
    const std::string m = message(MSG_ANNOUNCE, 0, 0, std::string(136, '\0'));
    writeAll(p.fd, m.data(), m.size());
    SessionMessageHeader header;
    std::string payload;
    // Messages before the assignment are skipped; if the link closes first, id stays 0.
    while (readMessage(p.fd, header, payload))
        if (header.type == MSG_ASSIGN_ID) {
            p.id = header.toId;
            break;
        }
    return p;
}

struct Figures {
    double textsPerSecond = 0;
    double p50Us = 0, p99Us = 0;
};

// Texts from ids below honestFrom are not the players' own and are passed by.
Figures measure(uint16_t port, int count, uint16_t honestFrom = 0) {
    std::vector<Player> players;
    for (int i = 0; i < count; ++i)
        players.push_back(connectPlayer(port));
    Figures f;
    // Throughput: each player sends windows of texts to the next one and reads as many.
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    // Counts texts received across all player threads, so it is atomic.
    std::atomic<long> routed{0};
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            const Player& me = players[i];
            // A ring: player i sends to i+1 mod count, so each player receives only from its
            // predecessor; with 2 players they send to each other.
            const Player& next = players[(i + 1) % count];
            // The message is built once and repeated WINDOW times, so each round is a single
            // writeAll of 32 × (header + 64) bytes.
            const std::string m = message(MSG_TEXT, next.id, me.id, std::string(TEXT_BYTES, 't'));
            std::string window;
            for (int k = 0; k < WINDOW; ++k)
                window += m;
            SessionMessageHeader header;
            std::string payload;
            // A whole window is written before any read, keeping up to 32 texts per player in
            // flight; each player reads exactly as many as its predecessor sent, so the ring stays
            // balanced.
            for (int r = 0; r < ROUNDS; ++r) {
                // A failed send or read ends the thread early, and routed then holds only the
                // texts that arrived.
                if (!writeAll(me.fd, window.data(), window.size())) return;
                for (int k = 0; k < WINDOW; ++k) {
                    if (!readOwnMessage(me.fd, header, payload, honestFrom)) return;
                    ++routed;
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // For example, 38400 texts in 0.5 s gives 76800 texts per second.
    f.textsPerSecond = static_cast<double>(routed) / seconds;
    // Round trip: player 0 to itself through the host, one at a time.
    std::vector<double> samples;
    // A text addressed from player 0 to player 0, so the host returns it to the sender.
    const std::string ping = message(MSG_TEXT, players[0].id, players[0].id, "rt");
    SessionMessageHeader header;
    std::string payload;
    // Only one ping is outstanding at a time; readOwnMessage passes by the slow reader's
    // broadcasts so the timed reply is the player's own.
    for (int i = 0; i < SAMPLES; ++i) {
        const auto t0 = Clock::now();
        // A failure stops sampling, so fewer than SAMPLES samples may be taken.
        if (!writeAll(players[0].fd, ping.data(), ping.size()) ||
            !readOwnMessage(players[0].fd, header, payload, honestFrom))
            break;
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    // With 2000 samples, p50 is samples[1000] and p99 is samples[1980].
    std::sort(samples.begin(), samples.end());
    // If the first ping failed there are no samples, and both figures stay 0.
    if (!samples.empty()) {
        f.p50Us = samples[samples.size() / 2];
        f.p99Us = samples[samples.size() * 99 / 100];
    }
    for (Player& p : players)
        close(p.fd);
    return f;
}

// The bare relay: one thread polling the listener and every link, the same routing.
class BareRelay {
  public:
    // The listener is bound with SO_REUSEADDR and a backlog of 64 before the worker starts, so
    // connections made right after construction queue until they are accepted.
    explicit BareRelay(uint16_t port) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 64);
        worker = std::thread([this] { run(); });
    }
    // The worker sees stop within one 10 ms poll timeout; links are closed only after the join,
    // because the worker uses the map while it runs.
    ~BareRelay() {
        stop = true;
        worker.join();
        for (auto& [fd, link] : links)
            close(fd);
        close(listener);
    }

  private:
    // Bytes received from this link that do not yet form a whole message.
    struct Link {
        std::string pending;
    };
    void run() {
        // Ids are handed out in announce order from SESSION_FIRST_PLAYER_ID; byId maps each id to
        // the fd of its link.
        uint16_t nextId = SESSION_FIRST_PLAYER_ID;
        std::map<uint16_t, int> byId;
        while (!stop) {
            // The listener sits at index 0, which is why the link loop starts at 1.
            std::vector<pollfd> fds{{listener, POLLIN, 0}};
            for (auto& [fd, link] : links)
                fds.push_back({fd, POLLIN, 0});
            // The 10 ms timeout bounds how long stop goes unchecked; a timeout or an error skips
            // the pass.
            if (poll(fds.data(), fds.size(), 10) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int fd = accept(listener, nullptr, nullptr);
                const int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                // Default-inserts an empty Link; the new fd is polled from the next pass on.
                links[fd];
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                // POLLHUP is included so a closed link reaches recv, returns 0 and is removed.
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                const int fd = fds[i].fd;
                char buffer[65536];
                const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    close(fd);
                    // Erasing is allowed here because the loop walks fds, a separate vector built
                    // before poll.
                    links.erase(fd);
                    continue;
                }
                std::string& pending = links[fd].pending;
                pending.append(buffer, static_cast<size_t>(got));
                size_t at = 0;
                // Parses whole messages from at. If pending holds one and a half messages, the
                // first is handled, at moves past it, the loop stops, and the erase keeps only the
                // half.
                while (pending.size() - at >= SESSION_HEADER_SIZE) {
                    SessionMessageHeader h =
                        readSessionHeader(reinterpret_cast<const uint8_t*>(pending.data() + at));
                    const size_t whole = SESSION_HEADER_SIZE + h.payloadLength;
                    if (pending.size() - at < whole) break;
                    if (h.type == MSG_ANNOUNCE) {
                        byId[nextId] = fd;
                        // The id goes in the header's toId with an empty payload, which is where
                        // connectPlayer reads it.
                        const std::string m = message(MSG_ASSIGN_ID, nextId++, 0, "");
                        writeAll(fd, m.data(), m.size());
                    } else if (h.type == MSG_TEXT) {
                        const auto target = byId.find(h.toId);
                        // Texts are forwarded as their original bytes with a blocking write, so a
                        // slow receiver holds up the whole thread; a text to an unknown id is
                        // dropped, and message types other than announce and text are ignored.
                        if (target != byId.end())
                            writeAll(target->second, pending.data() + at, whole);
                    }
                    at += whole;
                }
                pending.erase(0, at);
            }
        }
    }
    int listener = -1;
    std::map<int, Link> links;
    std::atomic<bool> stop{false};
    std::thread worker;
};

// The slow reader: 32 players on one link; one thread broadcasts 1 KB texts from them in
// turn, another reads 25.6 KB every 100 ms.
class SlowReader {
  public:
    // All SESSION_PLAYERS_PER_CONNECTION announces share one link, each waiting for its assignment
    // before the next, so ids holds them in the order they were assigned.
    explicit SlowReader(uint16_t port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        const std::string announce = message(MSG_ANNOUNCE, 0, 0, std::string(136, '\0'));
        SessionMessageHeader header;
        std::string payload;
        for (int i = 0; i < SESSION_PLAYERS_PER_CONNECTION; ++i) {
            writeAll(fd, announce.data(), announce.size());
            while (readMessage(fd, header, payload) && header.type != MSG_ASSIGN_ID) {
            }
            ids.push_back(header.toId);
        }
        sender = std::thread([this] {
            // Built once; the sender rewrites its fromId in place before each write, so the texts
            // rotate through the link's ids.
            std::string text = message(MSG_TEXT, SESSION_ID_ALL, 0, std::string(1000, 's'));
            for (size_t k = 0; !stop; ++k) {
                setSessionFromId(reinterpret_cast<uint8_t*>(text.data()), ids[k % ids.size()]);
                // Blocks once the socket buffers fill, so broadcasts counts only the texts fully
                // handed to send.
                if (!writeAll(fd, text.data(), text.size())) return;
                ++broadcasts;
            }
        });
        reader = std::thread([this] {
            std::vector<char> buffer(25600);
            while (!stop) {
                // A non-blocking read of at most 25600 bytes followed by a 100 ms sleep drains at
                // most 256000 bytes a second, and the bytes are thrown away. A zero return means
                // the host closed the link; -1 (nothing to read) just sleeps.
                const ssize_t got = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (got == 0) {
                    dropped = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~SlowReader() {
        stop = true;
        // Shutting the socket down fails a send the sender is blocked in, so its join can return.
        shutdown(fd, SHUT_RDWR);
        if (sender.joinable()) sender.join();
        if (reader.joinable()) reader.join();
        close(fd);
    }
    // 0 if the connection failed before any id arrived.
    uint16_t lowestId() const { return ids.empty() ? 0 : ids.front(); }
    std::atomic<long> broadcasts{0};
    std::atomic<bool> dropped{false};

  private:
    int fd = -1;
    std::vector<uint16_t> ids;
    std::atomic<bool> stop{false};
    std::thread sender, reader;
};

struct Hosted {
    // Creates the engine's global session, starts the net layer twice and hosts on a fresh port; a
    // return of 1 from hostSession counts as hosting.
    Hosted() {
        netSession = createNetSession();
        netStartup();
        netStartup();
        port = freePort();
        hosting = hostSession(port) == 1;
        if (!hosting) std::fprintf(stderr, "cannot host on %u\n", port);
    }
    ~Hosted() {
        leaveSession();
        destroyNetSession(netSession);
        netSession = nullptr;
        // Shuts down until netStartupCount reaches 0, so both startups are released.
        while (netStartupCount > 0)
            netShutdown();
    }
    uint16_t port = 0;
    bool hosting = false;
};

} // namespace

int main() {
    std::printf(
        "players  engine texts/s  bare texts/s  ratio   engine p50/p99 us   bare p50/p99 us\n");
    // For each count the engine is measured first and fully torn down before the bare relay starts
    // on its own fresh port.
    for (int count : {2, 8, 32}) {
        netSession = createNetSession();
        netStartup();
        netStartup();
        const uint16_t enginePort = freePort();
        if (hostSession(enginePort) != 1) {
            std::fprintf(stderr, "cannot host on %u\n", enginePort);
            return 1;
        }
        const Figures engine = measure(enginePort, count);
        leaveSession();
        destroyNetSession(netSession);
        netSession = nullptr;
        while (netStartupCount > 0)
            netShutdown();
        Figures bare;
        {
            const uint16_t barePort = freePort();
            BareRelay relay(barePort);
            bare = measure(barePort, count);
        }
        // The ratio is engine over bare: 90000 against 60000 texts per second prints 1.50.
        std::printf("%7d  %14.0f  %12.0f  %5.2f   %8.0f/%-8.0f   %7.0f/%-7.0f\n", count,
                    engine.textsPerSecond, bare.textsPerSecond,
                    engine.textsPerSecond / bare.textsPerSecond, engine.p50Us, engine.p99Us,
                    bare.p50Us, bare.p99Us);
    }

    // The same 8 players with a slow reader beside them, and without it. Its players take
    // the first 32 ids, so every id from the 33rd on is an honest player's.
    constexpr int HONEST = 8;
    Figures alone, beside;
    long broadcasts = 0;
    bool dropped = false;
    {
        // Each run gets a fresh host, so the run without the slow reader shares no session state
        // with the run beside it.
        Hosted host;
        if (!host.hosting) return 1;
        alone = measure(host.port, HONEST);
    }
    {
        Hosted host;
        if (!host.hosting) return 1;
        SlowReader slow(host.port);
        // Gives the slow reader half a second of broadcasting before the honest players connect.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // If the slow reader's lowest id is L, its ids run from L to L+31, so texts from below
        // L+32 are passed by. The honest players receive those broadcasts too, because they go to
        // SESSION_ID_ALL.
        beside = measure(host.port, HONEST, static_cast<uint16_t>(slow.lowestId() + 32));
        // Read while the slow reader is still alive, before its destructor shuts the link down.
        broadcasts = slow.broadcasts;
        dropped = slow.dropped;
    }
    std::printf("\n8 players          texts/s   p50/p99 us\n");
    std::printf("alone           %10.0f   %6.0f/%-6.0f\n", alone.textsPerSecond, alone.p50Us,
                alone.p99Us);
    std::printf("slow reader by  %10.0f   %6.0f/%-6.0f\n", beside.textsPerSecond, beside.p50Us,
                beside.p99Us);
    // Ratios below 1 for throughput, or above 1 for p99, show how much the slow reader cost the
    // honest players.
    std::printf("ratio (by / alone): throughput %.2f, p99 %.2f; the slow reader sent %ld "
                "broadcasts and was %s\n",
                beside.textsPerSecond / alone.textsPerSecond, beside.p99Us / alone.p99Us,
                broadcasts, dropped ? "dropped" : "kept, throttled to its own reading");
    return 0;
}
