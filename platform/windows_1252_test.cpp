// Windows-1252 <-> UTF-8 conversions.
#include "platform/windows_1252.h"

#include <gtest/gtest.h>

namespace tdl {
namespace {

TEST(Windows1252, RoundTripsEveryByte) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = windows1252ToUtf8(all.c_str());
    EXPECT_EQ(utf8ToWindows1252(utf8.c_str()), all);
    EXPECT_EQ(windows1252ToUtf8("unterst\xFCtzt \x80"), "unterst\xC3\xBCtzt \xE2\x82\xAC");
}

TEST(Windows1252, UnmappableAndMalformedInputIsDropped) {
    EXPECT_EQ(utf8ToWindows1252("a\xE4\xB8\xAD"
                                "b"),
              "ab"); // no 1252 byte
    EXPECT_EQ(utf8ToWindows1252("a\xC3"
                                "b"),
              "ab"); // cut sequence
    EXPECT_EQ(utf8ToWindows1252("\xC0\xAF\xC1\x9C"
                                "x"),
              "x");                                       // overlong '/' and '\'
    EXPECT_EQ(utf8ToWindows1252("\xF0\x9F\x98\x80"), ""); // outside the BMP
    EXPECT_EQ(utf8ToWindows1252(nullptr), "");
    EXPECT_EQ(windows1252ToUtf8(nullptr), "");
}

TEST(Windows1252, TypedFormGivesTheDefaultCharacterForWhat1252Lacks) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(utf8ToWindows1252(windows1252ToUtf8(all.c_str()).c_str(), '?'), all);
    struct Case {
        const char* utf8;
        const char* bytes;
    } cases[] = {
        {"a\xC5\x91"
         "b",
         "a?b"},                                          // U+0151, not in 1252
        {"\xCE\xA9\xE4\xB8\xAD", "??"},                   // U+03A9, U+4E2D: one each
        {"\xF0\x9F\x98\x80", "?"},                        // outside the BMP: one character
        {"\xE2\x82\xAC\xC5\xA0\xC3\xBF", "\x80\x8A\xFF"}, // euro, S caron, y diaeresis
        {"a\xC3"
         "b",
         "ab"}, // a cut sequence is no character
        {"\xC0\xAF"
         "x",
         "x"}, // nor an overlong one
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8ToWindows1252(c.utf8, '?'), c.bytes) << c.utf8;
    EXPECT_EQ(utf8ToWindows1252(nullptr, '?'), "");
}

} // namespace
} // namespace tdl
