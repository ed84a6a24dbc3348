/*
 * Checks the text functions against fixed case tables, and findBytes against a plain byte-by-byte
 * search on random input. Inputs are built byte by byte with value() so embedded zero and high
 * bytes survive, and text() from the testing helpers reads results back for comparison. Besides
 * contents, several tests check capacity, buffer identity and the terminator at the length, which
 * the empty-result and in-place paths are expected to keep.
 */
#include "runtime/string_functions.h"

#include "testing/text_values.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace tdl;

namespace {

using tdl::testing::text;

// Appending one byte at a time keeps every byte of s, zero bytes included, within the value's
// length.
StringValue value(const std::string& s) {
    StringValue v;
    for (char c : s)
        stringAppendChar(v, c);
    return v;
}

// Reference search with the same rules as findBytes: an empty or longer needle gives -1, otherwise
// the first offset where all bytes compare equal.
int32_t naiveFind(const std::string& h, const std::string& n) {
    if (n.empty() || n.size() > h.size()) return -1;
    for (size_t s = 0; s + n.size() <= h.size(); ++s) {
        if (h.compare(s, n.size(), n) == 0) return static_cast<int32_t>(s);
    }
    return -1;
}

} // namespace

// Cases cover a count cut at the end, count INT32_MAX from start 4 that must not overflow, a start
// at the length, and negative or extreme starts, which all give empty text.
TEST(StringFunctions, MidAndTruncate) {
    const StringValue hello("hello");
    struct Case {
        int32_t start, count;
        const char* want;
    } cases[] = {
        {1, 3, "ell"}, {1, -1, "ello"}, {3, 10, "lo"},       {5, 3, ""},         {-1, 3, ""},
        {0, 0, ""},    {0, 5, "hello"}, {4, INT32_MAX, "o"}, {INT32_MAX, 1, ""}, {INT32_MIN, 2, ""},
    };
    for (const Case& c : cases) {
        const StringValue mid = stringMid(hello, c.start, c.count);
        EXPECT_EQ(text(mid), c.want) << c.start << " " << c.count;
        // Only nonempty results reserve a buffer; every empty result has capacity 0.
        EXPECT_EQ(mid.capacity == 0, *c.want == 0);
    }
    EXPECT_EQ(stringMid(hello, 1, 3).capacity, 16u); // reserves count + 1

    struct TruncCase {
        int32_t n;
        const char* want;
    } truncs[] = {{2, "he"}, {5, "hello"}, {7, "hello"}, {-1, "hello"}, {0, ""}};
    // stringTruncate keeps the same buffer with a terminator at the new length; n of 5, 7 or -1
    // leaves "hello" unchanged.
    for (const TruncCase& c : truncs) {
        StringValue v("hello");
        const char* buffer = v.buf;
        stringTruncate(v, c.n);
        EXPECT_EQ(text(v), c.want) << c.n;
        EXPECT_EQ(v.buf, buffer);
        EXPECT_EQ(v.buf[v.length], 0);
    }
}

TEST(StringFunctions, FindBytesEdgeCases) {
    EXPECT_EQ(findBytes("abc", 3, "", 0), -1);
    EXPECT_EQ(findBytes(nullptr, 3, "a", 1), -1);
    EXPECT_EQ(findBytes("abc", 3, nullptr, 1), -1);
    EXPECT_EQ(findBytes("", 0, "a", 1), -1);
    EXPECT_EQ(findBytes("ab", 2, "abc", 3), -1);
    EXPECT_EQ(findBytes("abc", 3, "abc", 3), 0);
    EXPECT_EQ(findBytes("abd", 3, "abc", 3), -1);
    EXPECT_EQ(findBytes("banana", 6, "a", 1), 1);
    EXPECT_EQ(findBytes("a\0b\0c", 5, "\0c", 2), 3); // zero bytes are bytes like any other
}

TEST(StringFunctions, FindBytesAgreesWithNaiveSearch) {
    // A fixed seed makes each failing round reproducible by its number.
    std::mt19937 rng(12345);
    // Few symbols make partial matches frequent, and the high bytes exercise shift-table entries
    // above 0x7F.
    const char alphabet[] = {'a', 'b', '\x80', '\xff', '\xe9'};
    for (int round = 0; round < 20000; ++round) {
        // Haystacks of 0 to 39 bytes and needles of 1 to 6, so needles longer than the haystack
        // also occur.
        std::string h(rng() % 40, 0), n(1 + rng() % 6, 0);
        for (char& c : h)
            c = alphabet[rng() % 5];
        for (char& c : n)
            c = alphabet[rng() % 5];
        // In one round in three the needle is copied into the haystack where it fits, so matches
        // are not left to chance.
        if (rng() % 3 == 0 && h.size() >= n.size()) {
            h.replace(rng() % (h.size() - n.size() + 1), n.size(), n); // plant an occurrence
        }
        ASSERT_EQ(findBytes(h.data(), h.size(), n.data(), n.size()), naiveFind(h, n))
            << "round " << round;
    }
}

