// Tests of StringValue: capacities the growth rule gives, the shared empty buffer, aliasing
// sources, embedded zero bytes, the outside-write protocol and the class face.
#include "runtime/string_value.h"

#include "runtime/number_text.h"

#include "testing/text_values.h"

#include <cstring>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <utility>

using namespace tdl;

namespace {

using tdl::testing::text;

// All three fields are checked, because the invariant ties capacity 0 to the shared buffer. A
// value with length 0 in an owned buffer is not on it.
bool onSharedEmpty(const StringValue& v) {
    return v.buf == sharedEmptyBuffer && v.capacity == 0 && v.length == 0;
}

// A value whose text is `bytes`, built by appends so embedded zero bytes are kept.
StringValue bytesValue(const std::string& bytes) {
    // The value is built by single-byte appends because construction from a C string would stop at
    // the first zero byte. The first append moves off the shared buffer to capacity 16.
    StringValue v;
    for (char c : bytes)
        stringAppendChar(v, c);
    return v;
}

} // namespace

TEST(StringValue, EmptyValuesAllocateNothing) {
    StringValue fresh;
    StringValue copyOfEmpty(fresh);
    StringValue fromEmptyText("");
    StringValue fromNull(nullptr);
    StringValue viaInit("x");
    // viaInit starts with an owned buffer, so stringInitEmpty has to release it and return to the
    // shared one.
    stringInitEmpty(viaInit);
    for (const StringValue* v : {&fresh, &copyOfEmpty, &fromEmptyText, &fromNull, &viaInit}) {
        EXPECT_TRUE(onSharedEmpty(*v));
        EXPECT_EQ(v->buf[0], 0);
    }
    // A reserve of 0 returns before any check, so stringReserveBuffer hands back the shared
    // buffer, which the caller must not write.
    stringReserve(fresh, 0, true);
    EXPECT_TRUE(onSharedEmpty(fresh));
    EXPECT_EQ(stringReserveBuffer(fresh, 0), sharedEmptyBuffer);
}

TEST(StringValueDeathTest, SharedEmptyBufferIsReadOnly) {
    // The volatile pointer keeps the write from being dropped. Storage in a read-only section
    // makes the process die, and the empty pattern accepts any output.
    EXPECT_DEATH(
        {
            StringValue v;
            volatile char* p = v.buf;
            p[0] = 'x';
        },
        "");
}

TEST(StringValue, CapacityTable) {
    // The growth rule, through stringReserve on an empty value.
    struct Rule {
        uint32_t n;
        uint32_t capacity;
    } rules[] = {
        {1, 16}, {14, 16}, {15, 32}, {30, 32}, {31, 48}, {63, 80}, {64, 80}, {79, 96},
    };
    for (const Rule& r : rules) {
        StringValue v;
        stringReserve(v, r.n, true);
        EXPECT_EQ(v.capacity, r.capacity) << "n=" << r.n;
        EXPECT_EQ(v.length, 0);
        EXPECT_EQ(v.buf[0], 0);
    }

    // Capacities the operations end up with.
    struct Case {
        const char* what;
        StringValue value;
        uint32_t capacity;
        int32_t length;
    };
    // stringAssign keeps its buffer while capacity >= n + 1, so a 16-byte text needs 17 and leaves
    // "hello"'s 16 for 32.
    auto assigned = [](const char* first, const char* second) {
        StringValue v(first);
        stringAssign(v, StringValue(second));
        return v;
    };
    // appended("abcdefghijklmn", "op") reaches total 16, which no longer fits 16. Both the rule
    // and doubling give 32.
    auto appended = [](const char* first, const char* second) {
        StringValue v(first);
        stringAppendCString(v, second);
        return v;
    };
    auto exact = [](const char* s) {
        // The long starting text shows the exact assignment does not keep a larger old buffer:
        // capacity becomes n + 1.
        StringValue v("some longer text than the new one");
        stringAssignCStringExact(v, s);
        return v;
    };
    Case cases[] = {
        {"from 3 bytes", StringValue("abc"), 16, 3},
        {"from 15 bytes", StringValue("abcdefghijklmno"), 32, 15},
        {"from 16 bytes", StringValue("abcdefghijklmnop"), 32, 16},
        {"assign empty keeps", assigned("hello", ""), 16, 0},
        {"assign 5 into 16 reuses", assigned("hello", "world"), 16, 5},
        {"assign 16 into 16 grows", assigned("hello", "abcdefghijklmnop"), 32, 16},
        {"assign shorter into 32 keeps", assigned("abcdefghijklmnopq", "ab"), 32, 2},
        {"append to 15 in 16", appended("abcdefghijklmn", "o"), 16, 15},
        {"append to 16 grows", appended("abcdefghijklmn", "op"), 32, 16},
        {"append within 16", appended("abc", "defghijklmn"), 16, 14},
        {"append 3+3 from empty", appended("", "abc"), 16, 3},
        {"exact 5", exact("hello"), 6, 5},
        {"exact 1", exact("h"), 2, 1},
        {"copy keeps rule", StringValue(StringValue("abcdefghijklmnopqrstuvwxyz01234")), 48, 31},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.capacity, c.capacity) << c.what;
        EXPECT_EQ(c.value.length, c.length) << c.what;
        EXPECT_EQ(c.value.buf[c.value.length], 0) << c.what;
    }
}

