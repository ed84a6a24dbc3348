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

} // namespace
} // namespace tdl
