// Typed characters from the producer to the game: what the producer keeps, drops and
// changes, the order and the limit, the two pops and the string command, and the scan-code
// conversion over kept layouts (US and German) with modifiers.
#include "input/char_queue.h"

#include "input/fake_keyboard_testlib.h"
#include "testing/text_values.h"

#include <gtest/gtest.h>

#include <string>

namespace tdl {
namespace {

class CharQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        constructInput(state);
        inputState = &state;
    }
    void TearDown() override {
        inputState = nullptr;
        destroyInput(state);
    }
    std::string queued() const {
        return std::string(reinterpret_cast<const char*>(state.charQueue.data),
                           state.charQueue.count);
    }
    InputState state;
};

TEST_F(CharQueueTest, ProducerKeepsPrintablesAndTheThreeControlsAndTurnsReturnIntoLineFeed) {
    struct Case {
        int32_t typed;
        int32_t result; // what pushTypedChar returns
        bool queued;
    };
    const Case cases[] = {
        {'a', 'a', true}, {'b', 'b', true}, {13, 10, true},    {9, 9, true},       {8, 8, true},
        {10, 10, true},   {0, 0, false},    {27, 27, false},   {1, 1, false},      {31, 31, false},
        {' ', ' ', true}, {-23, 233, true}, {-128, 128, true}, {0x141, 'A', true}, // low byte only
    };
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(pushTypedChar(c.typed), c.result);
        if (c.queued) expected += static_cast<char>(c.result);
    }
    EXPECT_EQ(queued(), expected);
}

TEST_F(CharQueueTest, SixteenWaitingCharactersDropTheNextOnes) {
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pushTypedChar('a' + i), 'a' + i);
    EXPECT_EQ(pushTypedChar('z'), 'z'); // dropped: the argument comes back
    EXPECT_EQ(state.charQueue.count, 16u);
    EXPECT_EQ(popInputChar(state), 'a');
    pushTypedChar('z'); // room again
    std::string rest;
    while (int32_t c = popInputChar(state))
        rest += static_cast<char>(c);
    EXPECT_EQ(rest, "bcdefghijklmnopz");
    EXPECT_GT(state.charQueue.capacity, 0u); // popping keeps the block
}

TEST_F(CharQueueTest, PopsTakeTheOldestAsSignedBytes) {
    EXPECT_EQ(popInputChar(state), 0); // empty: nothing changes
    EXPECT_EQ(popInputCharFlag(state), 0);
    // A 13 put straight into the queue still comes out as 10.
    for (uint8_t b : {uint8_t{233}, uint8_t{13}, uint8_t{'x'}})
        ASSERT_TRUE(state.charQueue.push(b));
    EXPECT_EQ(popInputChar(state), -23);
    EXPECT_EQ(popInputChar(state), 10);
    EXPECT_EQ(popInputCharFlag(state), 1);
    EXPECT_EQ(state.charQueue.count, 0u);
    EXPECT_EQ(popInputCharFlag(state), 0);
    // A zero byte is removed but reports no character.
    ASSERT_TRUE(state.charQueue.push(0));
    EXPECT_EQ(popInputCharFlag(state), 0);
    EXPECT_EQ(state.charQueue.count, 0u);
}

TEST_F(CharQueueTest, TypedCharCommandHandsOverOneCharacterAtATime) {
    pushTypedChar('a');
    pushTypedChar('b');
    pushTypedChar(-23);
    const std::string expected[] = {"a", "b", "\xE9", ""};
    for (const std::string& e : expected)
        EXPECT_EQ(testing::text(getTypedChar()), e);
    inputState = nullptr; // no input object: nothing typed, nothing queued
    EXPECT_EQ(getTypedChar().length, 0);
    EXPECT_EQ(pushTypedChar('q'), 'q');
    EXPECT_EQ(state.charQueue.count, 0u);
}

// A layout from the characters of the key codes that differ from an empty board.
KeyboardLayout layoutOf(std::initializer_list<std::pair<int, char32_t>> keys) {
    char32_t unshifted[KEY_CODE_COUNT] = {};
    for (auto [code, c] : keys)
        unshifted[code] = c;
    KeyboardLayout layout;
    buildKeyboardLayout(unshifted, layout);
    return layout;
}

