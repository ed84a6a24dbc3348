// The session worker: announces local players, reads the server link and (on the host) the
// client connections, delivers texts to local inboxes, and on the host routes texts,
// answers requests and keeps the player table. Everything a client sends is checked against
// the connection it came on. A client slows down nobody but itself: what it has not taken is
// queued for it alone, a client with a full queue is not read until it takes some, and one
// whose queue stays over its bound is dropped; a connection that never announces gives its
// place up.
#include "net/net_session.h"

#include "net/socket_layer.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace tdl {

namespace {

constexpr int IDLE_SLEEP_MS = 10;
// The idle wait while some client still has bytes to take.
constexpr int OUTBOX_RETRY_MS = 1;
// Bytes queued for one client past which the host reads nothing more from that client
// until it takes some: it waits on its own socket, and no other client waits with it.
constexpr size_t OUTBOX_LIMIT = 256 * 1024;
// A client whose queue holds more than this, or stays over OUTBOX_LIMIT for OUTBOX_OVER_MS
// (whether it takes bytes meanwhile or not), does not keep up with its traffic: it is
// dropped. The host's own link is never dropped: texts for it past this bound are dropped,
// as a full inbox drops them.
constexpr size_t OUTBOX_DROP_BYTES = 2 * 1024 * 1024;
constexpr int OUTBOX_OVER_MS = 1000;
// A connection that has not announced a player this long after it was accepted is closed;
// while the table is full, the oldest such connection gives its place to a new one.
constexpr int UNANNOUNCED_LIMIT_MS = 5000;
// Messages the server link yields per pass, so that a flood cannot hold the worker away
// from its stop request and its clients.
constexpr int SERVER_READS_PER_PASS = 256;
// Connections the host accepts per pass.
constexpr int ACCEPTS_PER_PASS = 16;
// The announce payload: socket (4 bytes), id (2), isQuery (1), isHost (1), name (128).
constexpr int ANNOUNCE_PAYLOAD_SIZE = 136;
constexpr int ANNOUNCE_IS_QUERY_OFFSET = 6;
constexpr int ANNOUNCE_NAME_OFFSET = 8;
const char NO_DATA[] = "NO_DATA";

using Clock = std::chrono::steady_clock;

struct ClientConnection {
    int32_t slot = -1;
    uint32_t generation = 0;
    uint32_t tag = 0;       // source tag of the messages read from it
    bool lost = false;      // a send to it failed: it is dropped at the end of the pass
    bool ownLink = false;   // the host's own server link: never paused, timed out or dropped
    bool announced = false; // an announce of it was answered with an id
    Clock::time_point acceptedAt;
    bool over = false; // the outbox holds more than OUTBOX_LIMIT, since overSince
    Clock::time_point overSince;
    SessionReader reader;
    // Messages for the client that its socket has not taken yet, from outboxSent on; the
    // worker never waits on a client, so one that does not read holds up no other.
    std::vector<uint8_t> outbox;
    size_t outboxSent = 0;
    Clock::time_point lastProgress; // when the socket last took bytes of the outbox
    size_t queued() const { return outbox.size() - outboxSent; }
    // Reading from it waits until it has taken what is queued for it.
    bool paused() const { return !ownLink && queued() > OUTBOX_LIMIT; }
};

class Worker {
  public:
    explicit Worker(NetSession& session) : s(session) {}
    void run();

  private:
    void lock() { mutexLock(&s.mutex); }
    void unlock() { mutexUnlock(&s.mutex); }
    void announceNewRecords();
    void readServerLink();
    void acceptConnection();
    void readClients();
    void takeClientMessage(int index);
    void dropClient(int index);
    void deliverLocally();
    void routeAsHost();
    void answerAsHost(const uint8_t* message, uint32_t source);
    void handleServerMessages();
    void afterPass();
    void waitIdle();
    void exit();

