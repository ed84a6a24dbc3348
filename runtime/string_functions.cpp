// Text functions: parts, search, replace, trims, case, URL and UTF-8, hexadecimal, wide text.
// Text is 8-bit bytes: positions are byte offsets, comparisons byte-exact, no locale.
#include "runtime/string_functions.h"

#include <cstring>

namespace tdl {

// Shared output of stringToWide: each call overwrites it, so a returned pointer stays valid only
// until the next conversion.
char16_t wideTextBuffer[WIDE_TEXT_CAPACITY];

namespace {

// Length of a C string as lstrlenA measures it: a null pointer is empty.
uint32_t cLength(const char* text) {
    return text ? static_cast<uint32_t>(std::strlen(text)) : 0;
}

// Membership table of a character set (its order and repetitions do not matter).
struct ByteSet {
    // Indexed by the byte read as unsigned, so bytes 0x80 to 0xFF land in entries 128 to 255
    // rather than at negative indexes.
    bool member[256] = {};
    // Takes an explicit count rather than stopping at a zero byte, so a set taken from a
    // StringValue may itself contain zero bytes.
    ByteSet(const char* bytes, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            member[static_cast<uint8_t>(bytes[i])] = true;
    }
    bool has(char c) const { return member[static_cast<uint8_t>(c)]; }
};

// A value holding n bytes copied from text (empty for n 0).
StringValue valueFromBytes(const char* text, uint32_t n) {
    StringValue result;
    // Zero bytes give a default value without reserving anything; stringReplaceAll produces such
    // empty pieces between adjacent occurrences.
    if (n == 0) return result;
    stringReserve(result, n, false);
    std::memcpy(result.buf, text, n);
    result.buf[n] = 0;
    result.length = static_cast<int32_t>(n);
    return result;
}

// Searches only the tail from start and adds start back to findBytes's relative offset: for
// "hello", "l" and start 3 the tail "lo" matches at 0, giving 3. A start at or past the end, which
// includes any start on an empty haystack, gives -1.
int32_t findFrom(const char* haystack, uint32_t h, const char* needle, uint32_t n, int32_t start) {
    if (start < 0) start = 0; // the search never begins before the text
    if (static_cast<uint32_t>(start) >= h) return -1;
    const int32_t r = findBytes(haystack + start, h - start, needle, n);
    return r < 0 ? -1 : start + r;
}

// Scans forward through every occurrence and keeps the last one not beyond position; resuming one
// byte past each match lets overlapping ones count, so "aaa" with "aa" sees 0 and then 1.
int32_t findLastFrom(const char* haystack, uint32_t h, const char* needle, uint32_t n,
                     int32_t position) {
    if (position < 0) {
        // A needle longer than the haystack leaves no place to start, so the result is -1 without
        // searching; an empty needle never matches in findBytes and gives -1 too.
        const int64_t lastStart = static_cast<int64_t>(h) - n;
        if (lastStart < 0) return -1;
        position = static_cast<int32_t>(lastStart);
    }
    int32_t last = -1;
    uint32_t from = 0;
    while (from <= h) {
        const int32_t r = findBytes(haystack + from, h - from, needle, n);
        if (r < 0) return last;
        const int64_t p = static_cast<int64_t>(from) + r;
        if (p > position) return last;
        last = static_cast<int32_t>(p);
        from = static_cast<uint32_t>(p) + 1;
    }
    return last;
}

// Only ASCII letters move, by the fixed distance 32 between the cases; bytes above 0x7F and all
// other bytes come back unchanged.
char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// -1 marks a byte that is not a hexadecimal digit; the callers test for it before using the value.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Indexed by a nibble 0 to 15; urlEncode always uses the lowercase table.
const char LOWER_DIGITS[] = "0123456789abcdef";
const char UPPER_DIGITS[] = "0123456789ABCDEF";

} // namespace

// ---- Parts of a text -----------------------------------------------------------------------

StringValue stringMid(const StringValue& text, int32_t start, int32_t count) {
    StringValue result;
    // A negative start or one at or past the end gives the empty value; for "hello", start 5
    // yields "".
    if (start < 0 || start >= text.length) return result;
    const int32_t available =
        text.length - start; // compared this way, start + count cannot overflow
    // A negative or too large count is cut to the bytes left: "hello" with start 4 and count
    // INT32_MAX yields "o".
    if (count < 0 || count > available) count = available;
    // Only a count of 0 can still reach here, since available is at least 1.
    if (count <= 0) return result;
    // One byte more than count, for the terminator written after the copied bytes.
    stringReserve(result, static_cast<uint32_t>(count) + 1, true);
    std::memcpy(result.buf, text.buf + start, static_cast<size_t>(count));
    result.buf[count] = 0;
    result.length = count;
    return result;
}

void stringTruncate(StringValue& value, int32_t n) {
    // Only shortens: a negative n or one at or past the length leaves the value untouched; the
    // bytes after the new terminator stay in the buffer.
    if (n < 0 || n >= value.length) return;
    value.buf[n] = 0;
    value.length = n;
}

// ---- Searching -----------------------------------------------------------------------------

int32_t findBytes(const char* haystack, uint32_t h, const char* needle, uint32_t n) {
    if (n == 0 || haystack == nullptr || needle == nullptr || h < n) return -1;
    // Equal lengths allow a single position, so a direct compare settles it without building the
    // table.
    if (h == n) return std::memcmp(haystack, needle, n) == 0 ? 0 : -1;

    const auto* hay = reinterpret_cast<const uint8_t*>(haystack);
    const auto* pat = reinterpret_cast<const uint8_t*>(needle);
    // Horspool table: for the text byte under the needle's last position, how far the window may
    // move so that byte meets its rightmost earlier place in the needle; bytes absent from the
    // needle move it a whole needle length.
    uint32_t shift[256];
    for (uint32_t& entry : shift)
        entry = n;
    // The last needle byte is left out, so no shift is ever 0 and each step advances; for "abc"
    // the table holds a 2, b 1 and 3 for every other byte.
    for (uint32_t i = 0; i + 1 < n; ++i)
        shift[pat[i]] = n - 1 - i;

    const uint8_t lastByte = pat[n - 1];
    // A 64-bit position keeps s + n from wrapping for haystacks near the 32-bit limit.
    for (uint64_t s = 0; s + n <= h;) {
        const uint8_t c = hay[s + n - 1];
        // The cheap last-byte test runs first; only then are the other n - 1 bytes compared.
        if (c == lastByte && std::memcmp(hay + s, pat, n - 1) == 0) {
            return static_cast<int32_t>(s);
        }
        s += shift[c];
    }
    return -1;
}

// Every form reduces to a pointer and a length for findFrom: C strings are measured with cLength,
// while a StringValue uses its stored length, so zero bytes inside it take part in the search.
int32_t stringFind(const char* haystack, const char* needle, int32_t start) {
    return findFrom(haystack, cLength(haystack), needle, cLength(needle), start);
}
int32_t stringFind(const StringValue& haystack, const char* needle, int32_t start) {
    return findFrom(haystack.buf, haystack.length, needle, cLength(needle), start);
}
int32_t stringFind(const char* haystack, const StringValue& needle, int32_t start) {
    return findFrom(haystack, cLength(haystack), needle.buf, needle.length, start);
}
int32_t stringFind(const StringValue& haystack, const StringValue& needle, int32_t start) {
    return findFrom(haystack.buf, haystack.length, needle.buf, needle.length, start);
}

// Same reduction as the stringFind forms, handed to findLastFrom.
int32_t stringFindLast(const char* haystack, const char* needle, int32_t position) {
    return findLastFrom(haystack, cLength(haystack), needle, cLength(needle), position);
}
int32_t stringFindLast(const StringValue& haystack, const char* needle, int32_t position) {
    return findLastFrom(haystack.buf, haystack.length, needle, cLength(needle), position);
}
int32_t stringFindLast(const char* haystack, const StringValue& needle, int32_t position) {
    return findLastFrom(haystack, cLength(haystack), needle.buf, needle.length, position);
}
int32_t stringFindLast(const StringValue& haystack, const StringValue& needle, int32_t position) {
    return findLastFrom(haystack.buf, haystack.length, needle.buf, needle.length, position);
}

// Builds the set table once, then walks text up to its terminator, so a zero byte is never
// returned; a null set is empty and gives null.
const char* firstCharInSet(const char* text, const char* set) {
    if (text == nullptr) return nullptr;
    const ByteSet members(set, cLength(set));
    for (const char* p = text; *p; ++p) {
        if (members.has(*p)) return p;
    }
    return nullptr;
}

// Gives null when every byte of text is in the set, which includes the empty text.
const char* firstCharNotInSet(const char* text, const char* set) {
    if (text == nullptr) return nullptr;
    const ByteSet members(set, cLength(set));
    for (const char* p = text; *p; ++p) {
        if (!members.has(*p)) return p;
    }
    return nullptr;
}

// ---- Replacing and trimming ----------------------------------------------------------------

StringValue stringReplaceAll(const StringValue& text, const StringValue& find,
                             const StringValue& replacement) {
    const uint32_t f = static_cast<uint32_t>(find.length);
    const uint32_t r = static_cast<uint32_t>(replacement.length);
    const uint32_t length = static_cast<uint32_t>(text.length);
    // Differing lengths rebuild the text; equal lengths overwrite a copy in place below. An empty
    // find never matches in findBytes, so either path then returns a plain copy.
    if (f != r) {
        // Built in one pass: the search resumes right after each occurrence in the
        // original text, which is where the scan of the rebuilt text would resume.
        StringValue result;
        uint32_t pos = 0;
        while (pos < length) {
            const int32_t found = findBytes(text.buf + pos, length - pos, find.buf, f);
            if (found < 0) break;
            // The bytes between the previous resume point and this occurrence; for "aaaa", "aa"
            // and "b" both gaps are empty and the result is "bb".
            StringValue part = valueFromBytes(text.buf + pos, static_cast<uint32_t>(found));
            stringAppend(result, part);
            stringAppend(result, replacement);
            pos += static_cast<uint32_t>(found) + f;
        }
        // pos stays 0 only when nothing was found, because any match moves it by at least f, which
        // is positive here.
        if (pos == 0) return StringValue(text);
        StringValue rest = valueFromBytes(text.buf + pos, length - pos);
        stringAppend(result, rest);
        return result;
    }
    // Equal lengths keep every offset, so each replacement is copied over its occurrence; the
    // search resumes after the written bytes, and the bytes from pos onward are still the original
    // text, so inserted text is never searched.
    StringValue result(text);
    uint32_t pos = 0;
    while (pos < length) {
        const int32_t found = findBytes(result.buf + pos, length - pos, find.buf, f);
        if (found < 0) break;
        pos += static_cast<uint32_t>(found);
        std::memcpy(result.buf + pos, replacement.buf, r);
        pos += r;
    }
    return result;
}

StringValue stringTrimLeftSet(const StringValue& text, const StringValue& set) {
    if (text.length == 0) return StringValue();
    // The set is taken with its stored length, so it may contain zero bytes.
    const ByteSet members(set.buf, set.length);
    int32_t passed = 0;
    while (passed < text.length && members.has(text.buf[passed]))
        ++passed;
    // A text made only of set bytes gives the empty value, none trimmed a plain copy, otherwise
    // the rest from passed: "xxhixx" with "x" yields "hixx".
    if (passed == text.length) return StringValue();
    if (passed == 0) return StringValue(text);
    return stringMid(text, passed, -1);
}

StringValue stringTrimRightSet(const StringValue& text, const StringValue& set) {
    if (text.length == 0) return StringValue();
    const ByteSet members(set.buf, set.length);
    // kept is the number of bytes left once trailing set members are dropped; the empty, copy and
    // cut cases mirror the left trim.
    int32_t kept = text.length;
    while (kept > 0 && members.has(text.buf[kept - 1]))
        --kept;
    if (kept == 0) return StringValue();
    if (kept == text.length) return StringValue(text);
    return stringMid(text, 0, kept);
}

// ---- Letter case ---------------------------------------------------------------------------

void stringUpperInPlace(StringValue& value) {
    // Walks the stored length, so letters after an embedded zero byte still change.
    for (int32_t i = 0; i < value.length; ++i)
        value.buf[i] = upperAscii(value.buf[i]);
}

void stringLowerInPlace(StringValue& value) {
    for (int32_t i = 0; i < value.length; ++i)
        value.buf[i] = lowerAscii(value.buf[i]);
}

StringValue stringUpperCopy(const StringValue& value) {
    StringValue result(value);
    stringUpperInPlace(result);
    return result;
}

StringValue stringLowerCopy(const StringValue& value) {
    StringValue result(value);
    stringLowerInPlace(result);
    return result;
}

// ---- URL text ------------------------------------------------------------------------------

StringValue urlEncode(const StringValue& text) {
    StringValue result;
    for (int32_t i = 0; i < text.length; ++i) {
        const uint8_t b = static_cast<uint8_t>(text.buf[i]);
        // Only ASCII letters and digits stay as they are; '-', '.', '_', '~', '+' and every other
        // byte are escaped, so decoding encoded text never meets a '+'.
        const bool plain =
            (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        if (plain) {
            stringAppendChar(result, static_cast<char>(b));
            continue;
        }
        // Room for two three-character escapes and a terminator.
        char escape[7];
        int n = 0;
        uint8_t low = b;
        if (b >= 0x80) {
            // A Latin-1 code point as its two UTF-8 bytes.
            const uint8_t lead = b < 0xC0 ? 0xC2 : 0xC3;
            low = b < 0xC0 ? b : static_cast<uint8_t>((b & 0x3F) | 0x80);
            escape[n++] = '%';
            escape[n++] = LOWER_DIGITS[lead >> 4];
            escape[n++] = LOWER_DIGITS[lead & 15];
        }
        escape[n++] = '%';
        escape[n++] = LOWER_DIGITS[low >> 4];
        escape[n++] = LOWER_DIGITS[low & 15];
        escape[n] = 0;
        stringAppendCString(result, escape);
    }
    return result;
}

StringValue urlDecode(const StringValue& text) {
    StringValue result;
    const int32_t length = text.length;
    int32_t i = 0;
    while (i < length) {
        const char c = text.buf[i];
        if (c == '%') {
            // Byte i + 1 is the terminator at worst; byte i + 2 is looked at only when
            // byte i + 1 is a digit, so it too lies within the text or is its terminator.
            const int high = hexDigitValue(text.buf[i + 1]);
            // A first byte that is not a digit drops the percent and that byte: "%zz" yields "z",
            // and "%%41" drops both percents, leaving "41".
            if (high < 0) {
                i += 2;
                continue;
            }
            const int low = hexDigitValue(text.buf[i + 2]);
            // A bad second digit drops the percent and the first digit, and the bad byte is read
            // again as ordinary text: "%4z" yields "z".
            if (low < 0) {
                i += 2;
                continue;
            }
            stringAppendChar(result, static_cast<char>(high * 16 + low));
            i += 3;
            continue;
        }
        stringAppendChar(result, c == '+' ? ' ' : c);
        ++i;
    }
    // Decoding UTF-8 last turns urlEncode's two-byte escapes for high bytes back into single
    // bytes; raw high bytes in the input pass through the same decoding.
    utf8ToBytesInPlace(result);
    return result;
}

void utf8ToBytesInPlace(StringValue& value) {
    // Output goes to a separate value that is assigned back at the end, so reads of value.buf
    // never see decoded bytes.
    StringValue decoded;
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.buf);
    const int32_t length = value.length;
    int32_t i = 0;
    while (i < length) {
        const uint8_t lead = bytes[i];
        const int32_t left = length - i - 1; // bytes after the lead byte
        if (lead < 0x80) {
            stringAppendChar(decoded, static_cast<char>(lead));
            i += 1;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            // A lead in the last position ends the decoding and is dropped.
            if (left < 1) break;
            // The char cast keeps the low 8 bits: 0xC3 0xA9 gives (0x30C0 | 0x29) & 0xFF = 0xE9.
            // The continuation byte is not checked, so 0xC3 'A' gives 0xC1.
            stringAppendChar(decoded, static_cast<char>((lead << 6) | (bytes[i + 1] & 0x3F)));
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF && left >= 2) {
            stringAppendChar(decoded,
                             static_cast<char>((bytes[i + 1] << 6) | (bytes[i + 2] & 0x3F)));
            i += 3;
        } else if (lead >= 0xF0 && lead <= 0xF7 && left >= 3) {
            // Only the last two bytes enter: 0xF0 0x9F 0x98 0x80 gives (0x2600 - 0x50) & 0xFF =
            // 0xB0.
            stringAppendChar(
                decoded, static_cast<char>(((bytes[i + 2] << 6) | (bytes[i + 3] & 0x3F)) - 0x50));
            i += 4;
        } else {
            i += 1; // stray continuation byte, invalid lead, or a sequence cut by the end
        }
    }
    stringAssign(value, decoded);
}

// ---- Hexadecimal digits --------------------------------------------------------------------

StringValue hexEncodeBytes(const void* bytes, int32_t count, bool upper) {
    StringValue result;
    // A count of 0 or less, or a null pointer, gives the default value without reserving.
    if (count <= 0 || bytes == nullptr) return result;
    const char* digits = upper ? UPPER_DIGITS : LOWER_DIGITS;
    const uint32_t n = static_cast<uint32_t>(count) * 2;
    stringReserve(result, n, false);
    const auto* in = static_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; i < count; ++i) {
        // High nibble first: byte 0xAB gives "ab" or "AB".
        result.buf[2 * i] = digits[in[i] >> 4];
        result.buf[2 * i + 1] = digits[in[i] & 15];
    }
    result.buf[n] = 0;
    stringRecomputeLength(result);
    return result;
}

