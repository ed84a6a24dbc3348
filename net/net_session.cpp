// The session state's reset values and its release.
#include "net/net_session.h"

namespace tdl {

NetSession* netSession = nullptr;

NetSession* createNetSession() { return new NetSession{}; }

void destroyNetSession(NetSession* session) { delete session; }

} // namespace tdl