    ClientConnection* clientByTag(uint32_t tag);
    ClientConnection* clientBySlot(int32_t slot);
    // Queues the message for the client connection and sends what its socket takes now.
    void sendToClient(int32_t slot, const uint8_t* message);
    // Sends what the client's socket takes of its outbox; a failed send, an outbox the
    // socket has taken nothing of for SESSION_SEND_LIMIT_MS, or one over its bounds (see
    // OUTBOX_DROP_BYTES) marks it lost.
    void flushClient(ClientConnection& client);
    void flushClients();
    void checkOutboxBound(ClientConnection& client);
    // Marks lost every connection that has not announced within UNANNOUNCED_LIMIT_MS.
    void closeSilentConnections();
    // The table's place of the connection that has waited longest without announcing; -1
    // when there is none.
    int oldestSilentClient() const;
    bool anyQueued() const;
    // The worker's own messages on the server link go out only when its socket takes bytes
    // at once: on the host the same worker drains that link, so it must not wait on it.
    enum class LinkSend { Sent, Failed, NotNow };
    LinkSend serverLinkSend(const uint8_t* message);
    void answer(const uint8_t* request, const void* payload, int length);
    void removePlayer(SessionPlayer* player);
    const uint8_t* payloadOf(const uint8_t* message) { return message + SESSION_HEADER_SIZE; }

