// Windows-1252 <-> UTF-8 (see windows_1252.h).
#include "platform/windows_1252.h"

#include <cstdint>

namespace tdl {

namespace {

// Unicode of bytes 0x80..0x9F; the rest of 1252 equals Latin-1.
constexpr uint16_t HIGH_TABLE[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Encodes c as UTF-8 in one to three bytes, which covers every value this file passes in (all
// below 0x10000); e.g. 0xFC gives 0xC0|(0xFC>>6) = 0xC3, then 0x80|0x3C = 0xBC.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// ASCII and 0xA0..0xFF map to themselves; anything else is searched for among the 32 table
// entries, and a match at index i gives byte 0x80+i; no match gives -1.
int byteFor(uint32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (HIGH_TABLE[i] == c) return 0x80 + i;
    return -1;
}

// The conversion of both forms: unmappable < 0 drops characters without a byte.
std::string toWindows1252(const char* text, int unmappable) {
    std::string out;
    if (!text) return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    // One UTF-8 sequence per pass: the lead byte's high bits set how many continuation bytes
    // follow, and a byte that can lead none (a stray continuation, 0xF8 and up) is skipped alone.
    while (*p) {
        uint32_t c;
        int extra;
        if (*p < 0x80) {
            c = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            c = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            c = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            c = *p & 0x07;
            extra = 3;
        } else {
            ++p;
            continue;
        }
        ++p;
        bool valid = true;
        for (int i = 0; i < extra; ++i) {
            // A non-continuation byte, the terminating zero included, ends the sequence unconsumed
            // and is read again as the next lead, so "a\xC3b" keeps its b.
            if ((*p & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
            ++p;
        }
        // Overlong forms are not characters (they would smuggle ASCII past filters).
        static constexpr uint32_t MINIMUM[4] = {0, 0x80, 0x800, 0x10000};
        // E.g. 0xC0 0xAF decodes to 0x2F, below MINIMUM[1] = 0x80, and is dropped; four-byte
        // sequences give 0x10000 or more, which byteFor never maps.
        if (!valid || c < MINIMUM[extra]) continue;
        const int b = byteFor(c);
        if (b >= 0)
            out += static_cast<char>(b);
        else if (unmappable >= 0)
            out += static_cast<char>(unmappable);
    }
    return out;
}

} // namespace

std::string windows1252ToUtf8(const char* text) {
    std::string out;
    if (!text) return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        appendUtf8(out, *p >= 0x80 && *p < 0xA0 ? HIGH_TABLE[*p - 0x80] : *p);
    return out;
}

std::string utf8ToWindows1252(const char* text) {
    return toWindows1252(text, -1);
}

std::string utf8ToWindows1252(const char* text, char unmappable) {
    // The cast keeps a byte above 0x7F non-negative (a signed char -92 becomes 164), so it is
    // written instead of meaning drop.
    return toWindows1252(text, static_cast<unsigned char>(unmappable));
}

} // namespace tdl
