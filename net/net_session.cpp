// The session state: its making, the stop protocol, the shutdown's steps and freeing, the
// locked bounded message send, and the registration of local players.
#include "net/net_session.h"

#include "net/socket_layer.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace tdl {

// Defined beside the session code that owns it; createNetSessionObject sets it, and
// destroyNetSessionObject frees the session and sets it back to null.
NetSession* netSession = nullptr;

namespace {

// The time-outs of registration and requests: 250 polls 20 ms apart.
constexpr int REGISTER_POLLS = 250;
constexpr int REGISTER_POLL_MS = 20;
constexpr int STOP_POLL_MS = 50;

// One send lock per socket slot, so that a header and payload sent by one thread are never
// interleaved with another's on the same link.
std::mutex slotSendLocks[SOCKET_SLOT_COUNT];

// The exchange takes the slot number and leaves -1 in one step, so of two callers only one gets a
// number to close; the generation check leaves open a slot that was since reused for another
// socket.
void closeIfStillHeld(std::atomic<int32_t>& slot, uint32_t generation) {
    const int32_t held = slot.exchange(-1);
    if (held != -1 && netSlotStillHolds(held, generation)) netCloseSocket(held);
}

} // namespace

// The header's payloadLength alone decides how many bytes are copied, and the zero written after
// them lets receiveSessionText read the payload as a string; a full queue is refused before
// allocating, so a dropped message costs nothing.
bool SessionQueue::appendCopy(const uint8_t* buffer, uint32_t source) {
    if (count >= SESSION_QUEUE_LIMIT) return false;
    SessionMessage* node = new SessionMessage;
    const int length = readSessionHeader(buffer).payloadLength;
    std::memcpy(node->buffer, buffer, SESSION_HEADER_SIZE + length);
    node->buffer[SESSION_HEADER_SIZE + length] = 0;
    node->source = source;
    append(node);
    return true;
}

NetSession* createNetSession() {
    NetSession* session = new NetSession{};
    mutexInit(&session->mutex);
    return session;
}

// Running is read once: with no worker, stopRequest is left as it is and the call returns at once;
// otherwise it sleeps before each check and has no time-out.
void stopSessionWorker(NetSession* session) {
    mutexLock(&session->mutex);
    const bool running = session->running != 0;
    if (running) session->stopRequest = 1;
    mutexUnlock(&session->mutex);
    while (running) {
        threadSleep(STOP_POLL_MS);
        mutexLock(&session->mutex);
        const bool stopped = session->running == 0;
        mutexUnlock(&session->mutex);
        if (stopped) break;
    }
}

void closeSessionSockets(NetSession& session) {
    closeIfStillHeld(session.listenSocket, session.listenGeneration);
    closeIfStillHeld(session.serverSocket, session.serverGeneration);
}

// Leaves isHost, the lists and the generations as they are; stopRequest goes back to 1, so whoever
// starts the next worker must clear it.
void resetSessionFields(NetSession& session) {
    session.stopRequest = 1;
    session.running = 0;
    session.acceptNewPlayers = 1;
    session.nextPlayerId = SESSION_FIRST_PLAYER_ID;
    session.queryId = 0;
}

void sendSessionLeaveMessages(NetSession& session) {
    mutexLock(&session.mutex);
    // Ids are copied out under the mutex and sent after unlocking, so a slow send never holds the
    // mutex the worker needs.
    std::vector<uint16_t> ids;
    for (SessionPlayer* p = session.localPlayers.first; p != nullptr; p = p->next)
        if (isSessionPlayerId(p->id)) ids.push_back(p->id);
    mutexUnlock(&session.mutex);
    const int32_t server = session.serverSocket;
    if (!netSlotStillHolds(server, session.serverGeneration)) return;
    for (uint16_t id : ids)
        sendSessionMessage(server, MSG_LEAVE, SESSION_HOST_ID, id, nullptr, 0,
                           serverLinkSendLimit(session));
}

void destroyNetSession(NetSession* session) {
    if (session == nullptr) return;
    // The worker stops before the sockets close, so it cannot use a slot being closed; the lists
    // are freed after the mutex is destroyed, which holds because no worker runs by then.
    stopSessionWorker(session);
    closeSessionSockets(*session);
    netShutdown();
    resetSessionFields(*session);
    netShutdown();
    mutexDestroy(&session->mutex);
    session->departedIds.clear();
    session->replies.clear();
    session->incoming.clear();
    session->players.clear(); // each player's inbox goes with its record
    session->localPlayers.clear();
    delete session;
}

int serverLinkSendLimit(const NetSession& session) {
    return session.isHost != 0 ? -1 : SESSION_SEND_LIMIT_MS;
}

int netSendMessage(int slot, const uint8_t* message, int limitMs) {
    if (slot < 0 || slot >= SOCKET_SLOT_COUNT) return 0;
    const int length = SESSION_HEADER_SIZE + readSessionHeader(message).payloadLength;
    // Held for the whole send, so messages from the main thread and the worker on one slot go out
    // one after another.
    const std::lock_guard<std::mutex> guard(slotSendLocks[slot]);
    const int sent = limitMs < 0 ? netSend(slot, message, length, nullptr)
                                 : netSendWithin(slot, message, length, limitMs);
    return sent > 0 ? 1 : 0;
}

int sendSessionMessage(int slot, uint8_t type, uint16_t toId, uint16_t fromId, const void* payload,
                       int payloadLength, int limitMs) {
    // The bound keeps header and payload within the stack buffer below; a negative length sends
    // nothing.
    if (payloadLength < 0 || payloadLength > SESSION_MAX_PAYLOAD) return 0;
    uint8_t message[SESSION_MESSAGE_BUFFER_SIZE];
    writeSessionHeader(message, {type, static_cast<uint16_t>(payloadLength), toId, fromId});
    if (payloadLength > 0) std::memcpy(message + SESSION_HEADER_SIZE, payload, payloadLength);
    return netSendMessage(slot, message, limitMs);
}

uint16_t netRegisterLocalPlayer(NetSession* session, const char* name) {
    SessionPlayer* record = new SessionPlayer;
    record->id = SESSION_ID_NEW;
    record->isQuery = name == nullptr ? 1 : 0;
    const char* text = name == nullptr ? "query" : name;
    const size_t length = strnlen(text, SESSION_NAME_LIMIT);
    std::memcpy(record->name, text, length);
    record->name[length] = 0;
    mutexLock(&session->mutex);
    // Each record gets a new tag, so the worker can find this record again after announcing it
    // without the lock.
    record->tag = session->nextRecordTag++;
    session->localPlayers.append(record);
    mutexUnlock(&session->mutex);

    for (int poll = 0; poll < REGISTER_POLLS; ++poll) {
        mutexLock(&session->mutex);
        const uint16_t id = record->id;
        const bool running = session->running != 0;
        mutexUnlock(&session->mutex);
        if (isSessionPlayerId(id)) return id;
        threadSleep(REGISTER_POLL_MS);
        if (!running) break;
    }
    // Only the main thread removes local records, so the record is still in the list.
    mutexLock(&session->mutex);
    if (isSessionPlayerId(record->id)) { // the id came after the last poll
        const uint16_t id = record->id;
        mutexUnlock(&session->mutex);
        return id;
    }
    // An announced record will still draw an id answer from the host, and counting it lets that
    // answer be matched to the dead announce; a record still at SESSION_ID_NEW was never sent, so
    // it is not counted.
    if (record->id == SESSION_ID_ANNOUNCED) ++session->abandonedAnnounces;
    delete session->localPlayers.unlink(record);
    mutexUnlock(&session->mutex);
    return 0;
}

} // namespace tdl