// Every start is checked with all four overloads; starts of -7 and INT32_MIN are clamped to 0, and
// start 5 equals the length.
TEST(StringFunctions, FindForms) {
    const StringValue hello("hello");
    const StringValue l("l");
    struct Case {
        int32_t start, want;
    } finds[] = {{0, 2}, {3, 3}, {4, -1}, {5, -1}, {-7, 2}, {INT32_MIN, 2}};
    for (const Case& c : finds) {
        EXPECT_EQ(stringFind(hello, l, c.start), c.want) << c.start;
        EXPECT_EQ(stringFind("hello", "l", c.start), c.want) << c.start;
        EXPECT_EQ(stringFind(hello, "l", c.start), c.want) << c.start;
        EXPECT_EQ(stringFind("hello", l, c.start), c.want) << c.start;
    }
    EXPECT_EQ(stringFind(static_cast<const char*>(nullptr), "l", 0), -1);

    // Position is the latest allowed start: 2 accepts the match at 2, 1 rejects both, 100 acts
    // like the default; "aaa" with "aa" finds the overlapping match at 1, and "abab" with "ab" at
    // 1 finds 0.
    struct LastCase {
        const char *hay, *needle;
        int32_t position, want;
    } lasts[] = {
        {"hello", "l", -1, 3},  {"hello", "l", 2, 2},    {"hello", "l", 1, -1},
        {"hello", "l", 100, 3}, {"hi", "hello", -1, -1}, {"aaa", "aa", -1, 1},
        {"hello", "", -1, -1},  {"abab", "ab", 1, 0},    {"abab", "ab", 2, 2},
    };
    for (const LastCase& c : lasts) {
        const StringValue hay(c.hay), needle(c.needle);
        EXPECT_EQ(stringFindLast(hay, needle, c.position), c.want) << c.hay << " " << c.needle;
        EXPECT_EQ(stringFindLast(c.hay, c.needle, c.position), c.want);
        EXPECT_EQ(stringFindLast(hay, c.needle, c.position), c.want);
        EXPECT_EQ(stringFindLast(c.hay, needle, c.position), c.want);
    }
}

TEST(StringFunctions, CharacterSets) {
    const char* hello = "hello";
    EXPECT_EQ(firstCharInSet(hello, "lo"), hello + 2);
    EXPECT_EQ(firstCharNotInSet(hello, "he"), hello + 2);
    EXPECT_EQ(firstCharNotInSet("aab", "ab"), nullptr);
    EXPECT_EQ(firstCharInSet("", "a"), nullptr);
    EXPECT_EQ(firstCharNotInSet("", "a"), nullptr);
    // An empty set holds nothing: the in-set search gives null, the not-in-set search the first
    // character.
    EXPECT_EQ(firstCharInSet(hello, ""), nullptr);
    EXPECT_EQ(firstCharNotInSet(hello, ""), hello);
    // A byte above 0x7F is found through its unsigned table entry.
    const char* high = "x\xe9y";
    EXPECT_EQ(firstCharInSet(high, "\xe9"), high + 1);
}

// "aabb" minus "ab" gives "ab" because the a and b meeting after the removal are not searched
// again; "xyz" to "xyzz" shows the tail copy after the last match.
TEST(StringFunctions, ReplaceAll) {
    struct Case {
        const char *text, *find, *replacement, *want;
    } cases[] = {
        {"a.b.c", ".", "/", "a/b/c"},     {"aaa", "a", "bb", "bbbbbb"}, {"abab", "ab", "", ""},
        {"aa", "a", "aa", "aaaa"}, // inserted text is never searched again
        {"aabb", "ab", "", "ab"},         {"hello", "", "x", "hello"},  {"hi", "hello", "x", "hi"},
        {"abcabc", "bc", "XY", "aXYaXY"}, {"aaaa", "aa", "b", "bb"}, // no overlap
        {"xyz", "z", "zz", "xyzz"},       {"", "a", "b", ""},
    };
    for (const Case& c : cases) {
        const StringValue result =
            stringReplaceAll(StringValue(c.text), StringValue(c.find), StringValue(c.replacement));
        EXPECT_EQ(text(result), c.want) << c.text << " " << c.find << " " << c.replacement;
        // Both the rebuilding path and the in-place path must leave a terminator at the length.
        EXPECT_EQ(result.buf[result.length], 0);
    }
    // A zero byte can be searched for and replaced, since values carry their length.
    const StringValue withZero = value(std::string("a\0a", 3));
    EXPECT_EQ(text(stringReplaceAll(withZero, value(std::string("\0", 1)), StringValue("-"))),
              "a-a");
}

