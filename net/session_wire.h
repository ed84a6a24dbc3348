// The session's wire format: the 7-byte little-endian header, the message types, and the
// reader that reassembles whole messages from a stream that arrives in pieces.
#pragma once

#include <cstdint>

namespace tdl {

constexpr int SESSION_HEADER_SIZE = 7;
constexpr int SESSION_MAX_PAYLOAD = 1024;
// Header, the longest payload and the zero byte put after every payload.
constexpr int SESSION_MESSAGE_BUFFER_SIZE = SESSION_HEADER_SIZE + SESSION_MAX_PAYLOAD + 1;
// Longest wait of a send for a peer that does not read; then the link counts as lost.
constexpr int SESSION_SEND_LIMIT_MS = 2000;

constexpr uint8_t MSG_ANNOUNCE = 1;
constexpr uint8_t MSG_ASSIGN_ID = 2;
constexpr uint8_t MSG_TEXT = 3;
constexpr uint8_t MSG_LEAVE = 4;
constexpr uint8_t MSG_PLAYER_COUNT = 101;
constexpr uint8_t MSG_PLAYER_ID = 102;
constexpr uint8_t MSG_PLAYER_NAME = 103;
constexpr uint8_t MSG_PING = 104;
// Types above this one are answers a client keeps among its replies.
constexpr uint8_t SESSION_REPLY_TYPES_ABOVE = 99;

// The header's fields (offsets 0, 1, 3 and 5 of a message buffer).
struct SessionMessageHeader {
    uint8_t type = 0;
    uint16_t payloadLength = 0;
    uint16_t toId = 0;
    uint16_t fromId = 0;
};

SessionMessageHeader readSessionHeader(const uint8_t* message);
void writeSessionHeader(uint8_t* message, const SessionMessageHeader& header);
// The 16-bit little-endian value at offset of a payload; bytes the payload lacks read as 0.
uint16_t sessionPayloadU16(const uint8_t* message, int offset);
void setSessionToId(uint8_t* message, uint16_t toId);
void setSessionFromId(uint8_t* message, uint16_t fromId);

// One connection's partial message, kept across reads.
struct SessionReader {
    uint8_t buffer[SESSION_MESSAGE_BUFFER_SIZE] = {};
    int32_t filled = 0; // bytes of the current message received so far
};

enum class SessionRead {
    Incomplete, // more bytes are needed
    Message,    // buffer holds one whole message, a zero byte after its payload
    Malformed,  // the header's payload length exceeds 1024: the stream cannot go on
    Closed,     // the peer closed or reset the link
    Nothing,    // nothing waiting now (or a receive error); what arrived so far is kept
};

// How many bytes the reader takes next (1 or more): the rest of the header, else the rest
// of the payload.
int sessionReaderWants(const SessionReader& reader);
// Accounts for count bytes just written at buffer + filled (at most sessionReaderWants).
// After Message the next call starts a new message.
SessionRead sessionReaderTook(SessionReader& reader, int count);
// Reads from the slot without waiting until one whole message is in the reader (Message),
// or nothing more is waiting (Nothing), the link closed (Closed), or the header
// is out of the format (Malformed).
SessionRead readSessionMessage(SessionReader& reader, int slot);

} // namespace tdl
