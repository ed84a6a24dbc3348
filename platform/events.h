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
// - MSG_CHAR: w one Windows-1252 byte. Typed text gives one per character, "?" for a
//   character Windows-1252 lacks (as an ANSI window gets the code page's default character).
//   Backspace 8, Tab 9, Return and keypad Enter 13, Escape 27 and Ctrl+letter 1..26 come
//   right after their MSG_KEYDOWN (repeats included). Control bytes in typed text are
//   dropped, so no character arrives twice.
// - Mouse kinds: w button flags (1 left, 2 right, 0x10 middle; MSG_MOUSEWHEEL adds the
//   delta in 120ths << 16); l = x | y << 16, client coordinates, 16 bits each, signed.
// - Pointer kinds: w pointer id (1..65535, never 0): 1 is the mouse, each touch contact gets
//   its own id from 2 up, kept from its FINGERDOWN to its FINGERUP; l = x | y << 16 in client
//   pixels. Touch contacts always give them; the mouse only in pointer mode
//   (setMouseAsPointer), where each mouse motion or button change gives one pointer message
//   just before its mouse message: POINTERDOWN when the first button goes down, POINTERUP
//   when the last one comes up, POINTERUPDATE otherwise.
// - MSG_ERASEBKGND and MSG_SYSCOMMAND are never produced here: the desktop has no background
//   erase for GL windows, and the window manager moves, closes and blanks the screen without
//   asking the window. They exist so the window procedure keeps its whole message table.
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
    MSG_QUIT = 0x0012,
    MSG_ERASEBKGND = 0x0014,
    MSG_KEYDOWN = 0x0100,
    MSG_KEYUP = 0x0101,
    MSG_CHAR = 0x0102,
    MSG_SYSKEYDOWN = 0x0104,
    MSG_SYSKEYUP = 0x0105,
    MSG_SYSCOMMAND = 0x0112,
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

// System commands (w & 0xFFF0 of MSG_SYSCOMMAND).
constexpr uint64_t SC_CLOSE = 0xF060;
constexpr uint64_t SC_SCREENSAVE = 0xF140;
constexpr uint64_t SC_MONITORPOWER = 0xF170;

// The mouse's pointer id in pointer mode.
constexpr uint32_t MOUSE_POINTER_ID = 1;

// The oldest message waiting for the window, left in the queue. New system events are read
// first. False when none waits (or for a null window).
bool peekMessage(WindowHandle window, EngineMessage& out);
// Takes the oldest message waiting for the window. False when none waits.
bool takeMessage(WindowHandle window, EngineMessage& out);
// Drops every waiting message of the window (before it is destroyed).
void discardMessages(WindowHandle window);

// Reads the system's new events into the engine's queue, where the peeks and takes of their
// windows find them in order (none is lost or taken twice); afterwards the video layer's own
// state, the keyboard's above all, is as the events left it. The keyboard read calls it.
void pumpSystemEvents();

enum DeviceEventKind : uint32_t {
    DEVICE_JOYSTICK_ADDED = 1,   // which = device index
    DEVICE_JOYSTICK_REMOVED = 2, // which = instance id
    DEVICE_AUDIO_ADDED = 3,      // which = device index, a = 1 for capture devices
    DEVICE_AUDIO_REMOVED = 4,    // which = device id, a = 1 for capture devices
    DEVICE_MOUSE_WHEEL = 5,      // a = horizontal, b = vertical steps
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

// What the system does with a message the window procedure passes on. A close system
// command (SC_CLOSE) puts a MSG_CLOSE for the window at the front of the queue, as Windows
// sends WM_CLOSE; no other message has a default action here. Returns 0.
int64_t defaultWindowMessage(WindowHandle window, const EngineMessage& message);

// Asks the thread to quit with an exit code (PostQuitMessage). The request is kept, not
// queued for any window, so no window's take ever returns it; quitMessagePosted reports it.
void postQuitMessage(int32_t exitCode);
bool quitMessagePosted(int32_t* exitCode);
// Takes the request, as a take of the thread's own messages takes the quit message: true
// (with its code) when one was posted; it is gone afterwards.
bool takeQuitMessage(int32_t* exitCode);

// ---- Pointer messages ------------------------------------------------------------------

// What the system knows of a pointer as of the last message of that pointer taken with
// takeMessage (GetPointerTouchInfo): its position in desktop pixels and whether it is down
// (a pressed mouse button, a touch contact).
struct PointerTouchInfo {
    uint32_t pointerId = 0;
    int32_t screenX = 0;
    int32_t screenY = 0;
    int32_t down = 0;
};

// Fills info for a pointer id; 0 (and info zeroed) when no message of that pointer has been
// taken (the latest 64 pointers are remembered). Returns 1 otherwise.
int32_t getPointerTouchInfo(uint32_t pointerId, PointerTouchInfo* info);
// Pointer mode on (non-zero) or off: whether the mouse also sends pointer messages
// (EnableMouseInPointer). Off at start. Returns 1.
int32_t enableMouseInPointer(int32_t enable);
bool mouseIsPointer();

// The two functions are also what binding "GetPointerTouchInfo" and "EnableMouseInPointer"
// from "user32.dll" gives (platform/dynlib.h), whose built-in table starts with them.
using GetPointerTouchInfoFunction = int32_t (*)(uint32_t pointerId, PointerTouchInfo* info);
using EnableMouseInPointerFunction = int32_t (*)(int32_t enable);

// Makes SIGINT and SIGTERM close the engine windows (a MSG_CLOSE on the next read), since
// the SDL signal handlers are off. Done once by the window service's start.
void installQuitSignalHandlers();

} // namespace tdl
