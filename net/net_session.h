// The multiplayer session state behind `netSession`: its records (players, message queues,
// departed ids), the wire constants, and the calls that build, stop and free a session. The
// worker is in session_worker.cpp, the wire format in session_wire.h.
#pragma once
#include "net/net_globals.h"
#include "net/session_wire.h"
#include "net/threads.h"

#include <atomic>
#include <cstdint>

namespace tdl {

// Player ids, as a game may rely on them: the host hands them out from 101 upward, one new
// id for each player, and no two players present at the same time ever hold the same id.
// Once the ids up to 0xFEFF are used up (a long session, or peers that come and go), a new
// player gets an id that no present player holds: the one that left longest ago. So an id
// that popDepartedPlayerId gave may later come back as a different player; the ids are
// never used up while fewer players are present than there are ids.
constexpr uint16_t SESSION_HOST_ID = 0;             // the host as target and answer sender
constexpr uint16_t SESSION_FIRST_PLAYER_ID = 101;   // the first id the host hands out
constexpr uint16_t SESSION_LAST_PLAYER_ID = 0xFEFF; // the highest player id
constexpr uint16_t SESSION_ID_NONE = 0xFF00;        // a record without an id
constexpr uint16_t SESSION_ID_ANNOUNCED = 0xFFFC;   // announced, waiting for its id
constexpr uint16_t SESSION_ID_NEW = 0xFFFE;         // registered, not yet announced
constexpr uint16_t SESSION_ID_ALL = 0xFFFF;         // toId of a text for every player
constexpr int DEFAULT_SESSION_PORT = 27910;
constexpr int SESSION_CLIENT_MAX = 128;            // client connections a host serves at once
constexpr int32_t SESSION_QUEUE_LIMIT = 4096;      // messages an inbox or queue holds; more dropped
constexpr int SESSION_PLAYERS_PER_CONNECTION = 32; // announces a host answers per connection
constexpr int SESSION_NAME_LIMIT = 127;            // characters of a player's name
// Source tag of a queued message read from the server link (client connections count up
// from 1); it never goes on the wire.
constexpr uint32_t SESSION_SOURCE_SERVER_LINK = 0;

inline bool isSessionPlayerId(uint32_t id) {
    return id >= 1 && id <= SESSION_LAST_PLAYER_ID;
}

// A doubly linked list of nodes with prev and next links; appends at the last end. It owns
// its nodes: clear() frees them.
template <typename Node> struct SessionChain {
    Node* first = nullptr;
    Node* last = nullptr;
    int32_t count = 0;

    void append(Node* node) {
        node->prev = last;
        node->next = nullptr;
        if (last != nullptr)
            last->next = node;
        else
            first = node;
        last = node;
        ++count;
    }
    // Unlinks the node (which must be in this list) without freeing it.
    Node* unlink(Node* node) {
        (node->prev != nullptr ? node->prev->next : first) = node->next;
        (node->next != nullptr ? node->next->prev : last) = node->prev;
        node->prev = node->next = nullptr;
        --count;
        return node;
    }
    Node* popFirst() { return first != nullptr ? unlink(first) : nullptr; }
    Node* popLast() { return last != nullptr ? unlink(last) : nullptr; }
    void clear() {
        while (Node* node = popFirst())
            delete node;
    }
    SessionChain() = default;
    SessionChain(const SessionChain&) = delete;
    SessionChain& operator=(const SessionChain&) = delete;
    ~SessionChain() { clear(); }
};

// One queued message: the header and payload as they travel, a zero byte after the payload,
// and the connection it came from.
struct SessionMessage {
    SessionMessage* prev = nullptr;
    SessionMessage* next = nullptr;
    uint8_t buffer[SESSION_MESSAGE_BUFFER_SIZE] = {};
    uint32_t source = SESSION_SOURCE_SERVER_LINK;
};

// A FIFO of messages.
struct SessionQueue : SessionChain<SessionMessage> {
    // Appends a copy of the message unless the queue is full: false when dropped.
    bool appendCopy(const uint8_t* buffer, uint32_t source);
};

struct SessionPlayer {
    SessionPlayer* prev = nullptr;
    SessionPlayer* next = nullptr;
    int32_t socket = -1; // on the host: the client connection's slot; a local record: -1
    uint16_t id = SESSION_ID_NONE;
    uint8_t isQuery = 0;
    uint8_t isHost = 0; // always 0
    char name[SESSION_NAME_LIMIT + 1] = {};
    SessionQueue inbox; // texts for a local player
    // On the host the client connection the player came on; in a local record a number the
    // worker finds it by after sending its announce unlocked.
    uint32_t tag = 0;
};

struct DepartedId {
    DepartedId* prev = nullptr;
    DepartedId* next = nullptr;
    uint16_t id = 0;
};

// The session. Every field but the socket fields is read and written under the mutex.
struct NetSession {
    uint16_t nextPlayerId = SESSION_FIRST_PLAYER_ID; // the next id the host hands out
    uint16_t queryId = 0;                            // this process's query record, 0 = none
    // The two slots are read without the mutex by both threads; the worker's exit clears them.
    std::atomic<int32_t> listenSocket{-1};    // the host's listening slot, -1 = none
    std::atomic<int32_t> serverSocket{-1};    // the link to the host, -1 = none
    SessionChain<SessionPlayer> localPlayers; // records registered by this process
    SessionChain<SessionPlayer> players;      // every player (host only)
    uint8_t isHost = 0;                       // 1 while this process hosts
    uint8_t stopRequest = 1;                  // asks the worker to end
    uint8_t running = 0;                      // 1 while a worker runs
    uint8_t acceptNewPlayers = 1;             // the host takes connections and announces while 1
    Mutex* mutex = nullptr;
    SessionQueue incoming;                // read by the worker in the current pass
    SessionQueue replies;                 // the host's answers to this process's requests
    SessionChain<DepartedId> departedIds; // players that left (host only)
    // Generations of the two socket slots when the session took them: a slot that no longer
    // holds that socket is a lost link, never someone else's socket.
    uint32_t listenGeneration = 0;
    uint32_t serverGeneration = 0;
    // Announces whose record went away before its id came: the host answers announces in
    // order, so the next that many id answers belong to them.
    uint32_t abandonedAnnounces = 0;
    uint32_t nextRecordTag = 1; // tags local records
};

// A session in its reset state, with its mutex made.
NetSession* createNetSession();

// Reads running under the mutex; when a worker runs, sets stopRequest and polls running
// every 50 ms until the worker has cleared it.
void stopSessionWorker(NetSession* session);
// Closes the listen and server slots when they still hold the session's sockets, and sets
// both to -1.
void closeSessionSockets(NetSession& session);
// The reset of the session's counters and flags after a stop (no worker runs).
void resetSessionFields(NetSession& session);

// Shutdown, first step: a leave message on the server link for every local record with a
// player id, in list order; results ignored.
void sendSessionLeaveMessages(NetSession& session);
// Shutdown, the rest: stops the worker, closes the sockets, drops the two socket-layer
// start-ups a session holds (resetting the fields between them), destroys the mutex and
// frees the lists (departed ids, replies, incoming, players, local players) and the session.
void destroyNetSession(NetSession* session);

// How long this process's main thread waits on a server-link send for a host that does not
// read: without limit on the host, whose link leads to its own worker (which never waits on
// a send, so it always reads on), else SESSION_SEND_LIMIT_MS.
int serverLinkSendLimit(const NetSession& session);
// Sends the message's header and payload as one send on the slot, holding the slot's send
// lock (the main thread and the worker both send on the server link), waiting at most
// limitMs milliseconds (without limit when negative) for a peer that does not read: 1 when
// sent, else 0. A message cut off by the limit shuts the connection down.
int netSendMessage(int slot, const uint8_t* message, int limitMs);
// Builds a message and sends it as netSendMessage does.
int sendSessionMessage(int slot, uint8_t type, uint16_t toId, uint16_t fromId, const void* payload,
                       int payloadLength, int limitMs);

// Registers a local player (a query record for a null name) and waits up to about 5 s for
// its id: the id, or 0 (record removed) on time-out or when no worker runs.
uint16_t netRegisterLocalPlayer(NetSession* session, const char* name);

// The worker: the session's whole socket traffic until a stop request or a lost server link.
// Started detached with the session as argument; 0.
uint32_t netSessionThread(void* session);

} // namespace tdl
