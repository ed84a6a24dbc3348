// The network folder's engine-wide variables, in one place: each with its meaning, its unit
// and the thread that owns it, with the size of the socket table. The network headers
// include this one; each variable is defined beside the code that owns it.
#pragma once

#include <atomic>
#include <cstdint>

namespace tdl {

struct NetSession;
struct SocketSlot;

// Socket slots, whose numbers stand for sockets in the engine.
constexpr int SOCKET_SLOT_COUNT = 1024;

// The one session; made by start-up, null outside the run; main thread (worker: its mutex).
extern NetSession* netSession;
// The socket slots, all free at start; main thread and session worker, only under the lock.
extern SocketSlot socketTable[SOCKET_SLOT_COUNT];
// Last socket error (platform code, 8 no free slot, 10036 connect time-out); every thread.
extern std::atomic<int32_t> netLastError;
// Socket-layer start-ups not yet matched by a shutdown; any thread, under the table lock.
extern int32_t netStartupCount;

} // namespace tdl
