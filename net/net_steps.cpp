// The network steps of start-up and shutdown (see net_steps.h).
#include "net/net_steps.h"

#include "net/net_session.h"
#include "net/socket_layer.h"

namespace tdl {

void createNetSessionObject() {
    netSession = createNetSession();
}

void leaveSessionAndStopWorker() {}

void destroyNetSessionObject() {
    if (netSession == nullptr) return;
    destroyNetSession(netSession);
    netSession = nullptr;
}

void releaseSocketLayerForShutdown() {
    for (int i = 0; i < 16; ++i)
        netShutdown();
}

} // namespace tdl