// Every character key of a US board.
KeyboardLayout usLayout() {
    return layoutOf({{2, U'1'},   {3, U'2'},    {4, U'3'},  {5, U'4'},  {6, U'5'},   {7, U'6'},
                     {8, U'7'},   {9, U'8'},    {10, U'9'}, {11, U'0'}, {12, U'-'},  {13, U'='},
                     {16, U'q'},  {17, U'w'},   {18, U'e'}, {19, U'r'}, {20, U't'},  {21, U'y'},
                     {22, U'u'},  {23, U'i'},   {24, U'o'}, {25, U'p'}, {26, U'['},  {27, U']'},
                     {30, U'a'},  {31, U's'},   {32, U'd'}, {33, U'f'}, {34, U'g'},  {35, U'h'},
                     {36, U'j'},  {37, U'k'},   {38, U'l'}, {39, U';'}, {40, U'\''}, {41, U'`'},
                     {43, U'\\'}, {44, U'z'},   {45, U'x'}, {46, U'c'}, {47, U'v'},  {48, U'b'},
                     {49, U'n'},  {50, U'm'},   {51, U','}, {52, U'.'}, {53, U'/'},  {57, U' '},
                     {55, U'*'},  {1, U'\x1B'}, {15, U'\t'}});
}

// The German keys that matter here: Y and Z swapped, umlauts, sharp s, the euro sign key.
KeyboardLayout germanLayout() {
    return layoutOf({{30, U'a'},
                     {21, U'z'},
                     {44, U'y'},
                     {3, U'2'},
                     {12, U'\u00DF'},
                     {39, U'\u00F6'},
                     {40, U'\u00E4'},
                     {26, U'\u00FC'},
                     {18, U'e'},
                     {57, U' '},
                     {41, U'^'},
                     {53, U'-'},
                     {100, U'\u20AC'}});
}

TEST(KeyboardLayoutTable, BuildsShiftedCharactersTheLayoutCanKnow) {
    const KeyboardLayout us = usLayout();
    EXPECT_TRUE(us.usLayout);
    const KeyboardLayout de = germanLayout();
    EXPECT_FALSE(de.usLayout);
    struct Case {
        const KeyboardLayout* layout;
        int code;
        uint8_t base, shifted;
        bool caps;
    };
    const Case cases[] = {
        {&us, 30, 'a', 'A', true},  {&us, 3, '2', '@', false},  {&us, 40, '\'', '"', false},
        {&us, 57, ' ', ' ', false}, {&us, 1, 0, 0, false},      {&us, 15, 0, 0, false}, // controls
        {&de, 21, 'z', 'Z', true},  {&de, 44, 'y', 'Y', true},  {&de, 40, 0xE4, 0xC4, true},
        {&de, 12, 0xDF, 0, false},  {&de, 3, '2', 0, false},    // Shift+2 is not known
        {&de, 57, ' ', ' ', false}, {&de, 100, 0x80, 0, false}, // the euro sign's 1252 byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.layout->base[c.code], c.base);
        EXPECT_EQ(c.layout->shifted[c.code], c.shifted);
        EXPECT_EQ(c.layout->capsLock[c.code], c.caps);
    }
}