TEST(StringValue, ReserveKeepsOrClearsText) {
    StringValue v("hello");
    char* before = v.buf;
    // "hello" has capacity 16, so n = 15 fits (16 >= 16) and the buffer stays. n = 16 needs 17 and
    // moves to 32, text carried over.
    stringReserve(v, 15, true);
    EXPECT_EQ(v.buf, before);
    EXPECT_EQ(v.capacity, 16u);
    stringReserve(v, 16, true);
    EXPECT_NE(v.buf, before);
    EXPECT_EQ(v.capacity, 32u);
    EXPECT_EQ(text(v), "hello");
    stringReserve(v, 8, true); // never shrinks
    EXPECT_EQ(v.capacity, 32u);

    // n = 40 needs 41 bytes: 41 & ~15 is 32, plus 16 gives 48.
    stringReserve(v, 40, false);
    EXPECT_EQ(v.capacity, 48u);
    EXPECT_EQ(v.length, 5); // left for the caller
    EXPECT_EQ(v.buf[0], 0);
    // Without keep only the first bytes are zeroed and buf[5] is unset while length says 5.
    // Resetting length restores buf[length] == 0 before the value is read or destroyed.
    v.length = 0;
}

TEST(StringValue, AssignmentRules) {
    StringValue v("hello");
    char* buf = v.buf;
    // An empty source writes only the first byte of the owned buffer, so capacity stays 16.
    stringAssign(v, StringValue());
    EXPECT_EQ(v.buf, buf);
    EXPECT_EQ(v.length, 0);
    EXPECT_EQ(v.buf[0], 0);
    EXPECT_EQ(v.capacity, 16u);

    stringAssign(v, StringValue("world"));
    EXPECT_EQ(v.buf, buf);
    EXPECT_EQ(text(v), "world");

    // Self-assignment and assignment between two shared values both stop at the same-buffer check,
    // so the read-only buffer is never written.
    stringAssign(v, v);
    EXPECT_EQ(v.buf, buf);
    EXPECT_EQ(text(v), "world");

    StringValue a, b; // both on the shared buffer
    stringAssign(a, b);
    EXPECT_TRUE(onSharedEmpty(a));

    // The C-string assignment always moves to a new buffer.
    stringAssignCString(v, "ab");
    EXPECT_NE(v.buf, buf);
    EXPECT_EQ(text(v), "ab");
    EXPECT_EQ(v.capacity, 16u);
    stringAssignCString(v, "");
    EXPECT_TRUE(onSharedEmpty(v));

    StringValue e("abc");
    stringAssignCStringExact(e, nullptr);
    EXPECT_TRUE(onSharedEmpty(e));
}

TEST(StringValue, AppendRules) {
    StringValue v("ab");
    // Total 4 fits, so two bytes are copied from the front of the buffer into the next two bytes
    // of the same buffer.
    stringAppend(v, v);
    EXPECT_EQ(text(v), "abab");
    EXPECT_EQ(v.capacity, 16u);

    StringValue big("0123456789");
    stringAppend(big, big); // grows while the source is its own old buffer
    EXPECT_EQ(text(big), "01234567890123456789");
    // Total 20 needs 21 bytes: (21 & ~15) + 16 = 32, and doubling 16 also gives 32. The copy reads
    // big after the move, from the new buffer.
    EXPECT_EQ(big.capacity, 32u);

    char* buf = v.buf;
    stringAppendCString(v, "");
    stringAppendCString(v, nullptr);
    stringAppend(v, StringValue());
    EXPECT_EQ(v.buf, buf);
    EXPECT_EQ(text(v), "abab");

    StringValue empty;
    stringAppendCString(empty, nullptr);
    stringAppend(empty, StringValue());
    EXPECT_TRUE(onSharedEmpty(empty));
    // At capacity 0, length + 1 >= capacity takes the growing path; doubling 0 gives 0, so the
    // rule's 16 wins.
    stringAppendChar(empty, 'z');
    EXPECT_EQ(text(empty), "z");
    EXPECT_EQ(empty.capacity, 16u);
}

