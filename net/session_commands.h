// The game's multiplayer session commands over `netSession`: host, join and leave a
// session, register local players, send and receive texts, ask the host about its players,
// and learn which players left. They run on the main thread; the worker does the rest.
#pragma once

#include "net/net_globals.h"
#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// The port a session command uses: below 1 the default 27910, else its low 16 bits.
uint16_t sessionPort(int32_t port);

// Hosts a session on the port: 1, or 0 when the port cannot be listened on or this machine
// cannot be connected to through it.
int32_t hostSession(int32_t port);
// Joins the session of the host at the port: 1 when the host answered the ping within about
// 5 s, else 0.
int32_t joinSession(const StringValue& host, int32_t port);
// Stops the worker and closes the session's sockets: the socket-layer shutdown's result.
int32_t leaveSession();
int32_t isSessionRunning();
void setSessionAcceptNew(int32_t flag);
// A local player with the name (at most 127 characters): its id, or 0.
int32_t registerPlayerName(const StringValue& name);
// A text from one player to another (0 = everybody): 1 when sent; 0, with nothing sent, for
// a text over 1024 bytes or a failed send.
int32_t sendSessionText(int32_t fromId, int32_t toId, const StringValue& text);
// The next text for the local player, "" when there is none.
StringValue receiveSessionText(int32_t id);
int32_t getLastTextSender();
// Tells the host the player leaves: the id when sent; an id outside 1..0xFEFF is not sent
// and id - 1 comes back; a failed send gives -1.
int32_t sendLeaveMessage(int32_t id);
// Questions to the host: the number of players, the id of the n-th (from 0), the name of
// an id; 0 or "NO_DATA" on failure.
int32_t requestPlayerCount();
int32_t requestPlayerIdByIndex(int32_t n);
StringValue requestPlayerName(int32_t id);
// The most recently departed player's id (host only), or 0.
int32_t popDepartedPlayerId();

} // namespace tdl
