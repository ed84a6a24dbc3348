// The session state's reset values and its release.
#include "net/net_session.h"

#include "net/socket_layer.h"

namespace tdl {

NetSession* netSession = nullptr;

NetSession* createNetSession() {
    NetSession* session = new NetSession{};
    mutexInit(&session->mutex);
    return session;
}

void destroyNetSession(NetSession* session) {
    if (session == nullptr) return;
    for (int32_t* socket : {&session->listenSocket, &session->serverSocket}) {
        if (*socket != -1) netCloseSocket(*socket);
        *socket = -1;
    }
    netShutdown();
    session->stopRequest = 1;
    session->running = 0;
    session->acceptNewPlayers = 1;
    session->nextPlayerId = 101;
    session->queryId = 0;
    netShutdown();
    mutexDestroy(&session->mutex);
    delete session;
}

} // namespace tdl
