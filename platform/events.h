// Event service: the one SDL event queue seen as engine messages {kind, w, l} per window
// (the window procedure's input), plus device events kept for input and sound. Main thread.
//
// Message kinds carry the Windows message numbers so the window procedure and a game's
// message hook see familiar values. Field meanings:
// - MSG_ACTIVATE: w 1 active, 0 inactive (keyboard focus gained or lost).
// - MSG_CLOSE: the window's close button, or SIGINT/SIGTERM (for every engine window).
// - MSG_SIZE, MSG_MOVE: l = width | height << 16, x | y << 16 (client area, desktop).
// - MSG_KEYDOWN, MSG_KEYUP, MSG_SYSKEYDOWN, MSG_SYSKEYUP: w virtual-key code; l repeat
//   count 1, bits 16-23 set-1 scan code, bit 24 extended, bit 29 Alt held, bit 30 key was
//   down (repeat), bit 31 key released. With Alt held (or for Alt and F10) the SYS kinds.
// - MSG_CHAR: w one Windows-1252 byte. Typed text gives one per byte; Backspace 8, Tab 9,
//   Return and keypad Enter 13, Escape 27 and Ctrl+letter 1..26 come right after their
//   MSG_KEYDOWN (repeats included). Control bytes in typed text are dropped, so no
//   character arrives twice.
// - Mouse kinds: w button flags (1 left, 2 right, 0x10 middle; MSG_MOUSEWHEEL adds the
//   delta in 120ths << 16); l = x | y << 16, client coordinates, 16 bits each, signed.
// - Pointer kinds (touch): w pointer id; l = x | y << 16 in client pixels.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace tdl {

enum MessageKind : uint32_t {
    MSG_MOVE = 0x0003,
    MSG_SIZE = 0x0005,
    MSG_ACTIVATE = 0x0006,
    MSG_PAINT = 0x000F,
    MSG_CLOSE = 0x0010,
    MSG_KEYDOWN = 0x0100,
    MSG_KEYUP = 0x0101,
    MSG_CHAR = 0x0102,
    MSG_SYSKEYDOWN = 0x0104,
    MSG_SYSKEYUP = 0x0105,
    MSG_MOUSEMOVE = 0x0200,
    MSG_LBUTTONDOWN = 0x0201,
    MSG_LBUTTONUP = 0x0202,
    MSG_RBUTTONDOWN = 0x0204,
    MSG_RBUTTONUP = 0x0205,
    MSG_MBUTTONDOWN = 0x0207,
    MSG_MBUTTONUP = 0x0208,
    MSG_MOUSEWHEEL = 0x020A,
    MSG_POINTERUPDATE = 0x0245,
    MSG_POINTERDOWN = 0x0246,
    MSG_POINTERUP = 0x0247,
};

struct EngineMessage {
    uint32_t kind = 0;
    uint64_t w = 0;
    int64_t l = 0;
};

// The oldest message waiting for the window, left in the queue. New system events are read
// first. False when none waits (or for a null window).
bool peekMessage(WindowHandle window, EngineMessage& out);
// Takes the oldest message waiting for the window. False when none waits.
bool takeMessage(WindowHandle window, EngineMessage& out);
// Drops every waiting message of the window (before it is destroyed).
void discardMessages(WindowHandle window);

enum DeviceEventKind : uint32_t {
    DEVICE_JOYSTICK_ADDED = 1,     // which = device index
    DEVICE_JOYSTICK_REMOVED = 2,   // which = instance id
    DEVICE_AUDIO_ADDED = 3,        // which = device index, a = 1 for capture devices
    DEVICE_AUDIO_REMOVED = 4,      // which = device id, a = 1 for capture devices
    DEVICE_MOUSE_WHEEL = 5,        // a = horizontal, b = vertical steps
};

struct DeviceEvent {
    uint32_t kind = 0;
    int32_t which = 0;
    int32_t a = 0;
    int32_t b = 0;
};

// Takes the oldest device event (the queue keeps the newest 256). Reads new system events
// first. False when none waits.
bool takeDeviceEvent(DeviceEvent& out);

// Makes SIGINT and SIGTERM close the engine windows (a MSG_CLOSE on the next read), since
// the SDL signal handlers are off. Done once by the window service's start.
void installQuitSignalHandlers();

} // namespace tdl