    NetSession& s;
    ClientConnection clients[SESSION_CLIENT_MAX];
    int clientCount = 0;
    uint32_t nextClientTag = 1; // 0 is the server link's tag
    SessionReader serverReader;
    std::vector<uint16_t> abandonedIds; // ids the host gave records that went away
    // Ids of players that left, oldest first: once the ids from 101 up are used up, new
    // players get these again (see nextFreePlayerId).
    std::deque<uint16_t> freedIds;
    uint16_t nextFreePlayerId();
    NetAddress ownLinkAddress; // the server link's own end, as the listener sees it
    bool ownLinkFound = false;
    bool linkLost = false; // the server link (or the listener) is gone
    bool activity = false;
};

void Worker::run() {
    if (s.listenSocket != -1) ownLinkAddress = netLocalAddress(s.serverSocket);
    lock();
    s.stopRequest = 0;
    s.running = 1;
    unlock();
    for (;;) {
        activity = false;
        lock();
        if (s.stopRequest != 0) {
            unlock();
            break;
        }
        announceNewRecords();
        unlock();
        if (linkLost) break;
        readServerLink();
        if (linkLost) break;
        if (s.listenSocket != -1) {
            if (!netSlotStillHolds(s.listenSocket, s.listenGeneration)) break;
            acceptConnection();
            flushClients();
            readClients();
        }
        lock();
        deliverLocally();
        if (s.listenSocket != -1) routeAsHost();
        handleServerMessages();
        unlock();
        afterPass();
        if (linkLost) break;
        if (!activity) waitIdle();
    }
    exit();
}

void Worker::announceNewRecords() {
    for (;;) {
        SessionPlayer* record = s.localPlayers.first;
        while (record != nullptr && record->id != SESSION_ID_NEW)
            record = record->next;
        if (record == nullptr) return;
        uint8_t message[SESSION_MESSAGE_BUFFER_SIZE] = {};
        writeSessionHeader(message, {MSG_ANNOUNCE, ANNOUNCE_PAYLOAD_SIZE, SESSION_HOST_ID, 0});
        uint8_t* payload = message + SESSION_HEADER_SIZE;
        const uint32_t socket = static_cast<uint32_t>(record->socket);
        for (int i = 0; i < 4; ++i)
            payload[i] = static_cast<uint8_t>(socket >> (8 * i));
        payload[4] = static_cast<uint8_t>(record->id & 0xFF);
        payload[5] = static_cast<uint8_t>(record->id >> 8);
        payload[ANNOUNCE_IS_QUERY_OFFSET] = record->isQuery;
        payload[ANNOUNCE_IS_QUERY_OFFSET + 1] = record->isHost;
        std::memcpy(payload + ANNOUNCE_NAME_OFFSET, record->name, sizeof record->name);
        const uint32_t tag = record->tag;
        unlock();
        const LinkSend result = serverLinkSend(message);
        lock();
        if (result == LinkSend::NotNow) return; // the next pass tries again
        const bool sent = result == LinkSend::Sent;
        // The main thread may have given the record up while the announce went out.
        record = s.localPlayers.first;
        while (record != nullptr && record->tag != tag)
            record = record->next;
        if (record != nullptr)
            record->id = SESSION_ID_ANNOUNCED;
        else if (sent)
            ++s.abandonedAnnounces;
        activity = true;
        if (!sent) {
            linkLost = true;
            return;
        }
    }
}

void Worker::readServerLink() {
    const int32_t slot = s.serverSocket;
    if (!netSlotStillHolds(slot, s.serverGeneration)) {
        linkLost = true;
        return;
    }
    for (int n = 0; n < SERVER_READS_PER_PASS; ++n) {
        const SessionRead state = readSessionMessage(serverReader, slot);
        if (state == SessionRead::Nothing) return;
        if (state != SessionRead::Message) {
            linkLost = true;
            return;
        }
        lock();
        s.incoming.appendCopy(serverReader.buffer, SESSION_SOURCE_SERVER_LINK);
        unlock();
        activity = true;
    }
}

void Worker::acceptConnection() {
    lock();
    const bool accepting = s.acceptNewPlayers != 0;
    unlock();
    if (!accepting) return;
    // Several per pass: the listener's queue is short, and a connection it has no room for
    // waits a second or more for the system to try again.
    for (int n = 0; n < ACCEPTS_PER_PASS; ++n) {
        NetAddress peer;
        const int slot = netAcceptTcp(s.listenSocket, &peer);
        if (slot < 0) return;
        activity = true;
        // A full table makes room by closing its oldest connection that has not announced;
        // without one the new connection is closed at once.
        if (clientCount >= SESSION_CLIENT_MAX) {
            const int silent = oldestSilentClient();
            if (silent < 0) {
                netCloseSocket(slot);
                continue;
            }
            dropClient(silent);
        }
        // Messages are small and each is sent whole: they go out at once.
        netSetNoDelay(slot);
        ClientConnection& client = clients[clientCount++];
        client = ClientConnection{};
        client.slot = slot;
        client.generation = netSlotGeneration(slot);
        client.tag = nextClientTag++;
        client.acceptedAt = Clock::now();
        if (!ownLinkFound && ownLinkAddress.port != 0 && peer.address == ownLinkAddress.address &&
            peer.port == ownLinkAddress.port) {
            client.ownLink = true;
            ownLinkFound = true;
        }
    }
}

int Worker::oldestSilentClient() const {
    int oldest = -1;
    for (int i = 0; i < clientCount; ++i) {
        const ClientConnection& c = clients[i];
        if (c.ownLink || c.announced) continue;
        if (oldest < 0 || c.acceptedAt < clients[oldest].acceptedAt) oldest = i;
    }
    return oldest;
}

void Worker::closeSilentConnections() {
    const Clock::time_point now = Clock::now();
    for (int i = 0; i < clientCount; ++i) {
        ClientConnection& c = clients[i];
        if (!c.ownLink && !c.announced &&
            now - c.acceptedAt >= std::chrono::milliseconds(UNANNOUNCED_LIMIT_MS))
            c.lost = true;
    }
}

void Worker::readClients() {
    const int present = clientCount;
    for (int i = 0; i < present && i < clientCount; ++i) {
        ClientConnection& client = clients[i];
        if (client.paused()) continue;
        if (!netSlotStillHolds(client.slot, client.generation)) {
            dropClient(i);
            activity = true;
            continue;
        }
        const SessionRead state = readSessionMessage(client.reader, client.slot);
        if (state == SessionRead::Nothing) continue;
        activity = true;
        if (state == SessionRead::Message)
            takeClientMessage(i);
        else
            dropClient(i);
    }
}

void Worker::takeClientMessage(int index) {
    ClientConnection& client = clients[index];
    uint8_t* message = client.reader.buffer;
    const SessionMessageHeader header = readSessionHeader(message);
    lock();
    bool trusted = header.type == MSG_ANNOUNCE;
    if (trusted) {
        setSessionFromId(message, static_cast<uint16_t>(index));
    } else {
        // Any other message must come from a player of this very connection.
        for (SessionPlayer* p = s.players.first; p != nullptr && !trusted; p = p->next)
            trusted = p->id == header.fromId && p->tag == client.tag;
    }
    if (trusted) s.incoming.appendCopy(message, client.tag);
    unlock();
}

void Worker::removePlayer(SessionPlayer* player) {
    DepartedId* departed = new DepartedId;
    departed->id = player->id;
    s.departedIds.append(departed);
    freedIds.push_back(player->id);
    delete s.players.unlink(player);
}

void Worker::dropClient(int index) {
    ClientConnection& client = clients[index];
    lock();
    for (SessionPlayer* p = s.players.first; p != nullptr;) {
        SessionPlayer* next = p->next;
        if (p->tag == client.tag) removePlayer(p);
        p = next;
    }
    unlock();
    if (netSlotStillHolds(client.slot, client.generation)) netCloseSocket(client.slot);
    --clientCount;
    if (index != clientCount) clients[index] = std::move(clients[clientCount]);
    clients[clientCount] = ClientConnection{};
}

void Worker::deliverLocally() {
    for (SessionMessage* m = s.incoming.first; m != nullptr;) {
        SessionMessage* next = m->next;
        const SessionMessageHeader header = readSessionHeader(m->buffer);
        if (header.type == MSG_TEXT && header.toId != SESSION_ID_ALL) {
            SessionPlayer* record = s.localPlayers.first;
            while (record != nullptr && record->id != header.toId)
                record = record->next;
            if (record != nullptr) {
                // A full inbox drops the newest text.
                record->inbox.appendCopy(m->buffer, m->source);
                delete s.incoming.unlink(m);
            }
        }
        m = next;
    }
}

ClientConnection* Worker::clientByTag(uint32_t tag) {
    for (int i = 0; i < clientCount; ++i)
        if (clients[i].tag == tag) return &clients[i];
    return nullptr;
}

ClientConnection* Worker::clientBySlot(int32_t slot) {
    for (int i = 0; i < clientCount; ++i)
        if (clients[i].slot == slot) return &clients[i];
    return nullptr;
}

void Worker::sendToClient(int32_t slot, const uint8_t* message) {
    ClientConnection* client = clientBySlot(slot);
    if (client == nullptr || client->lost) return;
    const SessionMessageHeader header = readSessionHeader(message);
    const int length = SESSION_HEADER_SIZE + header.payloadLength;
    // The host's own link is never dropped: a text it has no room for is.
    if (client->ownLink && header.type == MSG_TEXT &&
        client->queued() + static_cast<size_t>(length) > OUTBOX_DROP_BYTES)
        return;
    if (client->queued() == 0) {
        client->outbox.clear();
        client->outboxSent = 0;
        client->lastProgress = Clock::now();
    }
    client->outbox.insert(client->outbox.end(), message, message + length);
    flushClient(*client);
}

void Worker::flushClient(ClientConnection& client) {
    while (!client.lost && client.queued() > 0) {
        const int sent = netSendSome(client.slot, client.outbox.data() + client.outboxSent,
                                     static_cast<int>(client.queued()));
        if (sent > 0) {
            client.outboxSent += static_cast<size_t>(sent);
            client.lastProgress = Clock::now();
        } else if (sent == -2) {
            if (Clock::now() - client.lastProgress >=
                std::chrono::milliseconds(SESSION_SEND_LIMIT_MS))
                client.lost = true;
            break;
        } else {
            client.lost = true;
        }
    }
    if (client.lost || client.queued() == 0) {
        client.outbox.clear();
        client.outboxSent = 0;
    } else if (client.outboxSent >= OUTBOX_LIMIT) {
        // The sent front goes once it is large, so the outbox stays near what is queued.
        client.outbox.erase(client.outbox.begin(),
                            client.outbox.begin() + static_cast<std::ptrdiff_t>(client.outboxSent));
        client.outboxSent = 0;
    }
    checkOutboxBound(client);
}

void Worker::checkOutboxBound(ClientConnection& client) {
    if (client.ownLink || client.lost) return;
    const size_t queued = client.queued();
    if (queued <= OUTBOX_LIMIT) {
        client.over = false;
        return;
    }
    const Clock::time_point now = Clock::now();
    if (!client.over) {
        client.over = true;
        client.overSince = now;
    }
    if (queued > OUTBOX_DROP_BYTES ||
        now - client.overSince >= std::chrono::milliseconds(OUTBOX_OVER_MS))
        client.lost = true;
}

void Worker::flushClients() {
    for (int i = 0; i < clientCount; ++i) {
        const size_t before = clients[i].queued();
        if (before == 0) continue;
        flushClient(clients[i]);
        if (clients[i].queued() != before || clients[i].lost) activity = true;
    }
}

bool Worker::anyQueued() const {
    for (int i = 0; i < clientCount; ++i)
        if (clients[i].queued() > 0) return true;
    return false;
}

Worker::LinkSend Worker::serverLinkSend(const uint8_t* message) {
    if (netPollWritable(s.serverSocket) == -2) return LinkSend::NotNow;
    return netSendMessage(s.serverSocket, message, SESSION_SEND_LIMIT_MS) == 1 ? LinkSend::Sent
                                                                               : LinkSend::Failed;
}

// The lock is held throughout: a send to a client only queues it and never waits.
void Worker::routeAsHost() {
    if (s.incoming.first != nullptr) activity = true;
    for (SessionMessage* m = s.incoming.first; m != nullptr;) {
        SessionMessage* next = m->next;
        // What the server link brings is this process's own; it is never routed back.
        if (m->source == SESSION_SOURCE_SERVER_LINK) {
            m = next;
            continue;
        }
        const SessionMessageHeader header = readSessionHeader(m->buffer);
        if (header.type == MSG_TEXT && header.toId == SESSION_ID_ALL) {
            for (SessionPlayer* p = s.players.first; p != nullptr; p = p->next) {
                if (p->isQuery != 0 || p->isHost != 0 || p->id == header.fromId) continue;
                setSessionToId(m->buffer, p->id);
                sendToClient(p->socket, m->buffer);
            }
        } else if (header.type == MSG_TEXT) {
            SessionPlayer* p = s.players.first;
            while (p != nullptr && p->id != header.toId)
                p = p->next;
            if (p != nullptr) sendToClient(p->socket, m->buffer);
        } else if (header.toId == SESSION_HOST_ID) {
            answerAsHost(m->buffer, m->source);
        } else {
            m = next;
            continue;
        }
        delete s.incoming.unlink(m);
        m = next;
    }
}

void Worker::answer(const uint8_t* request, const void* payload, int length) {
    const SessionMessageHeader header = readSessionHeader(request);
    SessionPlayer* asker = s.players.first;
    while (asker != nullptr && asker->id != header.fromId)
        asker = asker->next;
    if (asker == nullptr) return;
    uint8_t reply[SESSION_MESSAGE_BUFFER_SIZE];
    writeSessionHeader(
        reply, {header.type, static_cast<uint16_t>(length), header.fromId, SESSION_HOST_ID});
    if (length > 0) std::memcpy(reply + SESSION_HEADER_SIZE, payload, length);
    sendToClient(asker->socket, reply);
}

void Worker::answerAsHost(const uint8_t* message, uint32_t source) {
    const SessionMessageHeader header = readSessionHeader(message);
    const auto u16Answer = [&](uint16_t value) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF),
                                  static_cast<uint8_t>(value >> 8)};
        answer(message, bytes, 2);
    };
    switch (header.type) {
    case MSG_ANNOUNCE: {
        // No answer while not accepting, past the connection's share of players, or when
        // the connection is gone already.
        ClientConnection* client = clientByTag(source);
        if (s.acceptNewPlayers == 0 || client == nullptr || client->lost) return;
        int owned = 0;
        for (SessionPlayer* p = s.players.first; p != nullptr; p = p->next)
            owned += p->tag == source ? 1 : 0;
        if (owned >= SESSION_PLAYERS_PER_CONNECTION) return;
        const uint16_t id = nextFreePlayerId();
        if (id == 0) return;
        client->announced = true;
        SessionPlayer* player = new SessionPlayer;
        player->socket = client->slot;
        player->id = id;
        player->tag = source;
        const uint8_t* payload = payloadOf(message);
        const int length = header.payloadLength;
        // Bytes a short payload lacks read as 0; the name ends at its first zero byte.
        player->isQuery = ANNOUNCE_IS_QUERY_OFFSET < length ? payload[ANNOUNCE_IS_QUERY_OFFSET] : 0;
        int nameLength = 0;
        while (nameLength < SESSION_NAME_LIMIT && ANNOUNCE_NAME_OFFSET + nameLength < length &&
               payload[ANNOUNCE_NAME_OFFSET + nameLength] != 0)
            ++nameLength;
        std::memcpy(player->name, payload + ANNOUNCE_NAME_OFFSET, nameLength);
        player->name[nameLength] = 0;
        s.players.append(player);
        uint8_t reply[SESSION_HEADER_SIZE + 1];
        writeSessionHeader(reply, {MSG_ASSIGN_ID, 0, player->id, SESSION_HOST_ID});
        sendToClient(client->slot, reply);
        return;
    }
    case MSG_LEAVE:
        for (SessionPlayer* p = s.players.first; p != nullptr;) {
            SessionPlayer* next = p->next;
            if (p->id == header.fromId) removePlayer(p);
            p = next;
        }
        return;
    case MSG_PLAYER_COUNT: {
        uint16_t count = 0;
        for (SessionPlayer* p = s.players.first; p != nullptr; p = p->next)
            if (p->isQuery == 0 && isSessionPlayerId(p->id)) ++count;
        u16Answer(count);
        return;
    }
    case MSG_PLAYER_ID: {
        int n = sessionPayloadU16(message, 0);
        SessionPlayer* p = s.players.first;
        for (; p != nullptr; p = p->next)
            if (p->isQuery == 0 && n-- == 0) break;
        u16Answer(p != nullptr ? p->id : 0);
        return;
    }
    case MSG_PLAYER_NAME: {
        const uint16_t id = sessionPayloadU16(message, 0);
        SessionPlayer* p = s.players.first;
        while (p != nullptr && p->id != id)
            p = p->next;
        const char* name = p != nullptr && p->name[0] != 0 ? p->name : NO_DATA;
        answer(message, name, static_cast<int>(std::strlen(name)));
        return;
    }
    case MSG_PING:
        u16Answer(1);
        return;
    default:
        return;
    }
}

