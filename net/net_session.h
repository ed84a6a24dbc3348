// The multiplayer session state behind `netSession`: the fields start-up gives their reset
// values and shutdown clears. The session protocol and its worker fill in the rest.
#pragma once
#include "net/net_globals.h"
#include "net/threads.h"

#include <cstdint>

namespace tdl {

// A list of the session: first and last node and the node count.
struct SessionList {
    void* first = nullptr;
    void* last = nullptr;
    int32_t count = 0;
};

struct NetSession {
    int32_t nextPlayerId = 101;   // id the next joining player receives
    int32_t queryId = 0;          // id of the last query sent
    int32_t listenSocket = -1;    // socket slot of the host's listener, -1 = none
    int32_t serverSocket = -1;    // socket slot of the connection to the host, -1 = none
    SessionList localPlayers;     // players of this process
    SessionList players;          // every player of the session
    SessionList incoming;         // messages received, oldest first
    SessionList replies;          // query replies
    SessionList departedIds;      // ids of players that left
    int32_t isHost = 0;           // 1 while this process hosts the session
    int32_t stopRequest = 1;      // 1 asks the worker to stop
    int32_t running = 0;          // 1 while the worker runs
    int32_t acceptNewPlayers = 1; // 1 while the host accepts joins
    Mutex* mutex = nullptr;       // guards every field above but the two sockets
};

// A session in its reset state, with its mutex made.
NetSession* createNetSession();
// Closes the session's sockets, drops the two socket-layer start-ups a session holds
// (resetting the fields between them), destroys the mutex and frees the session (its lists
// are empty until the worker exists).
void destroyNetSession(NetSession* session);

} // namespace tdl
