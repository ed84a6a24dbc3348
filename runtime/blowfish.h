// The Blowfish block cipher (64-bit blocks, 16 rounds, keys of 1 to 72 bytes) with the
// engine's block byte order: each 32-bit half of a block is read and written little-endian,
// while the key schedule builds its words big-endian. Electronic-codebook helpers on top.
#pragma once

#include <cstdint>

namespace tdl {

struct BlowfishCipher {
    uint32_t* P = nullptr; // 18 round subkeys
    uint32_t* S = nullptr; // four S-boxes of 256 words, one after another
};

// Allocates the P-array and S-boxes; their contents are undefined until blowfishSetKey.
void blowfishCreate(BlowfishCipher& cipher);
// Frees both arrays; the cipher is empty afterwards.
void blowfishDestroy(BlowfishCipher& cipher);

// The key schedule over `length` key bytes used cyclically (bytes past 72 have no effect).
// An empty key has no schedule: the cipher is left unkeyed and false is returned.
bool blowfishSetKey(BlowfishCipher& cipher, const uint8_t* key, int32_t length);

// One block in place: 16 rounds forwards, or with the subkeys in reverse.
void blowfishEncipherBlock(const BlowfishCipher& cipher, uint32_t& left, uint32_t& right);
void blowfishDecipherBlock(const BlowfishCipher& cipher, uint32_t& left, uint32_t& right);

// n rounded up to a multiple of 8.
uint32_t blowfishPaddedLength(uint32_t n);

// Enciphers n bytes block by block into output, the last partial block zero-padded; returns
// the padded length. Input and output may be the same buffer, which must then hold the
// padded length.
uint32_t blowfishEncode(const BlowfishCipher& cipher, const uint8_t* input, uint8_t* output,
                        uint32_t n);

// Deciphers the blocks at offsets 0, 8, ... below n; a final partial count uses the whole
// block, so both buffers must hold blowfishPaddedLength(n) bytes. Same buffer allowed.
void blowfishDecode(const BlowfishCipher& cipher, const uint8_t* input, uint8_t* output,
                    uint32_t n);

} // namespace tdl