uint16_t Worker::nextFreePlayerId() {
    if (s.nextPlayerId >= SESSION_FIRST_PLAYER_ID && s.nextPlayerId <= SESSION_LAST_PLAYER_ID)
        return s.nextPlayerId++;
    // Used up: the id that left longest ago, or else the lowest id from 101 up that nobody
    // holds (the table holds far fewer players than there are ids).
    std::vector<bool> held(SESSION_LAST_PLAYER_ID + 1, false);
    for (SessionPlayer* p = s.players.first; p != nullptr; p = p->next)
        if (p->id <= SESSION_LAST_PLAYER_ID) held[p->id] = true;
    while (!freedIds.empty()) {
        const uint16_t id = freedIds.front();
        freedIds.pop_front();
        if (!held[id]) return id;
    }
    for (uint32_t id = SESSION_FIRST_PLAYER_ID; id <= SESSION_LAST_PLAYER_ID; ++id)
        if (!held[id]) return static_cast<uint16_t>(id);
    return 0;
}

void Worker::handleServerMessages() {
    for (SessionMessage* m = s.incoming.first; m != nullptr; m = m->next) {
        const SessionMessageHeader header = readSessionHeader(m->buffer);
        if (m->source != SESSION_SOURCE_SERVER_LINK || header.fromId != SESSION_HOST_ID) continue;
        if (header.type > SESSION_REPLY_TYPES_ABOVE) {
            s.replies.appendCopy(m->buffer, m->source);
        } else if (header.type == MSG_ASSIGN_ID && isSessionPlayerId(header.toId)) {
            // Answers come in announce order: the oldest given-up announces take theirs.
            if (s.abandonedAnnounces > 0) {
                --s.abandonedAnnounces;
                abandonedIds.push_back(header.toId);
                continue;
            }
            SessionPlayer* record = s.localPlayers.first;
            while (record != nullptr && record->id != SESSION_ID_ANNOUNCED)
                record = record->next;
            if (record != nullptr) record->id = header.toId;
        }
    }
    s.incoming.clear();
}

