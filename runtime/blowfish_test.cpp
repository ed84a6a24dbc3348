// Blowfish: the published test vectors at word level, the engine's little-endian block order
// at byte level, the key rules and the electronic-codebook helpers.
#include "runtime/blowfish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tdl {
namespace {

// Creates and keys the cipher in the constructor and destroys it in the destructor, so every test
// case frees both arrays when it leaves scope; the result of blowfishSetKey is not checked, so an
// empty key would leave the cipher unkeyed.
struct KeyedCipher {
    BlowfishCipher cipher;
    explicit KeyedCipher(const std::vector<uint8_t>& key) {
        blowfishCreate(cipher);
        blowfishSetKey(cipher, key.data(), static_cast<int32_t>(key.size()));
    }
    ~KeyedCipher() { blowfishDestroy(cipher); }
};

// A key with the two 32-bit halves of plaintext and ciphertext, compared as words so that no byte
// order enters the check.
struct Vector {
    std::vector<uint8_t> key;
    uint32_t plainLeft, plainRight, cipherLeft, cipherRight;
};

TEST(Blowfish, PublishedVectors) {
    const Vector vectors[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0x00000000, 0x00000000, 0x4EF99745, 0x6198DD78},
        {{0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10},
         0x01234567,
         0x89ABCDEF,
         0x0ACEAB0F,
         0xC6A0A28D},
    };
    // Each vector is enciphered and then deciphered in the same two variables, which checks both
    // directions and that deciphering undoes enciphering.
    for (const Vector& v : vectors) {
        KeyedCipher k(v.key);
        uint32_t l = v.plainLeft, r = v.plainRight;
        blowfishEncipherBlock(k.cipher, l, r);
        EXPECT_EQ(l, v.cipherLeft);
        EXPECT_EQ(r, v.cipherRight);
        blowfishDecipherBlock(k.cipher, l, r);
        EXPECT_EQ(l, v.plainLeft);
        EXPECT_EQ(r, v.plainRight);
    }
}

// Uses the key and words of the second published vector but passes them as bytes through
// blowfishEncode, so matching `expected` pins the little-endian reading and writing of each half.
TEST(Blowfish, BlockBytesAreLittleEndianWords) {
    KeyedCipher k({0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10});
    // The published plaintext 0123456789ABCDEF with the bytes of each word reversed.
    const uint8_t plain[8] = {0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89};
    const uint8_t expected[8] = {0x0F, 0xAB, 0xCE, 0x0A, 0x8D, 0xA2, 0xA0, 0xC6};
    uint8_t out[8];
    // A length of 8 is already a multiple of 8, so the returned padded length is also 8.
    EXPECT_EQ(blowfishEncode(k.cipher, plain, out, 8), 8u);
    EXPECT_EQ(0, std::memcmp(out, expected, 8));
    uint8_t back[8];
    blowfishDecode(k.cipher, out, back, 8);
    EXPECT_EQ(0, std::memcmp(back, plain, 8));
}

// The first 72 bytes alone must give the same P-array and S-boxes as all 80, showing that key
// bytes 72 to 79 have no effect; 18 * 4 and 1024 * 4 are the byte sizes of 18 subkeys and four
// boxes of 256 words.
TEST(Blowfish, KeyIsUsedCyclicallyUpTo72Bytes) {
    std::vector<uint8_t> longKey(80);
    for (size_t i = 0; i < longKey.size(); ++i)
        longKey[i] = static_cast<uint8_t>(i * 7 + 1);
    std::vector<uint8_t> first72(longKey.begin(), longKey.begin() + 72);
    KeyedCipher a(longKey), b(first72);
    EXPECT_EQ(0, std::memcmp(a.cipher.P, b.cipher.P, 18 * 4));
    EXPECT_EQ(0, std::memcmp(a.cipher.S, b.cipher.S, 1024 * 4));

    // A one-byte key used cyclically feeds the schedule the same bytes as four copies of it, so
    // both schedules must match.
    KeyedCipher one({0x5A}), repeated({0x5A, 0x5A, 0x5A, 0x5A});
    EXPECT_EQ(0, std::memcmp(one.cipher.P, repeated.cipher.P, 18 * 4));
    EXPECT_EQ(0, std::memcmp(one.cipher.S, repeated.cipher.S, 1024 * 4));
}

TEST(Blowfish, EmptyKeyIsRefused) {
    BlowfishCipher c;
    blowfishCreate(c);
    const uint8_t none = 0;
    // With the same pointer, length 0 is refused and length 1 is accepted, so the refusal depends
    // on the length alone.
    EXPECT_FALSE(blowfishSetKey(c, &none, 0));
    EXPECT_TRUE(blowfishSetKey(c, &none, 1));
    blowfishDestroy(c);
    EXPECT_EQ(c.P, nullptr);
}

TEST(Blowfish, PaddedLength) {
    // 0 stays 0, 9 rounds up to 16, and 0xFFFFFFF8 is already a multiple of 8, so it must come
    // back unchanged rather than wrap.
    const uint32_t cases[][2] = {
        {0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {16, 16}, {0xFFFFFFF8u, 0xFFFFFFF8u}};
    for (const auto& c : cases)
        EXPECT_EQ(blowfishPaddedLength(c[0]), c[1]) << c[0];
}

TEST(Blowfish, EncodePadsTheLastBlockWithZeros) {
    KeyedCipher k({'k', 'e', 'y'});
    const uint8_t text[11] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'};
    uint8_t out[16];
    // Filling `out` with 0xEE first means any byte of the last block left unwritten would break
    // the comparison.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(blowfishEncode(k.cipher, text, out, 11), 16u);
    uint8_t padded[16] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'};
    uint8_t inPlace[16];
    std::memcpy(inPlace, padded, 16);
    // The reference is the text padded by hand with five zero bytes and enciphered in place at the
    // full 16 bytes; equality shows that the partial block was padded with zeros.
    blowfishEncode(k.cipher, inPlace, inPlace, 16);
    EXPECT_EQ(0, std::memcmp(out, inPlace, 16));

    uint8_t back[16];
    blowfishDecode(k.cipher, out, back, 16);
    EXPECT_EQ(0, std::memcmp(back, padded, 16));
    // Decoding in place with a partial count still deciphers the whole last block.
    blowfishDecode(k.cipher, out, out, 11);
    EXPECT_EQ(0, std::memcmp(out, padded, 16));
    // A zero count enciphers nothing and returns a padded length of 0.
    EXPECT_EQ(blowfishEncode(k.cipher, text, out, 0), 0u);
}

} // namespace
} // namespace tdl