int32_t hexPairToByte(char high, char low) {
    const auto digit = [](char c) -> int32_t {
        // A digit counts as its value, anything else as its code read as a signed 8-bit number, so
        // the result can fall outside 0 to 255.
        const int v = hexDigitValue(c);
        return v >= 0 ? v : static_cast<int32_t>(static_cast<int8_t>(c));
    };
    return digit(high) * 16 + digit(low);
}

// ---- Wide text -----------------------------------------------------------------------------

void stringAssignWide(StringValue& value, const char16_t* wide) {
    uint32_t wideLength = 0;
    if (wide != nullptr) {
        while (wide[wideLength] != 0)
            ++wideLength;
    }
    // Reserved for every character plus the terminator, even when conversion stops early.
    const uint32_t n = wideLength + 1;
    stringReserve(value, n, false);
    // One byte per character; a character above 255 has no byte and ends the text, so the
    // length counts what was converted.
    uint32_t produced = 0;
    while (produced < wideLength && wide[produced] <= 0xFF) {
        value.buf[produced] = static_cast<char>(wide[produced]);
        ++produced;
    }
    // Terminator and length both sit at produced: {'a', 0x20AC, 'b'} gives "a" with length 1.
    value.buf[produced] = 0;
    value.length = static_cast<int32_t>(produced);
}

void stringFromWide(StringValue& value, const char16_t* wide) {
    // Converts into a fresh value and moves it in, so the previous contents of value are replaced
    // as a whole.
    StringValue fresh;
    stringAssignWide(fresh, wide);
    value = static_cast<StringValue&&>(fresh);
}

char16_t* stringToWide(const StringValue& text) {
    // Every byte is its own code point; the conversion stops at the first zero byte and at
    // the end of the buffer, and always terminates.
    int32_t i = 0;
    // Stops at the stored length, at the first zero byte, or at capacity - 1 so the terminator
    // still fits.
    while (i < text.length && i < WIDE_TEXT_CAPACITY - 1 && text.buf[i] != 0) {
        // Read as unsigned, so 0xE9 becomes U+00E9 rather than a negative value.
        wideTextBuffer[i] = static_cast<uint8_t>(text.buf[i]);
        ++i;
    }
    wideTextBuffer[i] = 0;
    return wideTextBuffer;
}

} // namespace tdl