// Appends that run out of room double the capacity (never below the growth rule's value), so
// a text built by n appends moves to a new buffer about log2(n) times, not n / 16 times; the
// text is exactly what std::string builds from the same pieces.
TEST(StringValue, AppendsGrowGeometrically) {
    // Capture-less lambdas convert to the function pointer. A std::string fed the same pieces
    // gives the expected text.
    struct Case {
        const char* what;
        void (*append)(StringValue&, std::string&, int32_t);
    } cases[] = {
        {"char",
         [](StringValue& v, std::string& want, int32_t n) {
             // n % 7 runs 0..6, so every seventh byte is a zero byte the append must count and
             // keep.
             const char c = static_cast<char>(n % 7); // zero bytes among them
             stringAppendChar(v, c);
             want += c;
         }},
        {"C string",
         [](StringValue& v, std::string& want, int32_t n) {
             const char* piece = n % 2 ? "abc" : "defghijklmnopqrstuvwxyz0123456789";
             stringAppendCString(v, piece);
             want += piece;
         }},
        {"value",
         [](StringValue& v, std::string& want, int32_t n) {
             const StringValue piece(std::to_string(n).c_str());
             stringAppend(v, piece);
             want += std::to_string(n);
         }},
        {"int",
         [](StringValue& v, std::string& want, int32_t n) {
             stringAppendInt(v, n * 7919 - 100000);
             want += std::to_string(n * 7919 - 100000);
         }},
    };
    for (const Case& c : cases) {
        StringValue v;
        std::string want;
        int32_t moves = 0;
        uint32_t capacity = 0;
        // Each capacity change counts as a move. Since each must at least double from 16, k moves
        // reach at least 16 * 2^(k - 1), so 24 moves would already give 134217728 bytes.
        for (int32_t n = 0; n < 100000; ++n) {
            c.append(v, want, n);
            if (v.capacity != capacity) {
                ++moves;
                EXPECT_GE(v.capacity, 2 * capacity) << c.what;
                EXPECT_EQ(v.capacity % 16, 0u) << c.what;
                capacity = v.capacity;
            }
        }
        EXPECT_EQ(text(v), want) << c.what;
        EXPECT_LT(v.length, static_cast<int32_t>(v.capacity)) << c.what;
        EXPECT_LE(moves, 24) << c.what;
    }

    // A value made exactly (the INI reader's form) doubles from its exact capacity.
    StringValue exact;
    stringAssignCStringExact(exact, "abcde");
    ASSERT_EQ(exact.capacity, 6u);
    // Length 5 plus one is not below capacity 6, so the growing path runs. The rule gives (7 &
    // ~15) + 16 = 16, and doubling gives (12 + 15) & ~15 = 16.
    stringAppendChar(exact, 'f');
    EXPECT_EQ(exact.capacity, 16u);
    EXPECT_EQ(text(exact), "abcdef");
    // Reserves and the outside-write protocol keep the rule's capacity.
    StringValue reserved("0123456789abcdef"); // 16 bytes: capacity 32
    stringReserveBuffer(reserved, 40);
    EXPECT_EQ(reserved.capacity, 48u);
    stringAppendChar(reserved, 'x'); // fits
    EXPECT_EQ(reserved.capacity, 48u);
    // Total 17 + 31 = 48 is not below capacity 48. The rule gives (49 & ~15) + 16 = 64, doubling
    // gives 96, and the larger is taken.
    stringAppendCString(reserved, "0123456789012345678901234567890"); // 48 bytes: doubles
    EXPECT_EQ(reserved.capacity, 96u);
}