TEST(StringFunctions, Trims) {
    struct Case {
        const char *text, *set, *left, *right;
    } cases[] = {
        {"xxhixx", "x", "hixx", "xxhi"},
        {"xxxx", "x", "", ""},
        {"hi", "", "hi", "hi"},
        {"", "x", "", ""},
        {" \thi\r\n", " \t\r\n\f\v", "hi\r\n", " \thi"},
        {"\xe9"
         "a\xe9",
         "\xe9", "a\xe9",
         "\xe9"
         "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(stringTrimLeftSet(StringValue(c.text), StringValue(c.set))), c.left)
            << c.text;
        EXPECT_EQ(text(stringTrimRightSet(StringValue(c.text), StringValue(c.set))), c.right)
            << c.text;
    }
    // Trimming everything gives a value with no buffer.
    EXPECT_EQ(stringTrimRightSet(StringValue("xx"), StringValue("x")).capacity, 0u);
}

TEST(StringFunctions, LetterCaseIsAsciiOnly) {
    // Nine bytes with an embedded zero and two Latin-1 letters, which stay unchanged in both
    // directions.
    StringValue v = value(std::string("aZ9\xe9\xc9-z\0q", 9));
    StringValue up = stringUpperCopy(v);
    StringValue low = stringLowerCopy(v);
    EXPECT_EQ(text(up), std::string("AZ9\xe9\xc9-Z\0Q", 9));
    EXPECT_EQ(text(low), std::string("az9\xe9\xc9-z\0q", 9));
    EXPECT_EQ(text(v), std::string("aZ9\xe9\xc9-z\0q", 9)); // copies leave the operand alone
    stringUpperInPlace(v);
    EXPECT_EQ(text(v), text(up));
    stringLowerInPlace(v);
    EXPECT_EQ(text(v), text(low));
}

TEST(StringFunctions, UrlEncodeAndDecode) {
    EXPECT_EQ(text(urlEncode(StringValue(" "))), "%20");
    EXPECT_EQ(text(urlEncode(StringValue("\xe9"))), "%c3%a9");
    EXPECT_EQ(text(urlEncode(StringValue("\xa0"))), "%c2%a0");
    // Only letters and digits pass; punctuation, '+' included, is escaped with lowercase digits.
    EXPECT_EQ(text(urlEncode(StringValue("aZ09-._~+"))), "aZ09%2d%2e%5f%7e%2b");

    // "%e2%82%ac" decodes its escapes to three bytes, which UTF-8 decoding reduces to 0xAC; a
    // percent before a zero byte drops both.
    struct Case {
        std::string in, want;
    } cases[] = {
        {"%20+x", "  x"},      {"%c3%a9", "\xe9"},
        {"ab%4", "ab"}, // a percent at the end with one digit: both dropped
        {"ab%", "ab"},  // a percent at the very end
        {"%zz", "z"},          {"%4z", "z"},
        {"%%41", "41"},        {"%41%42", "AB"},
        {"%e2%82%ac", "\xac"}, {std::string("%\0", 2), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(urlDecode(value(c.in))), c.want) << c.in;
    }
}

TEST(StringFunctions, UrlRoundTripOfEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const StringValue encoded = urlEncode(value(all));
    for (int32_t i = 0; i < encoded.length; ++i) {
        const char c = encoded.buf[i];
        // The encoded form holds only letters, digits and '%', so decoding never meets a '+' or a
        // bare high byte.
        ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '%') << i;
    }
    // Decoding restores all 256 bytes, the high ones through their two-byte escapes.
    EXPECT_EQ(text(urlDecode(encoded)), all);
    // Each byte alone as well, so no byte relies on its neighbours to round-trip.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(text(urlDecode(urlEncode(value(one)))), one) << b;
    }
}

