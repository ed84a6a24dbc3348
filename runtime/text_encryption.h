// The text encryption commands: a text enciphered with Blowfish under a key text and
// written as lower-case hexadecimal, and such hexadecimal deciphered back to the text.
#pragma once

#include "runtime/string_value.h"

namespace tdl {

// 2 * m lower-case hexadecimal digits of the text's bytes enciphered block by block (m is
// the length rounded up to 8, the last block zero-padded). An empty key gives "".
StringValue encryptToHex(StringValue key, StringValue text);

// Lower-cases hex in place (the caller's value changes), reads its digit pairs as bytes (a
// trailing odd digit is ignored), deciphers them and returns the bytes up to the first zero
// byte. A byte count that is not a multiple of 8 is deciphered with the last block zero-
// filled and at most that many bytes are returned. An empty key gives "".
StringValue decryptFromHex(StringValue key, StringValue& hex);

} // namespace tdl