// Every source below points into the target's own buffer; under AddressSanitizer a read of
// a released buffer fails the test.
TEST(StringValue, SourcesInsideTheTargetBuffer) {
    {
        StringValue v("abcdefghij"); // 10 bytes, capacity 16: appending 9 more must grow
        // Total 19 grows to 32. The growing path copies both the old text and the source before
        // releasing the old buffer.
        stringAppendCString(v, v.buf + 1);
        EXPECT_EQ(text(v), "abcdefghijbcdefghij");
        EXPECT_EQ(v.capacity, 32u);
    }
    {
        StringValue v("abc"); // fits: no growth
        char* buf = v.buf;
        stringAppendCString(v, v.buf);
        EXPECT_EQ(v.buf, buf);
        EXPECT_EQ(text(v), "abcabc");
    }
    {
        // Stale bytes past the terminator overlap the destination of the copy.
        StringValue v("abcdefgh");
        // After assigning "ab", the old bytes remain past the terminator. Moving from buf + 3 into
        // buf + 2 overlaps four bytes, which memmove handles.
        stringAssign(v, StringValue("ab"));
        stringAppendCString(v, v.buf + 3);
        EXPECT_EQ(text(v), "abdefgh");
    }
    {
        StringValue v("hello world");
        // The fresh value is built from the pointer before the swap, and the old buffer is
        // released only when fresh is destroyed.
        stringAssignCString(v, v.buf + 1);
        EXPECT_EQ(text(v), "ello world");
    }
    {
        StringValue v("hello world");
        stringAssignCStringExact(v, v.buf + 6);
        EXPECT_EQ(text(v), "world");
        EXPECT_EQ(v.capacity, 6u);
    }
    {
        StringValue v("hello world");
        // constructFrom reads the source before replaceBuffer, so both calls copy out of the
        // buffer they then release.
        stringFromCString(v, v.buf + 2);
        EXPECT_EQ(text(v), "llo world");
        stringCopy(v, v);
        EXPECT_EQ(text(v), "llo world");
    }
    {
        StringValue v("xyz");
        v = v.buf + 1;
        EXPECT_EQ(text(v), "yz");
        StringValue& same = v; // a move onto itself
        // Without the this != &other check, replaceBuffer would release the very buffer it
        // installs.
        v = std::move(same);
        EXPECT_EQ(text(v), "yz");
    }
}

TEST(StringValue, EmbeddedZeroBytes) {
    const std::string withZero("a\0b", 3);
    StringValue z = bytesValue(withZero);
    EXPECT_EQ(z.length, 3);
    EXPECT_EQ(text(z), withZero);

    // Copy, assignment, append and concatenation work from length, so the zero byte and the byte
    // after it are carried.
    StringValue copy(z);
    EXPECT_EQ(text(copy), withZero);
    StringValue assigned("zz");
    stringAssign(assigned, z);
    EXPECT_EQ(text(assigned), withZero);
    StringValue appended("x");
    stringAppend(appended, z);
    EXPECT_EQ(text(appended), "x" + withZero);
    EXPECT_EQ(text(stringConcat(z, z)), withZero + withZero);
    EXPECT_EQ(text(cStringPlusString("<", z)), "<" + withZero);
    EXPECT_EQ(text(stringPlusCString(z, ">")), withZero + ">");

    // C-string operations stop at the first zero byte.
    StringValue measured(z.buf);
    EXPECT_EQ(text(measured), "a");
    StringValue tail("x");
    stringAppendCString(tail, z.buf);
    EXPECT_EQ(text(tail), "xa");

    StringValue letter("a");
    StringValue letterZero = bytesValue(std::string("a\0", 2));
    // letterZero fails on length (2 against 1). The "a\0c" case has equal lengths and fails in
    // memcmp. z against "a" fails because strlen gives 1 against 3.
    EXPECT_EQ(stringEquals(letterZero, letter), 0);
    EXPECT_EQ(stringEquals(z, copy), 1);
    EXPECT_EQ(stringEquals(z, bytesValue(std::string("a\0c", 3))), 0);
    EXPECT_EQ(stringEqualsCString(z, "a"), 0);
    EXPECT_EQ(stringEqualsCString(letter, "a"), 1);
}

