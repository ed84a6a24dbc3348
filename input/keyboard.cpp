// Keyboard reads of the input object: key map, poll and key-state read.
#include "input/keyboard.h"

#include "platform/keyboard.h"

namespace tdl {

int32_t keyPollCounter = 0;

namespace {

struct KeyMapRange {
    uint8_t firstScanCode;
    uint8_t count;
    uint8_t virtualKeys[10];
};

// Scan code -> virtual-key code of the same key on a German (QWERTZ) layout; runs of
// consecutive scan codes share one row.
constexpr KeyMapRange GERMAN_KEY_MAP[] = {
    {0, 2, {13, 27}},
    {2, 10, {49, 50, 51, 52, 53, 54, 55, 56, 57, 48}},
    {12, 4, {219, 221, 8, 9}},
    {16, 10, {81, 87, 69, 82, 84, 90, 85, 73, 79, 80}},
    {26, 4, {186, 187, 13, 17}},
    {30, 9, {65, 83, 68, 70, 71, 72, 74, 75, 76}},
    {39, 5, {192, 222, 220, 16, 191}},
    {44, 7, {89, 88, 67, 86, 66, 78, 77}},
    {51, 8, {188, 190, 189, 16, 106, 18, 32, 0}},
    {59, 10, {112, 113, 114, 115, 116, 117, 118, 119, 120, 121}},
    {69, 5, {144, 145, 103, 104, 105}},
    {74, 10, {109, 100, 101, 102, 107, 97, 98, 99, 96, 110}},
    {86, 3, {226, 122, 123}},
    {156, 2, {13, 17}},
    {181, 1, {111}},
    {184, 1, {18}},
    {199, 3, {36, 38, 33}},
    {203, 1, {37}},
    {205, 1, {39}},
    {207, 5, {35, 40, 34, 45, 46}},
    {219, 3, {91, 92, 93}},
};

constexpr uint16_t NO_VIRTUAL_KEY = 255;

bool acquireKeyboard(KeyboardDevice& device) {
    device.acquired = device.formatSet && device.window != nullptr &&
                      windowHasKeyboardFocus(windowIdOf(device.window));
    return device.acquired;
}

} // namespace

void buildKeyMap(InputState& state, bool identity) {
    if (identity) {
        for (int i = 0; i < KEY_CODE_COUNT; ++i)
            state.keyMap[i] = static_cast<uint16_t>(i);
        return;
    }
    for (auto& entry : state.keyMap)
        entry = NO_VIRTUAL_KEY;
    for (const KeyMapRange& range : GERMAN_KEY_MAP)
        for (int i = 0; i < range.count; ++i)
            state.keyMap[range.firstScanCode + i] = range.virtualKeys[i];
}

void pollKeyboard(InputState& state) {
    // The engine keeps its own copy: while another window is active it is left as it was,
    // so a key held at focus loss keeps reading as down.
    if (state.window == nullptr || !windowHasKeyboardFocus(windowIdOf(state.window))) return;
    if (state.keyboard != nullptr) {
        KeyboardDevice& device = *state.keyboard;
        if (!acquireKeyboard(device)) {
            device.formatSet = true;
            device.window = state.window;
            acquireKeyboard(device);
        }
        if (!device.acquired) return;
        // The read takes in the system's latest events; when a focus loss was among them,
        // the video layer has just let go of its keys: the copy stays as it was.
        uint8_t now[KEY_CODE_COUNT];
        readKeyboardState(now);
        if (!acquireKeyboard(device)) return;
        for (int code = 0; code < KEY_CODE_COUNT; ++code)
            state.keyState[code] = now[code];
        return;
    }
    // Without a keyboard device the system state by virtual-key code is copied.
    for (int vk = 0; vk < KEY_CODE_COUNT; ++vk)
        state.keyState[vk] = isVirtualKeyDown(vk) ? 0x80 : 0;
}

int32_t readKeyState(const InputState& state, uint32_t code) {
    code &= 0xFF;
    if (state.keyboard != nullptr) return (state.keyState[code] & 0x80) != 0 ? 1 : 0;
    return isVirtualKeyDown(state.keyMap[code]) ? 1 : 0;
}

int32_t isKeyDown(uint32_t code) {
    if (inputState == nullptr) return 0;
    if (keyPollCounter + 1 > KEY_READS_PER_POLL) {
        keyPollCounter = 0;
        pollKeyboard(*inputState);
    } else {
        keyPollCounter += 1;
    }
    return readKeyState(*inputState, code);
}

} // namespace tdl
