// Game controller service over SDL joysticks, and the fallback reads of the Linux joystick
// device files (used when SDL video, and with it the SDL service, is not running).
#include "platform/joystick.h"

#include "platform/windows_1252.h"

#include "platform/joystick_record.h"

#include <SDL.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tdl {

bool initJoystickService() {
    static int started = -1;
    if (started < 0) {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        started = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0 ? 1 : 0;
        // Force feedback is optional: a controller without it still reads.
        if (started == 1) SDL_InitSubSystem(SDL_INIT_HAPTIC);
    }
    return started == 1;
}

int joystickDeviceCount() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return 0;
    const int n = SDL_NumJoysticks();
    return n > 0 ? n : 0;
}

JoystickHandle openJoystick(int deviceIndex) {
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0 || deviceIndex < 0) return nullptr;
    SDL_Joystick* j = SDL_JoystickOpen(deviceIndex);
    if (j == nullptr) return nullptr;
    return new PlatformJoystick{j};
}

void closeJoystick(JoystickHandle joystick) {
    if (joystick == nullptr) return;
    if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) SDL_JoystickClose(joystick->joystick);
    delete joystick;
}

bool joystickAttached(JoystickHandle joystick) {
    return joystick != nullptr && SDL_WasInit(SDL_INIT_JOYSTICK) != 0 &&
           SDL_JoystickGetAttached(joystick->joystick) == SDL_TRUE;
}

std::string joystickName(JoystickHandle joystick) {
    if (joystick == nullptr) return {};
    const char* name = SDL_JoystickName(joystick->joystick);
    return name != nullptr ? utf8ToWindows1252(name) : std::string();
}

uint32_t hatAngleFromMask(uint8_t mask) {
    switch (mask) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return JOYSTICK_HAT_CENTRED;
    }
}

bool readJoystick(JoystickHandle joystick, JoystickReading& reading) {
    reading = JoystickReading{};
    if (!joystickAttached(joystick)) return false;
    // Brings SDL's copy of the device state up to date even when nobody pumps events.
    SDL_JoystickUpdate();
    if (SDL_JoystickGetAttached(joystick->joystick) != SDL_TRUE) return false;
    SDL_Joystick* j = joystick->joystick;
    const int axes = SDL_JoystickNumAxes(j);
    for (int i = 0; i < JOYSTICK_READ_AXES && i < axes; ++i)
        reading.axes[i] = SDL_JoystickGetAxis(j, i);
    const int hats = SDL_JoystickNumHats(j);
    for (int i = 0; i < JOYSTICK_READ_HATS && i < hats; ++i)
        reading.hats[i] = hatAngleFromMask(SDL_JoystickGetHat(j, i));
    const int buttons = SDL_JoystickNumButtons(j);
    for (int i = 0; i < JOYSTICK_READ_BUTTONS && i < buttons; ++i)
        reading.buttons[i] = SDL_JoystickGetButton(j, i) != 0 ? JOYSTICK_BUTTON_DOWN : 0;
    return true;
}

// ---- Fallback ---------------------------------------------------------------------------

namespace {

std::string fallbackPath(int index) {
    char path[32];
    std::snprintf(path, sizeof path, "/dev/input/js%d", index);
    return path;
}

int openFallback(int index) {
    if (index < 0) return -1;
    return ::open(fallbackPath(index).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

} // namespace

int fallbackJoystickCount(int limit) {
    int n = 0;
    while (n < limit && ::access(fallbackPath(n).c_str(), F_OK) == 0)
        ++n;
    return n;
}

std::string fallbackJoystickName(int index) {
    const int fd = openFallback(index);
    if (fd < 0) return {};
    char name[261] = {};
    const int got = ::ioctl(fd, JSIOCGNAME(sizeof name - 1), name);
    ::close(fd);
    if (got < 0) return {};
    name[sizeof name - 1] = '\0';
    return utf8ToWindows1252(name);
}

// A freshly opened device file first delivers one initial event per axis and button: their
// current values. Reading those (and any later ones already queued) gives the state.
bool readFallbackJoystick(int index, FallbackJoystickState& state) {
    state = FallbackJoystickState{};
    const int fd = openFallback(index);
    if (fd < 0) return false;
    js_event events[64];
    bool any = false;
    for (;;) {
        const ssize_t got = ::read(fd, events, sizeof events);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        any = true;
        const size_t n = static_cast<size_t>(got) / sizeof(js_event);
        for (size_t i = 0; i < n; ++i) {
            const js_event& e = events[i];
            const uint8_t type = e.type & static_cast<uint8_t>(~JS_EVENT_INIT);
            if (type == JS_EVENT_AXIS && e.number < 3) {
                state.axes[e.number] = e.value;
            } else if (type == JS_EVENT_BUTTON && e.number < 32) {
                if (e.value != 0)
                    state.buttons |= 1u << e.number;
                else
                    state.buttons &= ~(1u << e.number);
            }
        }
    }
    ::close(fd);
    return any;
}

} // namespace tdl
