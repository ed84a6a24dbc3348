// Keyboard reads of the input object: the fallback key map, the once-per-frame poll and
// the key-state read that games call, which polls again every 129th read on its own.
#pragma once
#include "input/input_globals.h"
#include "input/input_state.h"

#include <cstdint>

namespace tdl {

// ---- Key codes ---------------------------------------------------------------------------
// The codes isKeyDown and scanCodeToChar (input/char_queue.h) take: a key's set-1 scan code
// on a PC keyboard, + 128 for an extended key. A code names a key's place on the board, not
// what it types: KEY_Z is the key that types 'z' on a US layout and 'y' on a German one.
// The keyboard service's table (platform/keyboard.cpp) holds every code; these name the keys
// of a US 104-key board.
constexpr uint32_t KEY_ESCAPE = 1;
constexpr uint32_t KEY_1 = 2;
constexpr uint32_t KEY_2 = 3;
constexpr uint32_t KEY_3 = 4;
constexpr uint32_t KEY_4 = 5;
constexpr uint32_t KEY_5 = 6;
constexpr uint32_t KEY_6 = 7;
constexpr uint32_t KEY_7 = 8;
constexpr uint32_t KEY_8 = 9;
constexpr uint32_t KEY_9 = 10;
constexpr uint32_t KEY_0 = 11;
constexpr uint32_t KEY_MINUS = 12;
constexpr uint32_t KEY_EQUALS = 13;
constexpr uint32_t KEY_BACKSPACE = 14;
constexpr uint32_t KEY_TAB = 15;
constexpr uint32_t KEY_Q = 16;
constexpr uint32_t KEY_W = 17;
constexpr uint32_t KEY_E = 18;
constexpr uint32_t KEY_R = 19;
constexpr uint32_t KEY_T = 20;
constexpr uint32_t KEY_Y = 21;
constexpr uint32_t KEY_U = 22;
constexpr uint32_t KEY_I = 23;
constexpr uint32_t KEY_O = 24;
constexpr uint32_t KEY_P = 25;
constexpr uint32_t KEY_LEFT_BRACKET = 26;
constexpr uint32_t KEY_RIGHT_BRACKET = 27;
constexpr uint32_t KEY_ENTER = 28;
constexpr uint32_t KEY_LEFT_CTRL = 29;
constexpr uint32_t KEY_A = 30;
constexpr uint32_t KEY_S = 31;
constexpr uint32_t KEY_D = 32;
constexpr uint32_t KEY_F = 33;
constexpr uint32_t KEY_G = 34;
constexpr uint32_t KEY_H = 35;
constexpr uint32_t KEY_J = 36;
constexpr uint32_t KEY_K = 37;
constexpr uint32_t KEY_L = 38;
constexpr uint32_t KEY_SEMICOLON = 39;
constexpr uint32_t KEY_APOSTROPHE = 40;
constexpr uint32_t KEY_GRAVE = 41; // left of 1
constexpr uint32_t KEY_LEFT_SHIFT = 42;
constexpr uint32_t KEY_BACKSLASH = 43; // also the key left of Enter on an ISO board
constexpr uint32_t KEY_Z = 44;
constexpr uint32_t KEY_X = 45;
constexpr uint32_t KEY_C = 46;
constexpr uint32_t KEY_V = 47;
constexpr uint32_t KEY_B = 48;
constexpr uint32_t KEY_N = 49;
constexpr uint32_t KEY_M = 50;
constexpr uint32_t KEY_COMMA = 51;
constexpr uint32_t KEY_PERIOD = 52;
constexpr uint32_t KEY_SLASH = 53;
constexpr uint32_t KEY_RIGHT_SHIFT = 54;
constexpr uint32_t KEY_PAD_MULTIPLY = 55;
constexpr uint32_t KEY_LEFT_ALT = 56;
constexpr uint32_t KEY_SPACE = 57;
constexpr uint32_t KEY_CAPS_LOCK = 58;
constexpr uint32_t KEY_F1 = 59;
constexpr uint32_t KEY_F2 = 60;
constexpr uint32_t KEY_F3 = 61;
constexpr uint32_t KEY_F4 = 62;
constexpr uint32_t KEY_F5 = 63;
constexpr uint32_t KEY_F6 = 64;
constexpr uint32_t KEY_F7 = 65;
constexpr uint32_t KEY_F8 = 66;
constexpr uint32_t KEY_F9 = 67;
constexpr uint32_t KEY_F10 = 68;
constexpr uint32_t KEY_NUM_LOCK = 69;
constexpr uint32_t KEY_SCROLL_LOCK = 70;
constexpr uint32_t KEY_PAD_7 = 71;
constexpr uint32_t KEY_PAD_8 = 72;
constexpr uint32_t KEY_PAD_9 = 73;
constexpr uint32_t KEY_PAD_MINUS = 74;
constexpr uint32_t KEY_PAD_4 = 75;
constexpr uint32_t KEY_PAD_5 = 76;
constexpr uint32_t KEY_PAD_6 = 77;
constexpr uint32_t KEY_PAD_PLUS = 78;
constexpr uint32_t KEY_PAD_1 = 79;
constexpr uint32_t KEY_PAD_2 = 80;
constexpr uint32_t KEY_PAD_3 = 81;
constexpr uint32_t KEY_PAD_0 = 82;
constexpr uint32_t KEY_PAD_PERIOD = 83;
constexpr uint32_t KEY_F11 = 87;
constexpr uint32_t KEY_F12 = 88;
constexpr uint32_t KEY_PAD_ENTER = 156;
constexpr uint32_t KEY_RIGHT_CTRL = 157;
constexpr uint32_t KEY_PAD_DIVIDE = 181;
constexpr uint32_t KEY_PRINT_SCREEN = 183;
constexpr uint32_t KEY_RIGHT_ALT = 184; // AltGr
constexpr uint32_t KEY_PAUSE = 197;
constexpr uint32_t KEY_HOME = 199;
constexpr uint32_t KEY_UP = 200;
constexpr uint32_t KEY_PAGE_UP = 201;
constexpr uint32_t KEY_LEFT = 203;
constexpr uint32_t KEY_RIGHT = 205;
constexpr uint32_t KEY_END = 207;
constexpr uint32_t KEY_DOWN = 208;
constexpr uint32_t KEY_PAGE_DOWN = 209;
constexpr uint32_t KEY_INSERT = 210;
constexpr uint32_t KEY_DELETE = 211;
constexpr uint32_t KEY_LEFT_SUPER = 219; // the logo keys
constexpr uint32_t KEY_RIGHT_SUPER = 220;
constexpr uint32_t KEY_MENU = 221;

// Reads between two polls that isKeyDown allows before it polls on its own.
constexpr int32_t KEY_READS_PER_POLL = 128;

// identity: keyMap[i] = i; otherwise the German-layout scan code -> virtual-key table,
// 255 (no key) for every code it does not list.
void buildKeyMap(InputState& state, bool identity);

// Refreshes keyState from the keyboard while the input window has keyboard focus; keeps
// the state of the last poll otherwise.
void pollKeyboard(InputState& state);

// 1 while the key with this code (low 8 bits; KEY_...) is down, else 0; counts toward the
// poll.
int32_t isKeyDown(uint32_t code);

// The same read without counting toward the poll counter (the frame step's Escape test).
int32_t readKeyState(const InputState& state, uint32_t code);

} // namespace tdl