TEST(StringValue, Equality) {
    StringValue empty;
    EXPECT_EQ(stringEquals(empty, StringValue("")), 1);
    EXPECT_EQ(stringEqualsCString(empty, nullptr), 1);
    EXPECT_EQ(stringEqualsCString(empty, ""), 1);
    // Bytes are compared exactly, with no case folding.
    EXPECT_EQ(stringEqualsCString(StringValue("Abc"), "abc"), 0);
    EXPECT_EQ(stringEquals(StringValue("Abc"), StringValue("abc")), 0);
    EXPECT_EQ(stringEqualsCString(StringValue("abc"), "abcd"), 0);
    StringValue kept("abc");
    // Only length and bytes count, so an empty text in an owned buffer equals one on the shared
    // buffer.
    stringAssign(kept, StringValue()); // empty text in an owned buffer
    EXPECT_EQ(stringEquals(kept, empty), 1);
}

TEST(StringValue, ConcatenationOfTwoTexts) {
    const StringValue left("ab");
    const StringValue right("cd");
    EXPECT_EQ(text(stringConcat(left, right)), "abcd");
    EXPECT_EQ(text(stringPlusCString(left, "xyz")), "abxyz");
    EXPECT_EQ(text(stringPlusCString(left, nullptr)), "ab");
    EXPECT_EQ(text(cStringPlusString("xyz", right)), "xyzcd");
    EXPECT_EQ(text(cStringPlusString(nullptr, right)), "cd");
    EXPECT_EQ(text(cStringPlusCString("ab", "cd")), "abcd");
    // Empty construction and an empty append both allocate nothing, so the result stays on the
    // shared buffer.
    EXPECT_TRUE(onSharedEmpty(cStringPlusCString(nullptr, "")));
    EXPECT_EQ(text(left), "ab");
    EXPECT_EQ(text(right), "cd");
    EXPECT_EQ(left.capacity, 16u);
}

TEST(StringValue, OutsideWriteProtocol) {
    StringValue v("old");
    // n = 20 needs 21 bytes, so capacity becomes 32, and with keep "old" is still there for the
    // writer.
    char* buf = stringReserveBuffer(v, 20);
    EXPECT_EQ(buf, v.buf);
    EXPECT_EQ(v.capacity, 32u);
    EXPECT_EQ(text(v), "old");         // still holds the old text
    // With all 32 bytes filled no terminator remains, so stringRecomputeLength overwrites the last
    // byte and reports 31.
    std::memset(buf, 'x', v.capacity); // no terminator anywhere
    stringRecomputeLength(v);
    EXPECT_EQ(v.length, 31);
    EXPECT_EQ(v.buf[31], 0);
    EXPECT_EQ(text(v), std::string(31, 'x'));

    // A request for 5 fits the 32 bytes, so the same buffer comes back; the first zero byte is at
    // 0.
    std::strcpy(stringReserveBuffer(v, 5), "");
    stringRecomputeLength(v);
    EXPECT_EQ(v.length, 0);

    // strcpy stops at the literal's first zero, and the scan stops at the written terminator,
    // ignoring the 'x' bytes beyond it.
    std::strcpy(stringReserveBuffer(v, 5), "hi\0there");
    stringRecomputeLength(v);
    EXPECT_EQ(text(v), "hi");

    StringValue empty;
    // Capacity 0 sets length 0 without scanning or writing the shared buffer.
    stringRecomputeLength(empty);
    EXPECT_TRUE(onSharedEmpty(empty));
}

TEST(StringValue, StripTrailingControls) {
    // Bytes are compared as unsigned char, so 0x20, 0x7F and bytes from 0x80 up stay, while
    // trailing zero bytes within the length go.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"line\r\n", "line"},
        {"\t\t", ""},
        {"text ", "text "},
        {"a\x1f", "a"},
        {"a\x7f", "a\x7f"},
        {"\xe9\x80", "\xe9\x80"},
        {std::string("a\0\0", 3), "a"},
        {"", ""},
    };
    for (const Case& c : cases) {
        StringValue v = bytesValue(c.in);
        // Stripping only lowers length and zeroes dropped bytes, so buffer and capacity must not
        // change.
        const uint32_t capacity = v.capacity;
        char* buf = v.buf;
        stringStripTrailingControls(v);
        EXPECT_EQ(text(v), c.out);
        EXPECT_EQ(v.buf[v.length], 0);
        EXPECT_EQ(v.capacity, capacity);
        EXPECT_EQ(v.buf, buf);
    }
}

