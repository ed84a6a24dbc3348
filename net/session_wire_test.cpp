// Tests of the session header and the reassembling reader: a stream cut at any points gives
// the same messages, an oversized length is refused before any payload byte is stored, and
// the longest payload is followed by its zero byte inside the buffer.
#include "net/session_wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tdl {
namespace {

// A message as it goes on the wire, with the payload length taken from payload.
std::vector<uint8_t> message(uint8_t type, uint16_t to, uint16_t from, const std::string& payload) {
    std::vector<uint8_t> bytes(SESSION_HEADER_SIZE + payload.size());
    writeSessionHeader(bytes.data(), {type, static_cast<uint16_t>(payload.size()), to, from});
    std::memcpy(bytes.data() + SESSION_HEADER_SIZE, payload.data(), payload.size());
    return bytes;
}

// Feeds the stream to a reader in pieces of the given sizes (the last size repeats): the
// messages read, as "type:to:from:payload".
std::vector<std::string> readInPieces(const std::vector<uint8_t>& stream,
                                      const std::vector<int>& pieces) {
    SessionReader reader;
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t k = 0; at < stream.size(); ++k) {
        // A k past the list's end keeps taking the list's last size, and each piece is clipped to
        // what remains of the stream.
        int piece = pieces[std::min(k, pieces.size() - 1)];
        piece = std::min<int>(piece, static_cast<int>(stream.size() - at));
        while (piece > 0) {
            // A piece is split where a message ends. With pieces {6, 1, 1000}: 6 header bytes of
            // the ping, then 1 completes it (length 0). Next, 1000 gives all of hello and 981
            // bytes of the 1024-byte payload. The last piece, clipped to 50, completes that
            // payload with 43 and the assign message with 7.
            const int take = std::min(piece, sessionReaderWants(reader));
            std::memcpy(reader.buffer + reader.filled, stream.data() + at, take);
            at += take;
            piece -= take;
            const SessionRead state = sessionReaderTook(reader, take);
            EXPECT_NE(state, SessionRead::Malformed);
            if (state == SessionRead::Message) {
                const SessionMessageHeader h = readSessionHeader(reader.buffer);
                out.push_back(
                    std::to_string(h.type) + ":" + std::to_string(h.toId) + ":" +
                    std::to_string(h.fromId) + ":" +
                    std::string(reinterpret_cast<char*>(reader.buffer) + 7, h.payloadLength));
            }
        }
    }
    return out;
}

TEST(SessionWire, HeaderIsLittleEndianAtItsOffsets) {
    const std::vector<uint8_t> bytes = message(MSG_TEXT, 0x1234, 0xABCD, "hi");
    // Type 3, length 2, to 0x1234 and from 0xABCD, each with its low byte first, then the payload.
    const std::vector<uint8_t> expected = {3, 2, 0, 0x34, 0x12, 0xCD, 0xAB, 'h', 'i'};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(sessionPayloadU16(bytes.data(), 0), 'h' | ('i' << 8));
    // Bytes a short payload lacks read as 0.
    EXPECT_EQ(sessionPayloadU16(bytes.data(), 1), 'i');
    EXPECT_EQ(sessionPayloadU16(bytes.data(), 2), 0);
}

TEST(SessionWire, AnyCuttingOfTheStreamGivesTheSameMessages) {
    std::vector<uint8_t> stream;
    for (const auto& m :
         {message(MSG_PING, 0, 101, ""), message(MSG_TEXT, 0xFFFF, 101, "hello"),
          message(MSG_TEXT, 102, 101, std::string(1024, 'z')), message(MSG_ASSIGN_ID, 103, 0, "")})
        stream.insert(stream.end(), m.begin(), m.end());
    // A single piece holding the whole stream gives the reference that every other cutting must
    // match.
    const std::vector<std::string> whole = readInPieces(stream, {static_cast<int>(stream.size())});
    ASSERT_EQ(whole.size(), 4u);
    EXPECT_EQ(whole[1], "3:65535:101:hello");
    EXPECT_EQ(whole[2], "3:102:101:" + std::string(1024, 'z'));
    // Cuttings of 1 and 2 bytes, pieces that end inside a header or exactly at its end, and a
    // first piece of 1031 bytes that ends inside the 1024-byte payload (7 + 12 + 7 + 1005).
    for (const std::vector<int>& pieces :
         std::vector<std::vector<int>>{{1}, {2}, {3, 4}, {6, 1, 1000}, {7}, {8}, {1031, 1}})
        EXPECT_EQ(readInPieces(stream, pieces), whole);
}

TEST(SessionWire, TheLongestPayloadKeepsItsZeroByteInTheBuffer) {
    // 7 + 1024 + 1: the zero byte after the longest payload takes the buffer's last place.
    static_assert(SESSION_MESSAGE_BUFFER_SIZE == 1032);
    SessionReader reader;
    // The buffer is filled with 0x55 first, so a zero at index 1031 can only come from the reader.
    std::memset(reader.buffer, 0x55, sizeof reader.buffer);
    const std::vector<uint8_t> m = message(MSG_TEXT, 1, 2, std::string(1024, 'a'));
    std::memcpy(reader.buffer, m.data(), m.size());
    ASSERT_EQ(sessionReaderTook(reader, static_cast<int>(m.size())), SessionRead::Message);
    EXPECT_EQ(reader.buffer[1031], 0);
    EXPECT_EQ(reader.buffer[1030], 'a');
}

TEST(SessionWire, ALengthOverTheLimitIsRefusedWithTheHeader) {
    struct Case {
        uint16_t length;
        SessionRead afterHeader;
    };
    // 1024 is the longest length allowed. Longer ones are refused from the header alone, before
    // any payload byte is fed.
    for (const Case c :
         {Case{1024, SessionRead::Incomplete}, Case{1025, SessionRead::Malformed},
          Case{2000, SessionRead::Malformed}, Case{0xFFFF, SessionRead::Malformed}}) {
        SessionReader reader;
        writeSessionHeader(reader.buffer, {MSG_TEXT, c.length, 1, 2});
        EXPECT_EQ(sessionReaderTook(reader, SESSION_HEADER_SIZE), c.afterHeader) << c.length;
        if (c.afterHeader == SessionRead::Incomplete) {
            // An accepted header asks next for exactly its payload length.
            EXPECT_EQ(sessionReaderWants(reader), c.length);
        }
    }
}

} // namespace
} // namespace tdl
