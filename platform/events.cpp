// Event service over the SDL queue (see events.h).
#include "platform/events.h"

#include <SDL.h>

#include <signal.h>
#include <deque>
#include <vector>

#include "platform/keyboard.h"
#include "platform/windows_1252.h"

namespace tdl {

SDL_Window* sdlWindowOf(WindowHandle window); // platform/window.cpp
WindowHandle takeNewlyLostWindow();           // platform/window.cpp

namespace {

// Messages queued under this id go to whichever window asks first (see findFor), and
// discardMessages leaves them in place.
constexpr uint32_t ANY_ENGINE_WINDOW = 0; // window id of messages for every engine window
// Once this many device events wait, each new one pushes out the oldest.
constexpr size_t DEVICE_QUEUE_LIMIT = 256;
constexpr size_t POINTER_INFO_LIMIT = 64; // pointers whose last position is remembered
constexpr size_t FINGER_LIMIT = 256;      // touch contacts followed at once
// Finger pointer ids run from here to LAST_POINTER_ID and then wrap; ids below it are never given
// to a finger.
constexpr uint32_t FIRST_FINGER_POINTER_ID = 2;
constexpr uint32_t LAST_POINTER_ID = 0xFFFF;

struct PendingMessage {
    uint32_t windowId;
    EngineMessage message;
};

// Engine messages in arrival order, each tagged with the SDL window id it belongs to.
std::deque<PendingMessage> pendingMessages;
std::deque<DeviceEvent> deviceEvents;
// Set only by the signal handler and cleared by readSystemEvents, which turns it into a close
// message; volatile sig_atomic_t makes that write permitted inside a handler.
volatile sig_atomic_t quitSignalled = 0;

// Set by postQuitMessage, read by quitMessagePosted and cleared by takeQuitMessage, apart from the
// message queue.
bool quitPosted = false;
int32_t quitExitCode = 0;

// Pointer mode: the mouse also sends pointer messages.
bool mouseAsPointer = false;
// SDL button mask as the translated button events left it, so the first press and the last
// release are known without asking SDL (whose state may be ahead of the event).
uint32_t mouseButtonsHeld = 0;

// A touch contact and the pointer id it was given at its first event.
struct FingerPointer {
    SDL_TouchID touch;
    SDL_FingerID finger;
    uint32_t pointerId;
};
// At most FINGER_LIMIT contacts; the oldest entry is dropped to make room for a new one.
std::vector<FingerPointer> fingerPointers;
uint32_t nextFingerPointerId = FIRST_FINGER_POINTER_ID;

// Last known state of each recent pointer, oldest first.
std::deque<PointerTouchInfo> pointerInfos;

void onQuitSignal(int) {
    quitSignalled = 1;
}

// Keeps the low 16 bits of each coordinate, x in bits 0-15 and y in bits 16-31; e.g. x = -5, y =
// 10 gives 0x000AFFFB, and reading the halves back as int16_t gives -5 and 10 again.
int64_t packPoint(int x, int y) {
    return static_cast<int64_t>((static_cast<uint32_t>(x) & 0xFFFF) |
                                ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

void post(uint32_t windowId, uint32_t kind, uint64_t w, int64_t l) {
    pendingMessages.push_back({windowId, EngineMessage{kind, w, l}});
}

void postDevice(uint32_t kind, int32_t which, int32_t a = 0, int32_t b = 0) {
    if (deviceEvents.size() >= DEVICE_QUEUE_LIMIT) deviceEvents.pop_front();
    deviceEvents.push_back({kind, which, a, b});
}

// Windows virtual-key code of an SDL key; 0 for keys without one.
uint32_t virtualKeyOf(SDL_Keycode key) {
    // Letters, digits, F1-F12 and keypad 1-9 map by offset because SDL numbers each run
    // consecutively; e.g. SDLK_c gives 'A' + 2 = 'C'.
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + (key - SDLK_KP_1);
    switch (key) {
    case SDLK_BACKSPACE:
        return 0x08;
    case SDLK_TAB:
        return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 0x0D;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 0x11;
    case SDLK_LALT:
    case SDLK_RALT:
        return 0x12;
    case SDLK_PAUSE:
        return 0x13;
    case SDLK_CAPSLOCK:
        return 0x14;
    case SDLK_ESCAPE:
        return 0x1B;
    case SDLK_SPACE:
        return 0x20;
    case SDLK_PAGEUP:
        return 0x21;
    case SDLK_PAGEDOWN:
        return 0x22;
    case SDLK_END:
        return 0x23;
    case SDLK_HOME:
        return 0x24;
    case SDLK_LEFT:
        return 0x25;
    case SDLK_UP:
        return 0x26;
    case SDLK_RIGHT:
        return 0x27;
    case SDLK_DOWN:
        return 0x28;
    case SDLK_PRINTSCREEN:
        return 0x2C;
    case SDLK_INSERT:
        return 0x2D;
    case SDLK_DELETE:
        return 0x2E;
    case SDLK_LGUI:
        return 0x5B;
    case SDLK_RGUI:
        return 0x5C;
    case SDLK_APPLICATION:
        return 0x5D;
    case SDLK_KP_0:
        return 0x60;
    case SDLK_KP_MULTIPLY:
        return 0x6A;
    case SDLK_KP_PLUS:
        return 0x6B;
    case SDLK_KP_MINUS:
        return 0x6D;
    case SDLK_KP_PERIOD:
        return 0x6E;
    case SDLK_KP_DIVIDE:
        return 0x6F;
    case SDLK_NUMLOCKCLEAR:
        return 0x90;
    case SDLK_SCROLLLOCK:
        return 0x91;
    case SDLK_SEMICOLON:
        return 0xBA;
    case SDLK_EQUALS:
        return 0xBB;
    case SDLK_COMMA:
        return 0xBC;
    case SDLK_MINUS:
        return 0xBD;
    case SDLK_PERIOD:
        return 0xBE;
    case SDLK_SLASH:
        return 0xBF;
    case SDLK_BACKQUOTE:
        return 0xC0;
    case SDLK_LEFTBRACKET:
        return 0xDB;
    case SDLK_BACKSLASH:
        return 0xDC;
    case SDLK_RIGHTBRACKET:
        return 0xDD;
    case SDLK_QUOTE:
        return 0xDE;
    default:
        return 0;
    }
}

// The character Windows makes from a key-down that SDL's text input leaves out; -1 for none.
int controlCharacterOf(const SDL_Keysym& key) {
    // Ctrl with a letter gives 1 to 26, e.g. Ctrl+C gives 1 + 2 = 3; the four keys of the switch
    // give their character whatever modifiers are held.
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    switch (key.sym) {
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_ESCAPE:
        return 27;
    default:
        break;
    }
    if (ctrl && key.sym >= SDLK_a && key.sym <= SDLK_z) return 1 + (key.sym - SDLK_a);
    return -1;
}

void translateKey(const SDL_KeyboardEvent& e) {
    const bool down = e.type == SDL_KEYDOWN;
    const bool alt = (e.keysym.mod & KMOD_ALT) != 0;
    const SDL_Keycode sym = e.keysym.sym;
    // Alt held, an Alt key itself, or F10 makes a system key message, and system key-downs post no
    // character message.
    const bool system = alt || sym == SDLK_LALT || sym == SDLK_RALT || sym == SDLK_F10;
    const uint32_t kind =
        system ? (down ? MSG_SYSKEYDOWN : MSG_SYSKEYUP) : (down ? MSG_KEYDOWN : MSG_KEYUP);
    // l carries a repeat count of 1 in bits 0-15, the low 7 bits of the key code in bits 16-22,
    // bit 24 for codes of 128 and above, bit 29 while Alt is held, bit 30 for repeats and
    // releases, and bit 31 for releases.
    int64_t l = 1;
    const uint8_t keyCode = keyCodeForScancode(e.keysym.scancode); // set-1, extended + 128
    l |= static_cast<int64_t>(keyCode & 0x7F) << 16;
    if (keyCode >= 128) l |= int64_t{1} << 24;
    if (alt) l |= int64_t{1} << 29;
    if (!down || e.repeat) l |= int64_t{1} << 30;
    if (!down) l |= int64_t{1} << 31;
    post(e.windowID, kind, virtualKeyOf(sym), l);
    if (down && !system) {
        const int c = controlCharacterOf(e.keysym);
        if (c >= 0) post(e.windowID, MSG_CHAR, static_cast<uint64_t>(c), l);
    }
}

void translateText(const SDL_TextInputEvent& e) {
    // Bytes below 32 and 127 are dropped, so the only control characters posted are those
    // translateKey makes.
    for (unsigned char byte : utf8ToWindows1252(e.text, '?'))
        if (byte >= 32 && byte != 127) post(e.windowID, MSG_CHAR, byte, 1);
}

// Only left, right and middle are reported; other SDL buttons add no flag.
uint64_t mouseButtonFlags(uint32_t sdlButtons) {
    uint64_t flags = 0;
    if (sdlButtons & SDL_BUTTON_LMASK) flags |= 0x01;
    if (sdlButtons & SDL_BUTTON_RMASK) flags |= 0x02;
    if (sdlButtons & SDL_BUTTON_MMASK) flags |= 0x10;
    return flags;
}

bool fingerPointerIdHeld(uint32_t id) {
    for (const FingerPointer& f : fingerPointers)
        if (f.pointerId == id) return true;
    return false;
}

// The pointer id of a touch contact; a contact seen for the first time gets the next id not
// held by another contact (ids wrap from 65535 back to 2).
uint32_t pointerIdForFinger(const SDL_TouchFingerEvent& e) {
    for (const FingerPointer& f : fingerPointers)
        if (f.touch == e.touchId && f.finger == e.fingerId) return f.pointerId;
    // A full table forgets its oldest contact first; the search loop then always ends, since at
    // most 255 contacts hold ids among the 65534 handed out.
    if (fingerPointers.size() >= FINGER_LIMIT) fingerPointers.erase(fingerPointers.begin());
    uint32_t id = 0;
    do {
        id = nextFingerPointerId;
        nextFingerPointerId = id >= LAST_POINTER_ID ? FIRST_FINGER_POINTER_ID : id + 1;
    } while (fingerPointerIdHeld(id));
    fingerPointers.push_back({e.touchId, e.fingerId, id});
    return id;
}

// Only the first match is removed; pointerIdForFinger never adds the same contact twice.
void forgetFinger(const SDL_TouchFingerEvent& e) {
    for (auto it = fingerPointers.begin(); it != fingerPointers.end(); ++it)
        if (it->touch == e.touchId && it->finger == e.fingerId) {
            fingerPointers.erase(it);
            return;
        }
}

void translateFinger(const SDL_TouchFingerEvent& e) {
    const uint32_t kind = e.type == SDL_FINGERDOWN ? MSG_POINTERDOWN
                          : e.type == SDL_FINGERUP ? MSG_POINTERUP
                                                   : MSG_POINTERUPDATE;
    WindowHandle window = windowFromId(e.windowID);
    int width = 0, height = 0;
    getWindowSize(window, width, height);
    // SDL gives finger positions as fractions of the window; e.g. 0.25 across an 800-pixel-wide
    // window gives x = 200.
    const int x = static_cast<int>(e.x * static_cast<float>(width));
    const int y = static_cast<int>(e.y * static_cast<float>(height));
    // The id is looked up before forgetFinger runs, so the up message carries the contact's id and
    // the id becomes free for reuse only afterwards.
    post(e.windowID, kind, pointerIdForFinger(e), packPoint(x, y));
    if (e.type == SDL_FINGERUP) forgetFinger(e);
}

// In pointer mode, the pointer message that comes before a mouse message.
void postMousePointer(uint32_t windowId, uint32_t kind, int x, int y) {
    if (mouseAsPointer) post(windowId, kind, MOUSE_POINTER_ID, packPoint(x, y));
}

// The pointer message of a button change: down for the first button pressed, up for the
// last one released, an update for the others.
uint32_t mousePointerKindForButton(const SDL_MouseButtonEvent& e) {
    // E.g. left down with nothing held gives down; right down while left is held, and left up
    // while right is held, give updates; then right up gives up.
    const uint32_t before = mouseButtonsHeld;
    const uint32_t mask = SDL_BUTTON(e.button);
    if (e.type == SDL_MOUSEBUTTONDOWN)
        mouseButtonsHeld |= mask;
    else
        mouseButtonsHeld &= ~mask;
    if (before == 0 && mouseButtonsHeld != 0) return MSG_POINTERDOWN;
    if (before != 0 && mouseButtonsHeld == 0) return MSG_POINTERUP;
    return MSG_POINTERUPDATE;
}

bool isPointerKind(uint32_t kind) {
    return kind == MSG_POINTERDOWN || kind == MSG_POINTERUP || kind == MSG_POINTERUPDATE;
}

// Keeps what a taken pointer message says of its pointer, in desktop pixels.
void rememberPointer(WindowHandle window, const EngineMessage& m) {
    PointerTouchInfo info;
    info.pointerId = static_cast<uint32_t>(m.w & 0xFFFF);
    info.screenX = static_cast<int16_t>(m.l & 0xFFFF);
    info.screenY = static_cast<int16_t>((m.l >> 16) & 0xFFFF);
    clientToScreen(window, info.screenX, info.screenY);
    // An existing entry passes on its down state and is removed so the pointer moves to the back
    // as the most recent; an update keeps down as it was, while a down or up message sets it.
    for (auto it = pointerInfos.begin(); it != pointerInfos.end(); ++it)
        if (it->pointerId == info.pointerId) {
            info.down = it->down;
            pointerInfos.erase(it);
            break;
        }
    if (m.kind == MSG_POINTERDOWN) info.down = 1;
    if (m.kind == MSG_POINTERUP) info.down = 0;
    // The oldest pointer is dropped once 64 are kept.
    if (pointerInfos.size() >= POINTER_INFO_LIMIT) pointerInfos.pop_front();
    pointerInfos.push_back(info);
}

void translate(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        // SDL's quit request goes to every engine window through the shared id.
        post(ANY_ENGINE_WINDOW, MSG_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            post(e.window.windowID, MSG_ACTIVATE, 1, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            post(e.window.windowID, MSG_ACTIVATE, 0, 0);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            post(e.window.windowID, MSG_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            post(e.window.windowID, MSG_SIZE, 0, packPoint(e.window.data1, e.window.data2));
            break;
        case SDL_WINDOWEVENT_MOVED:
            post(e.window.windowID, MSG_MOVE, 0, packPoint(e.window.data1, e.window.data2));
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            post(e.window.windowID, MSG_PAINT, 0, 0);
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        translateKey(e.key);
        break;
    case SDL_TEXTINPUT:
        translateText(e.text);
        break;
    case SDL_MOUSEMOTION:
        // Mouse events SDL makes from touch post no mouse pointer message, since the finger events
        // post their own; the plain mouse message is still posted.
        if (e.motion.which != SDL_TOUCH_MOUSEID)
            postMousePointer(e.motion.windowID, MSG_POINTERUPDATE, e.motion.x, e.motion.y);
        post(e.motion.windowID, MSG_MOUSEMOVE, mouseButtonFlags(e.motion.state),
             packPoint(e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (e.button.which != SDL_TOUCH_MOUSEID)
            postMousePointer(e.button.windowID, mousePointerKindForButton(e.button), e.button.x,
                             e.button.y);
        // Buttons other than left, right and middle give only the pointer message.
        uint32_t kind = 0;
        if (e.button.button == SDL_BUTTON_LEFT)
            kind = down ? MSG_LBUTTONDOWN : MSG_LBUTTONUP;
        else if (e.button.button == SDL_BUTTON_RIGHT)
            kind = down ? MSG_RBUTTONDOWN : MSG_RBUTTONUP;
        else if (e.button.button == SDL_BUTTON_MIDDLE)
            kind = down ? MSG_MBUTTONDOWN : MSG_MBUTTONUP;
        if (kind) {
            int x = 0, y = 0;
            // The button flags come from SDL's current button state, the position from the event.
            const uint32_t buttons = SDL_GetMouseState(&x, &y);
            post(e.button.windowID, kind, mouseButtonFlags(buttons),
                 packPoint(e.button.x, e.button.y));
        }
        break;
    }
    case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        const uint32_t buttons = SDL_GetMouseState(&x, &y);
        // A flipped wheel has its sign reversed; the delta is then scaled by 120 and cut to 16
        // bits in the high word of w, e.g. delta -1 gives -120, stored as 0xFF88.
        const int delta = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        post(e.wheel.windowID, MSG_MOUSEWHEEL,
             mouseButtonFlags(buttons) |
                 (static_cast<uint64_t>(static_cast<uint16_t>(delta * 120)) << 16),
             packPoint(x, y));
        // The device queue gets the horizontal amount and the corrected vertical delta, both
        // unscaled.
        postDevice(DEVICE_MOUSE_WHEEL, 0, e.wheel.x, delta);
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        translateFinger(e.tfinger);
        break;
    case SDL_JOYDEVICEADDED:
        postDevice(DEVICE_JOYSTICK_ADDED, e.jdevice.which);
        break;
    case SDL_JOYDEVICEREMOVED:
        postDevice(DEVICE_JOYSTICK_REMOVED, e.jdevice.which);
        break;
    case SDL_AUDIODEVICEADDED:
        postDevice(DEVICE_AUDIO_ADDED, static_cast<int32_t>(e.adevice.which), e.adevice.iscapture);
        break;
    case SDL_AUDIODEVICEREMOVED:
        postDevice(DEVICE_AUDIO_REMOVED, static_cast<int32_t>(e.adevice.which),
                   e.adevice.iscapture);
        break;
    default:
        break;
    }
}

// Moves every waiting system event into the engine's queues.
void readSystemEvents() {
    // The signal flag is handled before the video check, so its close message is posted even when
    // SDL video is not started.
    if (quitSignalled) {
        quitSignalled = 0;
        post(ANY_ENGINE_WINDOW, MSG_CLOSE, 0, 0);
    }
    // Without SDL video there is no SDL queue to read.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_PumpEvents();
    SDL_Event batch[64];
    int n;
    // Events are taken out in batches of 64 until SDL has none left, each translated in order.
    while ((n = SDL_PeepEvents(batch, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
        for (int i = 0; i < n; ++i)
            translate(batch[i]);
    // A window destroyed by someone else is closed, as its close button would close it.
    while (WindowHandle lost = takeNewlyLostWindow())
        post(windowIdOf(lost), MSG_CLOSE, 0, 0);
}

// The first queued message for this window or for every window, in arrival order.
std::deque<PendingMessage>::iterator findFor(WindowHandle window) {
    const uint32_t id = windowIdOf(window);
    for (auto it = pendingMessages.begin(); it != pendingMessages.end(); ++it)
        if (it->windowId == id || it->windowId == ANY_ENGINE_WINDOW) return it;
    return pendingMessages.end();
}

} // namespace

// Leaves the message queued and does not update the pointer state; only takeMessage does.
bool peekMessage(WindowHandle window, EngineMessage& out) {
    // A null window takes nothing and does not read system events.
    if (!window) return false;
    readSystemEvents();
    auto it = findFor(window);
    if (it == pendingMessages.end()) return false;
    out = it->message;
    return true;
}

bool takeMessage(WindowHandle window, EngineMessage& out) {
    if (!window) return false;
    readSystemEvents();
    auto it = findFor(window);
    if (it == pendingMessages.end()) return false;
    out = it->message;
    pendingMessages.erase(it);
    // Only taken pointer messages change what getPointerTouchInfo reports.
    if (isPointerKind(out.kind)) rememberPointer(window, out);
    return true;
}

void pumpSystemEvents() {
    readSystemEvents();
}

// Messages for every window are kept, since other windows may still take them.
void discardMessages(WindowHandle window) {
    const uint32_t id = windowIdOf(window);
    for (auto it = pendingMessages.begin(); it != pendingMessages.end();)
        it = it->windowId == id ? pendingMessages.erase(it) : it + 1;
}

bool takeDeviceEvent(DeviceEvent& out) {
    readSystemEvents();
    if (deviceEvents.empty()) return false;
    out = deviceEvents.front();
    deviceEvents.pop_front();
    return true;
}

int64_t defaultWindowMessage(WindowHandle window, const EngineMessage& message) {
    // Masking out the low four bits compares only the command; a close command puts a close
    // message at the front so the next take returns it.
    if (message.kind == MSG_SYSCOMMAND && (message.w & 0xFFF0) == SC_CLOSE && window)
        pendingMessages.push_front({windowIdOf(window), EngineMessage{MSG_CLOSE, 0, 0}});
    return 0;
}

void postQuitMessage(int32_t exitCode) {
    quitPosted = true;
    quitExitCode = exitCode;
}

bool quitMessagePosted(int32_t* exitCode) {
    // The code is written only when a quit was posted and a place for it is given.
    if (quitPosted && exitCode) *exitCode = quitExitCode;
    return quitPosted;
}

// Reports as quitMessagePosted does, then clears the request so a later check sees none.
bool takeQuitMessage(int32_t* exitCode) {
    const bool posted = quitMessagePosted(exitCode);
    quitPosted = false;
    quitExitCode = 0;
    return posted;
}

int32_t getPointerTouchInfo(uint32_t pointerId, PointerTouchInfo* info) {
    // An unknown id clears info and gives 0; a known one copies the last state kept by
    // rememberPointer and gives 1.
    if (info == nullptr) return 0;
    for (const PointerTouchInfo& known : pointerInfos)
        if (known.pointerId == pointerId) {
            *info = known;
            return 1;
        }
    *info = PointerTouchInfo{};
    return 0;
}

int32_t enableMouseInPointer(int32_t enable) {
    // Any nonzero value turns pointer mode on; the result is always 1.
    mouseAsPointer = enable != 0;
    return 1;
}

bool mouseIsPointer() {
    return mouseAsPointer;
}

void installQuitSignalHandlers() {
    // Handlers are installed only on the first call.
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    // The handler only sets the flag; readSystemEvents posts the close message on its next run.
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace tdl
