// Text functions over StringValue: parts of a text, byte search (Horspool) and the find
// forms, replace-all, trims and character sets, ASCII case changes, URL and UTF-8
// conversions, hexadecimal digits, and wide text with a Latin-1 one-to-one conversion.
#pragma once

#include "runtime/runtime_globals.h"

#include <cstdint>

#include "runtime/string_value.h"

namespace tdl {

// ---- Parts of a text -----------------------------------------------------------------------

// count bytes from start (a negative count means to the end; cut at the end). Empty unless
// 0 <= start < length and the cut count is above 0.
StringValue stringMid(const StringValue& text, int32_t start, int32_t count);
// In place: when 0 <= n < length, the text ends at n (buffer and capacity stay).
void stringTruncate(StringValue& value, int32_t n);

// ---- Searching -----------------------------------------------------------------------------

// Offset of the first occurrence of the needle in the haystack, or -1 (an empty needle, a
// null pointer and a needle longer than the haystack give -1).
int32_t findBytes(const char* haystack, uint32_t haystackLength, const char* needle,
                  uint32_t needleLength);

// First position at or after start where the needle occurs, or -1. A negative start
// searches from 0. C strings are measured up to their first zero byte; null is empty.
int32_t stringFind(const char* haystack, const char* needle, int32_t start);
int32_t stringFind(const StringValue& haystack, const char* needle, int32_t start);
int32_t stringFind(const char* haystack, const StringValue& needle, int32_t start);
int32_t stringFind(const StringValue& haystack, const StringValue& needle, int32_t start);

// Last position p <= position where the needle occurs (overlapping occurrences count), or
// -1. A negative position stands for haystack length - needle length.
int32_t stringFindLast(const char* haystack, const char* needle, int32_t position);
int32_t stringFindLast(const StringValue& haystack, const char* needle, int32_t position);
int32_t stringFindLast(const char* haystack, const StringValue& needle, int32_t position);
int32_t stringFindLast(const StringValue& haystack, const StringValue& needle, int32_t position);

// First character of text that occurs (does not occur) in set, or null. An empty set holds
// nothing: firstCharInSet gives null, firstCharNotInSet the first character.
const char* firstCharInSet(const char* text, const char* set);
const char* firstCharNotInSet(const char* text, const char* set);

// ---- Replacing and trimming ----------------------------------------------------------------

// Every occurrence of find replaced, left to right without overlap; inserted text is never
// searched again. An empty find gives a copy.
StringValue stringReplaceAll(const StringValue& text, const StringValue& find,
                             const StringValue& replacement);
StringValue stringTrimLeftSet(const StringValue& text, const StringValue& set);
StringValue stringTrimRightSet(const StringValue& text, const StringValue& set);

// ---- Letter case (ASCII letters only; every other byte stays) ------------------------------

void stringUpperInPlace(StringValue& value);
void stringLowerInPlace(StringValue& value);
StringValue stringUpperCopy(const StringValue& value);
StringValue stringLowerCopy(const StringValue& value);

// ---- URL text ------------------------------------------------------------------------------

// Percent-encodes every byte but ASCII letters and digits; bytes of 0x80 and above are
// Latin-1 code points written as their two UTF-8 bytes.
StringValue urlEncode(const StringValue& text);
// "%" escapes and "+" decoded, then the UTF-8 sequences decoded to one byte each.
StringValue urlDecode(const StringValue& text);
// Replaces the text by its UTF-8 sequences decoded to the low 8 bits of each code point.
void utf8ToBytesInPlace(StringValue& value);

// ---- Hexadecimal digits --------------------------------------------------------------------

// 2 * count digits, high nibble first; count 0 or less gives the empty value.
StringValue hexEncodeBytes(const void* bytes, int32_t count, bool upper);
// digit(high) * 16 + digit(low); a character that is no hexadecimal digit counts with its
// own code read as a signed 8-bit number.
int32_t hexPairToByte(char high, char low);

// ---- Wide text (Latin-1 one to one; wide characters are char16_t) --------------------------

// The value takes the wide text's characters as bytes. A character above 255 cannot be
// converted: the text ends before it. A null pointer is the empty text.
void stringAssignWide(StringValue& value, const char16_t* wide);
void stringFromWide(StringValue& value, const char16_t* wide);
// The text up to its first zero byte as wide characters in wideTextBuffer (cut to the
// buffer, always terminated); valid until the next call.
char16_t* stringToWide(const StringValue& text);

} // namespace tdl
