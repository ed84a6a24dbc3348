// Keyboard layout service over SDL's keymap (see keyboard_layout.h).
#include "platform/keyboard_layout.h"

#include <SDL.h>

#include <cstring>
#include <string>

#include "platform/windows_1252.h"

namespace tdl {

namespace {

// Key code -> what a US board types on it alone, for every character key.
struct UsKey {
    uint8_t keyCode;
    char unshifted;
};
// Used twice: every entry must match the built base for usLayout to hold, and on a US layout each
// entry that is not a letter gets its shifted sign from US_SHIFTED_SIGNS.
constexpr UsKey US_KEYS[] = {
    {2, '1'},  {3, '2'},  {4, '3'},   {5, '4'},  {6, '5'},   {7, '6'},  {8, '7'},  {9, '8'},
    {10, '9'}, {11, '0'}, {12, '-'},  {13, '='}, {16, 'q'},  {17, 'w'}, {18, 'e'}, {19, 'r'},
    {20, 't'}, {21, 'y'}, {22, 'u'},  {23, 'i'}, {24, 'o'},  {25, 'p'}, {26, '['}, {27, ']'},
    {30, 'a'}, {31, 's'}, {32, 'd'},  {33, 'f'}, {34, 'g'},  {35, 'h'}, {36, 'j'}, {37, 'k'},
    {38, 'l'}, {39, ';'}, {40, '\''}, {41, '`'}, {43, '\\'}, {44, 'z'}, {45, 'x'}, {46, 'c'},
    {47, 'v'}, {48, 'b'}, {49, 'n'},  {50, 'm'}, {51, ','},  {52, '.'}, {53, '/'},
};

// US shifted sign of each unshifted sign.
constexpr char US_SIGNS[] = "`1234567890-=[]\\;',./";
// Paired with US_SIGNS by position, so both strings must keep the same length and order: '1' at
// index 1 of US_SIGNS gives '!' at index 1 here.
constexpr char US_SHIFTED_SIGNS[] = "~!@#$%^&*()_+{}|:\"<>?";

// Key codes that the layout handles apart from the US table.
constexpr uint8_t KEY_SPACE = 57;
constexpr uint8_t KEY_PAD_MULTIPLY = 55;
constexpr uint8_t KEY_PAD_MINUS = 74;
constexpr uint8_t KEY_PAD_PLUS = 78;
// The keypad's digit keys, '0' to '9'.
constexpr uint8_t KEY_PAD_DIGITS[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};

// The Windows-1252 byte of a code point; 0 for none, for controls and for DEL.
uint8_t windows1252Of(char32_t c) {
    if (c < 32 || (c >= 127 && c < 0xA0)) return 0; // controls, DEL and the C1 controls
    // Windows-1252 equals Latin-1 from 0xA0 up, so ASCII and Latin-1 keep their value: U+00E4
    // gives 0xE4.
    if (c < 128 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
    // Beyond the Unicode range there is no UTF-8 form to build.
    if (c > 0x10FFFF) return 0;
    // Other code points through the UTF-8 conversion, which knows the 1252 table.
    char utf8[5] = {};
    // Encodes UTF-8 by hand, with the zeroed trailing bytes ending the string. For example, U+20AC
    // is below 0x10000, so it takes three bytes: 0xE0|0x2 = E2, 0x80|0x02 = 82 and 0x80|0x2C = AC.
    if (c < 0x800) {
        utf8[0] = static_cast<char>(0xC0 | (c >> 6));
        utf8[1] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        utf8[0] = static_cast<char>(0xE0 | (c >> 12));
        utf8[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8[2] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        utf8[0] = static_cast<char>(0xF0 | (c >> 18));
        utf8[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        utf8[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8[3] = static_cast<char>(0x80 | (c & 0x3F));
    }
    const std::string bytes = utf8ToWindows1252(utf8);
    // Only a result of exactly one byte is taken; a result of any other length gives 0.
    if (bytes.size() != 1) return 0;
    return static_cast<uint8_t>(bytes[0]);
}

// The capital of a Windows-1252 small letter; 0 for other bytes.
uint8_t capitalOf(uint8_t c) {
    // ASCII small letters are 32 above their capitals.
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
    // Latin-1 small letters from 0xE0 to 0xFE are also 32 above their capitals; 0xF7 is the
    // division sign, not a letter, and 0xFF is handled below.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<uint8_t>(c - 32);
    switch (c) {
    case 0x9A:
        return 0x8A; // s caron
    case 0x9C:
        return 0x8C; // oe
    case 0x9E:
        return 0x8E; // z caron
    case 0xFF:
        return 0x9F; // y diaeresis
    default:
        return 0;
    }
}

// Gives the US shifted sign of a sign by its position in US_SIGNS, and 0 for any byte not in it,
// such as a letter. strchr would match the terminator for a 0 byte, so 0 is tested first.
uint8_t usShiftedOf(uint8_t c) {
    const char* at = c != 0 ? std::strchr(US_SIGNS, static_cast<char>(c)) : nullptr;
    return at != nullptr ? static_cast<uint8_t>(US_SHIFTED_SIGNS[at - US_SIGNS]) : 0;
}

} // namespace

void buildKeyboardLayout(const char32_t unshifted[KEY_CODE_COUNT], KeyboardLayout& layout) {
    // Resets the whole table, so a reused layout keeps nothing from before.
    layout = KeyboardLayout{};
    // Only codes 1 to 127 are filled, because 0 is no key and the extended codes from 128 up stay
    // 0.
    for (int code = 1; code < 128; ++code)
        layout.base[code] = windows1252Of(unshifted[code]);
    // usLayout holds only if every US_KEYS entry matches; a single differing key clears it, for
    // example 'z' at code 21 where a US board has 'y'.
    layout.usLayout = true;
    for (const UsKey& key : US_KEYS)
        if (layout.base[key.keyCode] != static_cast<uint8_t>(key.unshifted))
            layout.usLayout = false;
    // Letters get their capital and follow Caps Lock. Space and the keypad signs keep their
    // character with Shift. Every other key keeps a shifted value of 0 at this point.
    for (int code = 1; code < 128; ++code) {
        const uint8_t c = layout.base[code];
        if (const uint8_t capital = capitalOf(c)) {
            layout.shifted[code] = capital;
            layout.capsLock[code] = true;
        } else if (c == ' ' || code == KEY_PAD_MULTIPLY || code == KEY_PAD_MINUS ||
                   code == KEY_PAD_PLUS) {
            layout.shifted[code] = c; // Shift changes neither Space nor the keypad signs
        }
    }
    // Letters are skipped because their capitals are already set. For example, code 2 has base
    // '1', so its shifted value becomes '!'.
    if (layout.usLayout)
        for (const UsKey& key : US_KEYS)
            if (!layout.capsLock[key.keyCode])
                layout.shifted[key.keyCode] = usShiftedOf(layout.base[key.keyCode]);
    // This runs last, so it overrides whatever the keymap gave the keypad digit codes;
    // KEY_PAD_DIGITS[7] = 71 gets '7'. Shift and Caps Lock are cleared there, because these keys
    // type only under Num Lock.
    for (int digit = 0; digit < 10; ++digit) {
        const uint8_t code = KEY_PAD_DIGITS[digit];
        layout.base[code] = static_cast<uint8_t>('0' + digit);
        layout.shifted[code] = 0;
        layout.capsLock[code] = false;
        layout.numLock[code] = true;
    }
}

bool fetchKeyboardLayout(KeyboardLayout& layout) {
    // Cleared first, so a false return leaves an empty table.
    layout = KeyboardLayout{};
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    // Indexed by key code, not by scancode; key codes that no scancode reaches stay 0.
    char32_t unshifted[KEY_CODE_COUNT] = {};
    for (int scancode = 0; scancode < KEY_CODE_COUNT; ++scancode) {
        const uint8_t code = keyCodeForScancode(scancode);
        if (code == 0) continue;
        const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
        // SDL keycodes with the scancode mask set name no character and are dropped; the remaining
        // positive keycodes are code points.
        if (key > 0 && (key & SDLK_SCANCODE_MASK) == 0)
            unshifted[code] = static_cast<char32_t>(key);
    }
    // SDL gives the keypad signs scancode-masked keycodes, which the loop drops, so they are set
    // here.
    unshifted[KEY_PAD_MULTIPLY] = U'*';
    unshifted[KEY_PAD_MINUS] = U'-';
    unshifted[KEY_PAD_PLUS] = U'+';
    // Space is filled only when the keymap gave it no character.
    if (unshifted[KEY_SPACE] == 0) unshifted[KEY_SPACE] = U' ';
    buildKeyboardLayout(unshifted, layout);
    return true;
}

bool capsLockOn() {
    // SDL's modifier state is read only once video is up; before that the result is false.
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && (SDL_GetModState() & KMOD_CAPS) != 0;
}

} // namespace tdl
