// Text encryption commands over the Blowfish cipher: each call keys a fresh cipher from the
// key text (the full key schedule every time, nothing cached) and destroys it afterwards.
#include "runtime/text_encryption.h"

#include <cstring>
#include <memory>

#include "runtime/blowfish.h"
#include "runtime/string_functions.h"

namespace tdl {

namespace {

// A cipher keyed for one command; false from keyed() for an empty key.
struct CommandCipher {
    BlowfishCipher cipher;
    bool isKeyed;
    explicit CommandCipher(const StringValue& key) {
        blowfishCreate(cipher);
        isKeyed = blowfishSetKey(cipher, reinterpret_cast<const uint8_t*>(key.buf), key.length);
    }
    ~CommandCipher() { blowfishDestroy(cipher); }
    CommandCipher(const CommandCipher&) = delete;
    CommandCipher& operator=(const CommandCipher&) = delete;
};

// The digit value of the decrypt rule: '0'..'9' and 'a'..'f' give 0..15; other characters
// are not checked and give other values, reduced modulo 256 with the pair.
inline uint8_t digitValue(unsigned char c) {
    return static_cast<uint8_t>(c <= '9' ? c - 48 : c - 87);
}

} // namespace

StringValue encryptToHex(StringValue key, StringValue text) {
    CommandCipher keyed(key);
    if (!keyed.isKeyed) return StringValue();
    const uint32_t n = static_cast<uint32_t>(text.length);
    const uint32_t m = blowfishPaddedLength(n);
    if (m == 0) return StringValue();
    std::unique_ptr<uint8_t[]> cipherBytes(new uint8_t[m]);
    blowfishEncode(keyed.cipher, reinterpret_cast<const uint8_t*>(text.buf), cipherBytes.get(), n);
    return hexEncodeBytes(cipherBytes.get(), static_cast<int32_t>(m), false);
}

StringValue decryptFromHex(StringValue key, StringValue& hex) {
    stringLowerInPlace(hex);
    CommandCipher keyed(key);
    if (!keyed.isKeyed) return StringValue();
    const uint32_t b = static_cast<uint32_t>(hex.length) / 2;
    StringValue result;
    if (b == 0) return result;
    // Room for whole blocks: a count that is not a multiple of 8 deciphers a zero-filled
    // last block inside the buffer rather than past it.
    const uint32_t m = blowfishPaddedLength(b);
    uint8_t* bytes =
        reinterpret_cast<uint8_t*>(stringReserveBuffer(result, static_cast<int32_t>(m)));
    std::memset(bytes, 0, result.capacity);
    const unsigned char* digits = reinterpret_cast<const unsigned char*>(hex.buf);
    for (uint32_t i = 0; i < b; ++i)
        bytes[i] =
            static_cast<uint8_t>(16 * digitValue(digits[2 * i]) + digitValue(digits[2 * i + 1]));
    blowfishDecode(keyed.cipher, bytes, bytes, b);
    bytes[b] = 0; // at most b bytes; the text ends earlier at its first zero byte
    stringRecomputeLength(result);
    return result;
}

} // namespace tdl