void Worker::afterPass() {
    // The host keeps a player for an id whose record is gone: it leaves as soon as the link
    // takes the message.
    size_t left = 0;
    while (left < abandonedIds.size() && !linkLost) {
        uint8_t message[SESSION_HEADER_SIZE];
        writeSessionHeader(message, {MSG_LEAVE, 0, SESSION_HOST_ID, abandonedIds[left]});
        const LinkSend result = serverLinkSend(message);
        if (result == LinkSend::NotNow) break;
        if (result == LinkSend::Failed) linkLost = true;
        ++left;
    }
    abandonedIds.erase(abandonedIds.begin(),
                       abandonedIds.begin() + static_cast<std::ptrdiff_t>(left));
    if (s.listenSocket != -1) closeSilentConnections();
    for (int i = clientCount - 1; i >= 0; --i)
        if (clients[i].lost) dropClient(i);
}

// A pass without activity waits up to 10 ms, but a message or connection that arrives
// meanwhile ends the wait at once.
void Worker::waitIdle() {
    int slots[SESSION_CLIENT_MAX + 2];
    int count = 0;
    slots[count++] = s.serverSocket;
    lock();
    const bool accepting = s.acceptNewPlayers != 0;
    unlock();
    if (s.listenSocket != -1 && accepting) slots[count++] = s.listenSocket;
    // A paused client is not read, so its waiting bytes must not end the wait.
    for (int i = 0; i < clientCount; ++i)
        if (!clients[i].paused()) slots[count++] = clients[i].slot;
    netWaitAnyReadable(slots, count, anyQueued() ? OUTBOX_RETRY_MS : IDLE_SLEEP_MS);
}

void Worker::exit() {
    lock();
    for (int i = 0; i < clientCount; ++i) {
        if (netSlotStillHolds(clients[i].slot, clients[i].generation))
            netCloseSocket(clients[i].slot);
        clients[i].slot = -1;
    }
    clientCount = 0;
    closeSessionSockets(s);
    netShutdown();
    s.stopRequest = 1;
    s.acceptNewPlayers = 1;
    s.nextPlayerId = SESSION_FIRST_PLAYER_ID;
    s.queryId = 0;
    // The last touch of the session: once running reads 0 the main thread may free it, so
    // the unlock goes through a copy of the handle.
    Mutex* mutex = s.mutex;
    s.running = 0;
    mutexUnlock(&mutex);
}

} // namespace

uint32_t netSessionThread(void* session) {
    std::unique_ptr<Worker> worker = std::make_unique<Worker>(*static_cast<NetSession*>(session));
    worker->run();
    return 0;
}

} // namespace tdl
