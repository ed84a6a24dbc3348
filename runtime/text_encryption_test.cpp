// The text encryption commands: the cipher's byte order seen through the hexadecimal text,
// output lengths, electronic-codebook halves, round trips, letter case of the digits, odd
// and partial-block input, and the empty key.
#include "runtime/text_encryption.h"

#include "testing/text_values.h"

#include <gtest/gtest.h>

#include <string>

namespace tdl {
namespace {

// Appends byte by byte, so zero bytes and high bytes in the std::string are kept. A C string
// literal would end at its first zero.
StringValue bytesValue(const std::string& bytes) {
    StringValue v;
    for (char c : bytes)
        stringAppendChar(v, c);
    return v;
}

using testing::text;

TEST(TextEncryption, PublishedVectorThroughTheHexText) {
    const StringValue key = bytesValue("\xFE\xDC\xBA\x98\x76\x54\x32\x10");
    // The published plaintext 0123456789ABCDEF, bytes reversed within each 32-bit word.
    const StringValue plain = bytesValue("\x67\x45\x23\x01\xEF\xCD\xAB\x89");
    StringValue hex = encryptToHex(key, plain);
    EXPECT_EQ(text(hex), "0fabce0a8da2a0c6");
    // The round trip gives the whole plaintext back because none of its bytes is zero.
    EXPECT_EQ(text(decryptFromHex(key, hex)), text(plain));
}

TEST(TextEncryption, LengthsAndBlocks) {
    const StringValue key("secret");
    const struct {
        const char* plain;
        int32_t digits;
    } cases[] = {{"", 0}, {"abc", 16}, {"abcdefgh", 16}, {"abcdefghi", 32}};
    for (const auto& c : cases)
        EXPECT_EQ(encryptToHex(key, c.plain).length, c.digits) << c.plain;

    // The two 8-byte blocks are identical and each is enciphered on its own, so both 16-digit
    // halves must match.
    const std::string halves = text(encryptToHex(key, "12345678"
                                                      "12345678"));
    ASSERT_EQ(halves.size(), 32u);
    EXPECT_EQ(halves.substr(0, 16), halves.substr(16));
    EXPECT_EQ(halves.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The last block is zero-padded, so "abc" enciphers exactly like "abc" followed by five zero
    // bytes.
    EXPECT_EQ(text(encryptToHex(key, "abc")),
              text(encryptToHex(key, bytesValue(std::string("abc\0\0\0\0\0", 8)))));
    // Key bytes are compared exactly, so a key that differs only in letter case gives other
    // ciphertext.
    EXPECT_NE(text(encryptToHex(key, "abc")), text(encryptToHex("secreT", "abc")));
}

TEST(TextEncryption, RoundTripsOfEveryLengthUpTo40) {
    const StringValue keys[] = {StringValue("k"), StringValue("a longer key of many bytes"),
                                bytesValue(std::string(100, '\x9C'))};
    for (const StringValue& key : keys) {
        for (int n = 1; n <= 40; ++n) {
            std::string plain;
            for (int i = 0; i < n; ++i)
                plain.push_back(static_cast<char>(1 + (i * 37 + n) % 255));
            StringValue hex = encryptToHex(key, bytesValue(plain));
            // For example, n = 9 rounds up to 16 bytes, which is 32 digits.
            EXPECT_EQ(hex.length, (n + 7) / 8 * 16);
            EXPECT_EQ(text(decryptFromHex(key, hex)), plain) << n;
        }
    }
}

TEST(TextEncryption, UpperCaseDigitsDecodeTheSameAndAreLowered) {
    const StringValue key("Key");
    StringValue hex = encryptToHex(key, "Hello, world");
    StringValue upper = hex;
    for (int32_t i = 0; i < upper.length; ++i)
        if (upper.buf[i] >= 'a' && upper.buf[i] <= 'f')
            upper.buf[i] = static_cast<char>(upper.buf[i] - 32);
    // This makes sure the hex has at least one letter digit, so the upper-case case really differs
    // from the lower-case one.
    ASSERT_NE(text(upper), text(hex));
    EXPECT_EQ(text(decryptFromHex(key, upper)), "Hello, world");
    EXPECT_EQ(text(upper), text(hex)); // the caller's text was lower-cased

    // An odd length of 2k + 1 gives k byte pairs, so the extra "7" is dropped.
    StringValue odd = stringPlusCString(hex, "7");
    EXPECT_EQ(text(decryptFromHex(key, odd)), "Hello, world");
}

TEST(TextEncryption, TextEndsAtTheFirstZeroByte) {
    const StringValue key("Key");
    // Decryption gives all five bytes back, but the text ends at the zero, leaving "ab".
    StringValue hex = encryptToHex(key, bytesValue(std::string("ab\0cd", 5)));
    EXPECT_EQ(text(decryptFromHex(key, hex)), "ab");
    StringValue empty;
    EXPECT_EQ(decryptFromHex(key, empty).length, 0);
}

TEST(TextEncryption, PartialBlocksStayInsideTheBuffer) {
    const StringValue key("Key");
    // These inputs decode to 1, 3, 7 and 9 bytes: none a multiple of 8, and the 9-byte one spans
    // into a second block. "zz!!" has characters that are not hex digits; they are not checked and
    // still give 2 bytes. Every result must be no longer than half the digits and end in a zero
    // byte.
    for (const char* digits : {"ab", "abcdef", "0123456789abcd", "0123456789abcdef01", "zz!!"}) {
        StringValue hex(digits);
        const StringValue plain = decryptFromHex(key, hex);
        EXPECT_LE(plain.length, hex.length / 2) << digits;
        EXPECT_EQ(plain.buf[plain.length], '\0');
    }
}

TEST(TextEncryption, EmptyKeyGivesEmptyText) {
    StringValue hex = encryptToHex("Key", "secret text");
    EXPECT_EQ(encryptToHex("", "secret text").length, 0);
    // An empty key cannot be set, so both commands return "" before touching the text.
    EXPECT_EQ(decryptFromHex("", hex).length, 0);
}

} // namespace
} // namespace tdl