TEST(KeyboardLayoutTable, ModifiersPickTheCharacter) {
    const KeyboardLayout us = usLayout();
    const KeyboardLayout de = germanLayout();
    struct Case {
        const KeyboardLayout* layout;
        uint32_t code;
        std::initializer_list<int> held;
        bool caps;
        int32_t expected;
        bool numLock = false;
    };
    const Case cases[] = {
        {&us, 30, {}, false, 'a'},
        {&us, 30, {42}, false, 'A'},
        {&us, 30, {54}, true, 'a'},
        {&us, 30, {}, true, 'A'},
        {&us, 3, {}, true, '2'},
        {&us, 3, {54}, false, '@'},
        {&us, 30, {29}, false, 0},
        {&us, 30, {157, 56}, false, 0},
        {&us, 30, {184}, false, 'a'},
        {&us, 30, {56}, false, 'a'},
        {&de, 40, {}, true, 0xC4},
        {&de, 30, {184}, false, 0},
        {&us, 300, {}, false, 0},
        // The keypad's digits type under Num Lock on any layout; without it, or with Shift
        // held, they are cursor keys. Num Lock changes nothing else.
        {&us, 79, {}, false, '1', true},
        {&de, 82, {}, true, '0', true},
        {&us, 73, {}, false, '9', true},
        {&us, 79, {}, false, 0},
        {&us, 79, {42}, false, 0, true},
        {&us, 79, {29}, false, 0, true},
        {&us, 30, {}, false, 'a', true},
        {&us, 2, {}, false, '1', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        uint8_t keys[KEY_CODE_COUNT] = {};
        for (int k : c.held)
            keys[k] = 0x80;
        EXPECT_EQ(characterForKey(*c.layout, c.code, keys, c.caps, c.numLock), c.expected);
    }
}

class ScanCodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fakeKeyboard = FakeKeyboard{};
        savedLayout = keptKeyboardLayout;
        savedKept = keyboardLayoutKept;
    }
    void TearDown() override {
        keptKeyboardLayout = savedLayout;
        keyboardLayoutKept = savedKept;
        fakeKeyboard = FakeKeyboard{};
    }
    void keep(const KeyboardLayout& layout) {
        keptKeyboardLayout = layout;
        keyboardLayoutKept = true;
    }
    KeyboardLayout savedLayout;
    bool savedKept = false;
};

TEST_F(ScanCodeTest, FixedKeysNeedNoLayout) {
    keep(KeyboardLayout{}); // an empty layout: only the fixed answers give anything
    struct Case {
        uint32_t code;
        int32_t expected;
    };
    const Case cases[] = {{14, 8}, {28, 10}, {156, 10}, {29, 0},  {42, 0}, {54, 0},
                          {56, 0}, {58, 0},  {69, 0},   {221, 0}, {30, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(scanCodeToChar(0, c.code), c.expected) << c.code;
    fakeKeyboard.available = false; // unreadable keyboard: the fixed answers still hold
    EXPECT_EQ(scanCodeToChar(0, 156), 10);
}

TEST_F(ScanCodeTest, KeysGoThroughTheKeptLayoutAndTheKeyboardState) {
    for (const KeyboardLayout& layout : {usLayout(), germanLayout()}) {
        keep(layout);
        EXPECT_EQ(scanCodeToChar(7, 30), 97); // a on both
        fakeKeyboard.down[42] = true;
        EXPECT_EQ(scanCodeToChar(0, 30), 'A');
        fakeKeyboard.down[42] = false;
        fakeKeyboard.down[29] = true; // Ctrl+A would be 1: not a character
        EXPECT_EQ(scanCodeToChar(0, 30), 0);
        fakeKeyboard.down[29] = false;
    }
    EXPECT_EQ(scanCodeToChar(0, 21), 'z');
    // The keypad's digits with Num Lock on and off.
    const uint32_t keypadDigits[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
    fakeKeyboard.numLock = true;
    for (int digit = 0; digit < 10; ++digit)
        EXPECT_EQ(scanCodeToChar(0, keypadDigits[digit]), '0' + digit) << digit;
    fakeKeyboard.numLock = false;
    EXPECT_EQ(scanCodeToChar(0, 79), 0);
    EXPECT_EQ(scanCodeToChar(0, 40), -28); // a umlaut, 0xE4, as a signed byte
    EXPECT_EQ(scanCodeToChar(0, 1000), 0);
    fakeKeyboard.available = false; // the state cannot be read
    EXPECT_EQ(scanCodeToChar(0, 30), 0);
    // A control character from a layout comes back as 0.
    char32_t unshifted[KEY_CODE_COUNT] = {};
    KeyboardLayout odd;
    buildKeyboardLayout(unshifted, odd);
    odd.base[15] = 9;
    keep(odd);
    fakeKeyboard.available = true;
    EXPECT_EQ(scanCodeToChar(0, 15), 0);
}

} // namespace
} // namespace tdl
