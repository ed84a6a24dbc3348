// The keyboard layout taken from SDL's keymap: nothing before video starts, then what each key
// code types (the offscreen driver keeps SDL's built-in US keymap).
#include "platform/keyboard_layout.h"

#include <gtest/gtest.h>

#include "platform/window.h"
#include "testing/child_process.h"

namespace tdl {
namespace {

// Video, once started, runs for the rest of the process: the test starts it in its own.
TEST(KeyboardLayoutService, TakesTheKeymapOnceVideoRuns) {
    if (testing::ranInFreshProcess()) return;
    KeyboardLayout layout;
    layout.base[30] = 'x';
    EXPECT_FALSE(fetchKeyboardLayout(layout));
    EXPECT_EQ(layout.base[30], 0);
    EXPECT_FALSE(capsLockOn());

    ASSERT_TRUE(initVideo());
    ASSERT_TRUE(fetchKeyboardLayout(layout));
    EXPECT_TRUE(layout.usLayout);
    struct Case {
        int code;
        uint8_t base, shifted;
    };
    const Case cases[] = {
        {30, 'a', 'A'}, {16, 'q', 'Q'}, {2, '1', '!'},  {53, '/', '?'},
        {57, ' ', ' '}, {55, '*', '*'}, {74, '-', '-'}, {78, '+', '+'}, // keypad signs
        {71, '7', 0},   {82, '0', 0},   {83, 0, 0},     {1, 0, 0},
        {15, 0, 0},     {28, 0, 0},  // keypad 7, 0 and Del, Escape, Tab, Enter
        {181, 0, 0},    {211, 0, 0}, // extended keys: keypad divide, Delete
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(layout.base[c.code], c.base);
        EXPECT_EQ(layout.shifted[c.code], c.shifted);
        EXPECT_EQ(layout.numLock[c.code], c.code == 71 || c.code == 82);
    }
}

} // namespace
} // namespace tdl
