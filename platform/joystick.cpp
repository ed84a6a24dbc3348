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
#include <string>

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

std::string& fallbackFolder() {
    static std::string folder = "/dev/input/";
    return folder;
}

std::string fallbackPath(int index) {
    return fallbackFolder() + "js" + std::to_string(index);
}

int openFallback(int index) {
    if (index < 0) return -1;
    return ::open(fallbackPath(index).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// The joystick API numbers at most this many axes (its axis map's size).
constexpr int FALLBACK_AXIS_CODES = ABS_CNT;
// A hat axis past a third of its range counts as pressed that way (the driver gives hats
// as -32767, 0 or 32767).
constexpr int32_t HAT_PRESSED = 32767 / 3;

// Where each of the device's axes goes: a reading axis (0..JOYSTICK_READ_AXES-1), the x or
// y of a hat, or nowhere.
struct AxisRoles {
    enum Kind : uint8_t { None, Axis, HatX, HatY };
    Kind kind[FALLBACK_AXIS_CODES] = {};
    uint8_t slot[FALLBACK_AXIS_CODES] = {};
};

AxisRoles axisRoles(int fd) {
    uint8_t codes[FALLBACK_AXIS_CODES] = {};
    uint8_t count = 0;
    if (::ioctl(fd, JSIOCGAXES, &count) < 0 || ::ioctl(fd, JSIOCGAXMAP, codes) < 0) {
        count = FALLBACK_AXIS_CODES;
        for (int i = 0; i < FALLBACK_AXIS_CODES; ++i)
            codes[i] = static_cast<uint8_t>(i);
    }
    AxisRoles roles;
    int axes = 0;
    for (int i = 0; i < count && i < FALLBACK_AXIS_CODES; ++i) {
        const int code = codes[i];
        if (code >= ABS_HAT0X && code <= ABS_HAT3Y) {
            roles.kind[i] = (code - ABS_HAT0X) % 2 == 0 ? AxisRoles::HatX : AxisRoles::HatY;
            roles.slot[i] = static_cast<uint8_t>((code - ABS_HAT0X) / 2);
        } else if (axes < JOYSTICK_READ_AXES) {
            roles.kind[i] = AxisRoles::Axis;
            roles.slot[i] = static_cast<uint8_t>(axes++);
        }
    }
    return roles;
}

// A hat's two axes as SDL's hat mask, for the one angle rule of both paths.
uint8_t hatMask(int32_t x, int32_t y) {
    uint8_t mask = 0;
    if (y < -HAT_PRESSED) mask |= SDL_HAT_UP;
    if (x > HAT_PRESSED) mask |= SDL_HAT_RIGHT;
    if (y > HAT_PRESSED) mask |= SDL_HAT_DOWN;
    if (x < -HAT_PRESSED) mask |= SDL_HAT_LEFT;
    return mask;
}

} // namespace

void setFallbackJoystickFolder(const std::string& folder) {
    fallbackFolder() = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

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
    const AxisRoles roles = axisRoles(fd);
    int32_t hatAxes[JOYSTICK_READ_HATS][2] = {};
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
            if (type == JS_EVENT_AXIS && e.number < FALLBACK_AXIS_CODES) {
                const uint8_t slot = roles.slot[e.number];
                switch (roles.kind[e.number]) {
                case AxisRoles::Axis:
                    state.axes[slot] = e.value;
                    break;
                case AxisRoles::HatX:
                    hatAxes[slot][0] = e.value;
                    break;
                case AxisRoles::HatY:
                    hatAxes[slot][1] = e.value;
                    break;
                case AxisRoles::None:
                    break;
                }
            } else if (type == JS_EVENT_BUTTON && e.number < 32) {
                if (e.value != 0)
                    state.buttons |= 1u << e.number;
                else
                    state.buttons &= ~(1u << e.number);
            }
        }
    }
    ::close(fd);
    for (int h = 0; h < JOYSTICK_READ_HATS; ++h)
        state.hats[h] = hatAngleFromMask(hatMask(hatAxes[h][0], hatAxes[h][1]));
    return any;
}

} // namespace tdl
