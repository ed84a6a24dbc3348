// The session commands: the reset that begins a host or join, the request exchange with the
// host, and the text, leave and departure commands.
#include "net/session_commands.h"

#include "net/net_session.h"
#include "net/socket_layer.h"

#include <cstring>

namespace tdl {

// The fromId of the last text receiveSessionText handed out; 0 until one arrives, and unchanged
// when a call finds no text.
uint16_t lastTextSender = 0;

namespace {

constexpr int CONNECT_WAIT_MS = 5000;
// With REQUEST_POLL_MS, 250 polls of 20 ms cap a request's wait at about 5 s.
constexpr int REQUEST_POLLS = 250;
constexpr int REQUEST_POLL_MS = 20;
constexpr int NAME_ANSWER_LIMIT = 255; // characters of a requested name
const char NO_DATA[] = "NO_DATA";

// Holds the session mutex for a scope; copying is deleted so each lock is released exactly once.
struct Locked {
    explicit Locked(NetSession& s) : session(s) { mutexLock(&session.mutex); }
    ~Locked() { mutexUnlock(&session.mutex); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    NetSession& session;
};

// Stops a running session, closes its sockets, empties its lists and takes a new socket
// layer start-up: false when the socket layer cannot start.
bool resetSession(NetSession& s) {
    // Undoes a previous host or join in the same order as destroyNetSession, worker first, then
    // empties the lists under the mutex, since a new session starts with no records or departures.
    stopSessionWorker(&s);
    closeSessionSockets(s);
    netShutdown();
    resetSessionFields(s);
    {
        const Locked lock(s);
        s.localPlayers.clear();
        s.players.clear();
        s.departedIds.clear();
        s.abandonedAnnounces = 0;
    }
    // The start-up taken here replaces the one netShutdown just dropped, so repeated hosts or
    // joins each hold one.
    return netStartup();
}

// Starts the worker with the connected server link; false (with running 0 and the sockets
// closed) when no thread starts.
bool startWorkerOn(NetSession& s, int server, uint8_t isHost) {
    // The generation is stored before the atomic slot, so a thread that sees the new slot number
    // also sees its generation.
    s.serverGeneration = netSlotGeneration(server);
    s.serverSocket = server;
    netSetNoDelay(server); // each message goes out whole and at once
    {
        const Locked lock(s);
        s.isHost = isHost;
        // Running is set before the thread starts, so stopSessionWorker and isSessionRunning see
        // the worker at once; stopRequest must go to 0 because resetSessionFields left it at 1.
        s.running = 1;
        s.stopRequest = 0;
    }
    if (threadStart(netSessionThread, &s, 0) != -1) return true;
    {
        const Locked lock(s);
        s.running = 0;
        s.stopRequest = 1;
    }
    closeSessionSockets(s);
    return false;
}

// The failed join's (or host's) undoing once its worker may have run.
void abandonSession(NetSession& s) {
    stopSessionWorker(&s);
    closeSessionSockets(s);
    netShutdown();
    resetSessionFields(s);
}

// Sends the request to the host as the query record and waits up to about 5 s for the first
// reply of the request's type, copied into answer: false without one.
bool requestExchange(NetSession& s, uint8_t type, const void* payload, int length,
                     uint8_t* answer) {
    // The query record is registered on first use and its id kept in queryId, which
    // resetSessionFields clears; a failed registration stores 0, so the next request tries again.
    uint16_t asker = 0;
    {
        const Locked lock(s);
        asker = s.queryId;
    }
    if (asker == 0) {
        asker = netRegisterLocalPlayer(&s, nullptr);
        const Locked lock(s);
        s.queryId = asker;
    }
    if (asker == 0) return false;
    {
        const Locked lock(s);
        // Replies left over from an earlier request that timed out are emptied before sending, so
        // they cannot pass for this answer.
        s.replies.clear();
    }
    const int32_t server = s.serverSocket;
    if (!netSlotStillHolds(server, s.serverGeneration)) return false;
    if (sendSessionMessage(server, type, SESSION_HOST_ID, asker, payload, length,
                           serverLinkSendLimit(s)) != 1)
        return false;
    for (int poll = 0; poll < REQUEST_POLLS; ++poll) {
        {
            const Locked lock(s);
            // Replies of other types (late answers to earlier requests) are dropped.
            while (SessionMessage* reply = s.replies.popFirst()) {
                const bool mine = readSessionHeader(reply->buffer).type == type;
                // The whole buffer is copied, so answer must hold SESSION_MESSAGE_BUFFER_SIZE
                // bytes, as every caller's does.
                if (mine) std::memcpy(answer, reply->buffer, sizeof reply->buffer);
                delete reply;
                if (mine) return true;
            }
        }
        threadSleep(REQUEST_POLL_MS);
    }
    return false;
}

bool running(NetSession& s) {
    const Locked lock(s);
    return s.running != 0;
}

} // namespace

// Ports below 1 pick the default; others keep their low 16 bits, so 70000 gives 4464.
uint16_t sessionPort(int32_t port) {
    return port < 1 ? DEFAULT_SESSION_PORT : static_cast<uint16_t>(port & 0xFFFF);
}

int32_t hostSession(int32_t port) {
    if (netSession == nullptr) return 0;
    NetSession& s = *netSession;
    if (!resetSession(s)) return 0;
    const uint16_t chosen = sessionPort(port);
    const int listener = netListenTcp(chosen);
    if (listener == -1) return 0;
    s.listenGeneration = netSlotGeneration(listener);
    s.listenSocket = listener;
    // The host's own server link, connected after the listener is up, leads to its own worker, so
    // the host's requests and texts travel the same kind of link a client's do.
    const int server = netConnectTcp(netResolveHost("", chosen), CONNECT_WAIT_MS);
    if (server == -1) {
        // The port opened for the session does not stay open behind a failed host.
        closeSessionSockets(s);
        return 0;
    }
    return startWorkerOn(s, server, 1) ? 1 : 0;
}

int32_t joinSession(const StringValue& host, int32_t port) {
    if (netSession == nullptr) return 0;
    NetSession& s = *netSession;
    if (!resetSession(s)) return 0;
    const NetAddress address = netResolveHost(host.buf, sessionPort(port));
    // An all-zero address and port is taken as a failed lookup.
    if (address.address == 0 && address.port == 0) return 0;
    const int server = netConnectTcp(address, CONNECT_WAIT_MS);
    if (server == -1) return 0;
    if (!startWorkerOn(s, server, 0)) return 0;
    uint8_t answer[SESSION_MESSAGE_BUFFER_SIZE];
    // The ping both registers the query record and shows that the host answers; without a reply
    // the worker is stopped and the sockets closed.
    if (requestExchange(s, MSG_PING, nullptr, 0, answer)) return 1;
    abandonSession(s);
    return 0;
}

int32_t leaveSession() {
    if (netSession == nullptr) return 0;
    NetSession& s = *netSession;
    stopSessionWorker(&s);
    closeSessionSockets(s);
    // Returns netShutdown's result; the records and lists stay until the next reset or destroy.
    const int result = netShutdown();
    resetSessionFields(s);
    return result;
}

int32_t isSessionRunning() {
    return netSession != nullptr && running(*netSession) ? 1 : 0;
}

void setSessionAcceptNew(int32_t flag) {
    if (netSession == nullptr) return;
    const Locked lock(*netSession);
    netSession->acceptNewPlayers = flag != 0 ? 1 : 0;
}

int32_t registerPlayerName(const StringValue& name) {
    if (netSession == nullptr) return 0;
    return netRegisterLocalPlayer(netSession, name.buf);
}

int32_t sendSessionText(int32_t fromId, int32_t toId, const StringValue& text) {
    if (netSession == nullptr || text.length > SESSION_MAX_PAYLOAD) return 0;
    // A toId of 0 addresses every player as SESSION_ID_ALL, so SESSION_HOST_ID cannot be a text's
    // target here; other ids keep their low 16 bits.
    const uint16_t to = toId == 0 ? SESSION_ID_ALL : static_cast<uint16_t>(toId);
    const int32_t server = netSession->serverSocket;
    if (!netSlotStillHolds(server, netSession->serverGeneration)) return 0;
    return sendSessionMessage(server, MSG_TEXT, to, static_cast<uint16_t>(fromId), text.buf,
                              text.length, serverLinkSendLimit(*netSession));
}

StringValue receiveSessionText(int32_t id) {
    if (netSession == nullptr) return StringValue();
    SessionMessage* message = nullptr;
    {
        const Locked lock(*netSession);
        SessionPlayer* record = netSession->localPlayers.first;
        // The first local record with this id is used and only its oldest text is taken; the
        // message is unlinked under the lock and read after it.
        while (record != nullptr && record->id != static_cast<uint16_t>(id))
            record = record->next;
        if (record != nullptr) message = record->inbox.popFirst();
    }
    if (message == nullptr) return StringValue();
    const SessionMessageHeader header = readSessionHeader(message->buffer);
    lastTextSender = header.fromId;
    // The payload up to its first zero byte (one always follows it in the buffer).
    StringValue text(reinterpret_cast<const char*>(message->buffer + SESSION_HEADER_SIZE));
    delete message;
    return text;
}

int32_t getLastTextSender() {
    return lastTextSender;
}

int32_t sendLeaveMessage(int32_t id) {
    if (!isSessionPlayerId(static_cast<uint32_t>(id)))
        return static_cast<int32_t>(static_cast<uint32_t>(id) - 1u);
    if (netSession == nullptr) return -1;
    // On success the id comes back; with no session, no live link or a failed send, -1. The record
    // itself stays in localPlayers.
    const int32_t server = netSession->serverSocket;
    if (!netSlotStillHolds(server, netSession->serverGeneration)) return -1;
    return sendSessionMessage(server, MSG_LEAVE, SESSION_HOST_ID, static_cast<uint16_t>(id),
                              nullptr, 0, serverLinkSendLimit(*netSession)) == 1
               ? id
               : -1;
}

int32_t requestPlayerCount() {
    // Unlike the other requests, this one checks running first, so a stopped worker gives a count
    // of 0 at once.
    if (netSession == nullptr || !running(*netSession)) return 0;
    uint8_t answer[SESSION_MESSAGE_BUFFER_SIZE];
    if (!requestExchange(*netSession, MSG_PLAYER_COUNT, nullptr, 0, answer)) return 0;
    return sessionPayloadU16(answer, 0);
}

int32_t requestPlayerIdByIndex(int32_t n) {
    if (netSession == nullptr) return 0;
    // The index goes low byte first, and only its low 16 bits reach the host: 258 is sent as bytes
    // 2, 1.
    const uint8_t index[2] = {static_cast<uint8_t>(n & 0xFF),
                              static_cast<uint8_t>((n >> 8) & 0xFF)};
    uint8_t answer[SESSION_MESSAGE_BUFFER_SIZE];
    if (!requestExchange(*netSession, MSG_PLAYER_ID, index, 2, answer)) return 0;
    return sessionPayloadU16(answer, 0);
}

StringValue requestPlayerName(int32_t id) {
    if (netSession == nullptr) return StringValue(NO_DATA);
    const uint8_t bytes[2] = {static_cast<uint8_t>(id & 0xFF),
                              static_cast<uint8_t>((id >> 8) & 0xFF)};
    uint8_t answer[SESSION_MESSAGE_BUFFER_SIZE];
    if (!requestExchange(*netSession, MSG_PLAYER_NAME, bytes, 2, answer))
        return StringValue(NO_DATA);
    char name[NAME_ANSWER_LIMIT + 1];
    const char* payload = reinterpret_cast<const char*>(answer + SESSION_HEADER_SIZE);
    // The answer's payload is cut at its first zero byte or at 255 characters, whichever comes
    // first.
    const size_t length = strnlen(payload, NAME_ANSWER_LIMIT);
    std::memcpy(name, payload, length);
    name[length] = 0;
    return StringValue(name);
}

int32_t popDepartedPlayerId() {
    if (netSession == nullptr) return 0;
    const Locked lock(*netSession);
    if (netSession->isHost == 0) return 0;
    // Only a host keeps departures; the last entry in the chain is taken and freed, and 0 comes
    // back when there is none.
    DepartedId* departed = netSession->departedIds.popLast();
    if (departed == nullptr) return 0;
    const int32_t id = departed->id;
    delete departed;
    return id;
}

} // namespace tdl
