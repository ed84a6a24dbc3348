// The session header's encoding and the reassembling reader over a socket slot.
#include "net/session_wire.h"

#include "net/socket_layer.h"

namespace tdl {

namespace {

// Little-endian: bytes 0x34, 0x12 give 0x1234, and writeU16 stores a value back in the same order.
uint16_t readU16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void writeU16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value & 0xFF);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

} // namespace

SessionMessageHeader readSessionHeader(const uint8_t* message) {
    SessionMessageHeader header;
    header.type = message[0];
    header.payloadLength = readU16(message + 1);
    header.toId = readU16(message + 3);
    header.fromId = readU16(message + 5);
    return header;
}

void writeSessionHeader(uint8_t* message, const SessionMessageHeader& header) {
    message[0] = header.type;
    writeU16(message + 1, header.payloadLength);
    writeU16(message + 3, header.toId);
    writeU16(message + 5, header.fromId);
}

// Bounded by the header's own payload length, not by the buffer: with payload "hi", offset 1 gives
// 'i' and offset 2 gives 0.
uint16_t sessionPayloadU16(const uint8_t* message, int offset) {
    const int length = readU16(message + 1);
    const uint8_t* payload = message + SESSION_HEADER_SIZE;
    const int low = offset < length ? payload[offset] : 0;
    const int high = offset + 1 < length ? payload[offset + 1] : 0;
    return static_cast<uint16_t>(low | (high << 8));
}

// Rewrites only the id, in place; type, length and payload are left as they are.
void setSessionToId(uint8_t* message, uint16_t toId) {
    writeU16(message + 3, toId);
}

void setSessionFromId(uint8_t* message, uint16_t fromId) {
    writeU16(message + 5, fromId);
}

int sessionReaderWants(const SessionReader& reader) {
    // With filled at 3, 4 more header bytes are wanted. Once the header is whole with a length of
    // 5, filled at 7 wants 5. After Malformed the reader must not be used again, because the
    // length it would ask for exceeds the buffer.
    if (reader.filled < SESSION_HEADER_SIZE) return SESSION_HEADER_SIZE - reader.filled;
    return SESSION_HEADER_SIZE + readU16(reader.buffer + 1) - reader.filled;
}

SessionRead sessionReaderTook(SessionReader& reader, int count) {
    reader.filled += count;
    if (reader.filled < SESSION_HEADER_SIZE) return SessionRead::Incomplete;
    const int length = readU16(reader.buffer + 1);
    // Judged as soon as the header is whole, before any payload byte is stored.
    if (length > SESSION_MAX_PAYLOAD) return SessionRead::Malformed;
    if (reader.filled < SESSION_HEADER_SIZE + length) return SessionRead::Incomplete;
    // Given the check above, index 7 + length is at most 1031, the buffer's last byte. filled
    // returns to 0 so the next message lands at the buffer's start.
    reader.buffer[SESSION_HEADER_SIZE + length] = 0;
    reader.filled = 0;
    return SessionRead::Message;
}

SessionRead readSessionMessage(SessionReader& reader, int slot) {
    for (;;) {
        const int wanted = sessionReaderWants(reader);
        // Asking for only the bytes wanted never takes bytes of the next message; they stay in the
        // socket for the next call.
        const int got = netReceive(slot, reader.buffer + reader.filled, wanted, 0);
        // A receive of 0 bytes means the peer closed the link.
        if (got == 0) return SessionRead::Closed;
        // Nothing waiting, or an error: this pass reads no more; a lost slot is found by its
        // holder's generation check.
        if (got < 0) return SessionRead::Nothing;
        const SessionRead state = sessionReaderTook(reader, got);
        if (state != SessionRead::Incomplete) return state;
    }
}

} // namespace tdl
