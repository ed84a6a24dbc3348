// The network steps of start-up and shutdown: the one session object and the socket layer's
// final releases. frame/ calls them in its fixed order. Main thread only.
#pragma once

namespace tdl {

// Start-up: a new session in its reset state into netSession.
void createNetSessionObject();

// Shutdown: each local player's leave message sent, then the session worker stopped (its
// stop request set, then waited for until it has left). No session commands exist yet, so
// there are no local players and no worker: does nothing.
void leaveSessionAndStopWorker();

// Shutdown, after leaveSessionAndStopWorker: the session's sockets, socket-layer start-ups,
// mutex and lists released and the session freed; netSession null. Nothing without a session.
void destroyNetSessionObject();

// Shutdown, whether or not a session existed: sixteen further socket-layer releases. A
// release beyond the start-ups taken repeats the final clean-up, so no socket stays open.
void releaseSocketLayerForShutdown();

} // namespace tdl
