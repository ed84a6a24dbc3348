// Tests of tile_link's project settings, build texts and the empty state of its arrays.
#include "frame/frame_globals.h"
#include "game/project_settings.h"
#include "runtime/sub_calls.h"

#include <gtest/gtest.h>

#include <string>

namespace tdl {
namespace {

// Each setting and the program name first gets a value the call must overwrite (-1 or "old name"),
// so every expected value below can only come from applyProjectSettings and not from an earlier
// state.
TEST(ProjectSettings, WritesTheSevenSettingsAndTheProgramName) {
    screenWidthSetting = screenHeightSetting = fullscreenSetting = -1;
    debugModeSetting = hideMouseSetting = multisampleSetting = frameRateSetting = -1;
    getProgramNameRef() = "old name";
    applyProjectSettings();
    EXPECT_EQ(screenWidthSetting, 640);
    EXPECT_EQ(screenHeightSetting, 480);
    EXPECT_EQ(fullscreenSetting, 0);
    EXPECT_EQ(debugModeSetting, 0);
    EXPECT_EQ(hideMouseSetting, 0);
    EXPECT_EQ(multisampleSetting, 0);
    EXPECT_EQ(frameRateSetting, 60);
    EXPECT_STREQ(getProgramNameRef().buf, "tile_link");
    // Nine is the character count of "tile_link", so the length field must be set along with the
    // text.
    EXPECT_EQ(getProgramNameRef().length, 9);
}

TEST(ProjectSettings, BuildTextsAreFixedAndTheSameAtEveryCall) {
    EXPECT_STREQ(getCompiledStamp().buf, "Nov 19 2017-14:30:25");
    EXPECT_STREQ(getVersionText().buf, "000.001");
    std::string host = getHostIdText().buf;
    ASSERT_EQ(host.size(), 8u);
    // The host text must be exactly eight lowercase hexadecimal digits.
    for (char c : host)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
    // A second call compared against the first shows the host text does not change between calls.
    EXPECT_EQ(host, getHostIdText().buf);
    EXPECT_EQ(gameUnusedFunction(), 0.0);
}

TEST(ProjectSettings, ArraysStartEmpty) {
    // Nothing in this program dimensions them before the main body.
    EXPECT_EQ(gameGrid.data, nullptr);
    // The data and count of gameGrid, and the data and capacity of gameLinks, are the fields the
    // static set-up empties.
    EXPECT_EQ(gameGrid.count, 0);
    EXPECT_EQ(gameLinks.data, nullptr);
    EXPECT_EQ(gameLinks.capacity, 0);
}

} // namespace
} // namespace tdl