TEST(StringFunctions, Utf8DecodingTable) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {"abc", "abc"},
        {"\xc3\xa9", "\xe9"},
        {"\xc2\xa0z", "\xa0z"},
        {"ab\xc3", "ab"},         // lone two-byte lead at the end
        {"\xe2\x82\xac", "\xac"}, // U+20AC: low 8 bits
        {"\xe2\x82", ""},         // cut three-byte form: lead and continuation dropped
        {"\xe2", ""},
        {"\xf0\x9f\x98\x80", "\xb0"}, // ((0x98 << 6) | 0x00) - 0x50, low 8 bits
        {"\xf0\x9f\x98", ""},         // cut four-byte form
        {"a\x80"
         "b",
         "ab"}, // stray continuation byte
        {"\xf8\xff"
         "c",
         "c"}, // no lead byte at all
        {"\xc3"
         "A",
         "\xc1"}, // continuation bits are not tested: (0xC3 << 6 | 0x01) & 0xFF
        {std::string("\0x", 2), std::string("\0x", 2)},
    };
    for (const Case& c : cases) {
        StringValue v = value(c.in);
        utf8ToBytesInPlace(v);
        EXPECT_EQ(text(v), c.want) << c.in;
        EXPECT_EQ(v.buf[v.length], 0);
    }
    StringValue kept("\xc3\xa9xyz");
    const char* buffer = kept.buf;
    utf8ToBytesInPlace(kept);
    // The decoded text is shorter than the input, and the value is expected to keep its buffer.
    EXPECT_EQ(kept.buf, buffer); // a large enough buffer is kept
}

TEST(StringFunctions, Hex) {
    const unsigned char bytes[] = {0x00, 0xAB, 0x7F};
    EXPECT_EQ(text(hexEncodeBytes(bytes, 2, true)), "00AB");
    EXPECT_EQ(text(hexEncodeBytes(bytes, 3, false)), "00ab7f");
    EXPECT_EQ(hexEncodeBytes(bytes, 0, true).capacity, 0u);
    EXPECT_EQ(hexEncodeBytes(bytes, -4, true).length, 0);

    EXPECT_EQ(hexPairToByte('4', '1'), 0x41);
    EXPECT_EQ(hexPairToByte('f', 'F'), 0xFF);
    // 'g' is no digit and counts as its code 103: 103 * 16 = 1648 = 0x670.
    EXPECT_EQ(hexPairToByte('g', '0'), 0x670);
    // Byte 0xFF read as signed counts -1, giving 0 * 16 - 1.
    EXPECT_EQ(hexPairToByte('0', '\xff'), -1);
}

TEST(StringFunctions, WideText) {
    StringValue v;
    stringAssignWide(v, u"abc");
    EXPECT_EQ(text(v), "abc");
    EXPECT_EQ(v.capacity, 16u);

    const char16_t latin[] = {0x41, 0xE9, 0xFF, 0x80, 0};
    StringValue w;
    stringFromWide(w, latin);
    EXPECT_EQ(text(w), "A\xe9\xff\x80");

    // A character with no byte ends the text; length and terminator agree.
    const char16_t beyond[] = {0x61, 0x20AC, 0x62, 0};
    stringAssignWide(w, beyond);
    EXPECT_EQ(text(w), "a");
    EXPECT_EQ(w.buf[1], 0);

    stringAssignWide(w, nullptr);
    EXPECT_EQ(w.length, 0);

    // The result is the shared buffer itself, overwritten by the next call.
    const char16_t* wide = stringToWide(StringValue("A\xe9\xff"));
    EXPECT_EQ(wide, wideTextBuffer);
    EXPECT_EQ(std::u16string(wide), std::u16string(u"A\u00e9\u00ff"));
    // Conversion stops at the first zero byte although the value holds five bytes.
    EXPECT_EQ(std::u16string(stringToWide(value(std::string("ab\0cd", 5)))), u"ab");
    EXPECT_EQ(stringToWide(StringValue())[0], 0);

    // Round trip of every byte but zero.
    std::string all;
    // Zero is left out because stringToWide ends at the first zero byte.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    StringValue back;
    stringAssignWide(back, stringToWide(value(all)));
    EXPECT_EQ(text(back), all);

    // A text longer than the buffer is cut and terminated.
    const std::string longText(5000, 'q');
    const char16_t* cut = stringToWide(value(longText));
    // The cut leaves capacity - 1 characters, with the terminator in the last slot.
    EXPECT_EQ(std::u16string(cut).size(), static_cast<size_t>(WIDE_TEXT_CAPACITY - 1));
}