TEST(StringValue, DestroyAndZeroFilledStorage) {
    StringValue v("text");
    stringDestroy(v);
    EXPECT_TRUE(onSharedEmpty(v));
    // The first destroy returned the value to the shared buffer, so the second frees nothing.
    stringDestroy(v);
    EXPECT_TRUE(onSharedEmpty(v));
    stringAssign(v, StringValue("again"));
    stringAppendCString(v, "!");
    EXPECT_EQ(text(v), "again!");

    // Storage no constructor has run on: buf null is treated like the shared buffer.
    StringValue raw;
    // A null buf stands for zero-filled storage. stringDestroy frees nothing for it and installs
    // the shared buffer.
    raw.buf = nullptr;
    stringDestroy(raw);
    EXPECT_TRUE(onSharedEmpty(raw));
    raw.buf = nullptr;
    // Null fails the fit test like capacity 0: (4 & ~15) + 16 gives 16, and with length 0 only the
    // first bytes are zeroed.
    stringReserve(raw, 3, true);
    EXPECT_EQ(raw.capacity, 16u);
    EXPECT_EQ(raw.buf[0], 0);
}

TEST(StringValue, SizesThatCannotBeHeldFailAsAllocation) {
    StringValue v("abc");
    // Each request is refused before allocating, so text and capacity stay as they were.
    EXPECT_THROW(stringReserve(v, UINT32_MAX, true), std::bad_alloc);  // n + 1 wraps
    EXPECT_THROW(stringReserve(v, 0xFFFFFFF0u, true), std::bad_alloc); // capacity wraps
    EXPECT_THROW(stringReserveBuffer(v, -1), std::bad_alloc);
    EXPECT_EQ(text(v), "abc");
    EXPECT_EQ(v.capacity, 16u);

    // A length near the limit: the append must fail before it touches any memory.
    StringValue fake("abc");
    char* realBuf = fake.buf;
    // Capacity UINT32_MAX makes the room check pass, so only the INT32_MAX limit routes the call
    // to the throwing path. INT32_MAX - 2 plus 3 is one past it.
    fake.length = INT32_MAX - 2;
    fake.capacity = UINT32_MAX;
    EXPECT_THROW(stringAppendCString(fake, "abc"), std::bad_alloc);
    EXPECT_THROW(stringAppend(fake, StringValue("abc")), std::bad_alloc);
    fake.length = INT32_MAX;
    // At INT32_MAX, length + 1 exceeds the limit, so the single-byte append reaches checkedTotal
    // and throws.
    EXPECT_THROW(stringAppendChar(fake, 'x'), std::bad_alloc);
    EXPECT_EQ(fake.buf, realBuf);
    // The real fields are restored so the destructor releases the real 16-byte buffer.
    fake.length = 3;
    fake.capacity = 16;
    EXPECT_EQ(text(fake), "abc");
}

TEST(StringValue, ClassFace) {
    StringValue a("hello");
    StringValue b(a);
    EXPECT_NE(a.buf, b.buf);
    EXPECT_EQ(text(b), "hello");

    StringValue c(std::move(a));
    EXPECT_TRUE(onSharedEmpty(a));
    EXPECT_EQ(text(c), "hello");

    StringValue d("xy");
    char* dBuf = d.buf;
    d = b; // stringAssign keeps the buffer
    EXPECT_EQ(d.buf, dBuf);
    EXPECT_EQ(text(d), "hello");

    // Move assignment takes c's buffer, releases d's old one and leaves c shared.
    d = std::move(c);
    EXPECT_TRUE(onSharedEmpty(c));
    EXPECT_EQ(text(d), "hello");

    d = "bye";
    EXPECT_EQ(text(d), "bye");
    // nullptr converts to const char* by a standard conversion, so the C-string operator= runs,
    // and null empties the value.
    d = nullptr;
    EXPECT_TRUE(onSharedEmpty(d));
}

TEST(StringValue, SmallHelpers) {
    const char* s = "four";
    const char* none = nullptr;
    EXPECT_EQ(cStringLength(&s), 4);
    EXPECT_EQ(cStringLength(&none), 0);
    char out[5] = "....";
    // Only two bytes are copied, with no terminator, so out keeps its trailing dots.
    EXPECT_EQ(copyBytes(out, "ab", 2), out);
    EXPECT_STREQ(out, "ab..");
    // With n == 0 memcpy is not called, so a null source is accepted.
    EXPECT_EQ(copyBytes(out, nullptr, 0), out);
}
