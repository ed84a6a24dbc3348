// Game controllers: discovery, reads, constant forces and the controller commands.
#include "input/joysticks.h"

#include "graphics/graphics_object.h"
#include "graphics/orientation.h"
#include "platform/keyboard.h"
#include "platform/window.h"
#include "runtime/numeric_helpers.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace tdl {

namespace {

// Device scale of the axis commands, and the digital commands' threshold.
constexpr double AXIS_SCALE = 32767.0;
// readJoystickDigital divides the raw axis by this with C++ integer division, which truncates
// toward zero: 29999 gives 0, 30000 gives 1, -32768 gives -1, and 100 gives 0.
constexpr int32_t DIGITAL_STEP = 30000;
// Rest zone of the idle wait's stick test.
constexpr double ACTIVITY_ZONE = 0.1;
// Force feedback: magnitudes count 0..10000; the platform's level 0..32767.
constexpr double FORCE_MAGNITUDE_FULL = 10000.0;
// The magnitude, 0..10000 after its clamp, is scaled by this over 10000 in integer arithmetic:
// 5000 gives 5000*32767/10000 = 16383.
constexpr int64_t FORCE_LEVEL_FULL = 32767;

// Checks only the table bounds, not joystickCount, so slots past the discovered count must read as
// empty (null) devices.
bool validIndex(int32_t index) {
    return index >= 0 && index < MAX_JOYSTICKS;
}

// Zero bytes alone would not give a neutral state: a hat value of 0 is the up angle, so every hat
// is set to centred explicitly.
void setNeutral(JoystickState& out) {
    std::memset(&out, 0, sizeof out);
    for (uint32_t& hat : out.rgdwPOV)
        hat = JOYSTICK_HAT_CENTRED;
}

// Reads need the window's focus, as the exclusive foreground devices did.
bool windowFocused(const InputState& state) {
    // Focus is tested by comparing window ids, so a null window counts as unfocused and every read
    // stays neutral.
    return state.window != nullptr && windowHasKeyboardFocus(windowIdOf(state.window));
}

int32_t orientationNow() {
    // With no graphics engine the orientation is 0, so axes and hats pass through unturned.
    return graphicsEngine != nullptr ? graphicsEngine->orientation : 0;
}

// Each part is cut to JOYSTICK_NAME_PART_BYTES bytes before the two parts are joined.
std::string namePart(const std::string& text) {
    return text.size() > JOYSTICK_NAME_PART_BYTES ? text.substr(0, JOYSTICK_NAME_PART_BYTES) : text;
}

// Copies at most JOYSTICK_NAME_BYTES - 1 bytes and always writes the terminator, so a longer
// joined name is cut rather than overrunning the slot.
void storeName(InputState& state, int slot, const std::string& name) {
    const size_t n = name.size() < JOYSTICK_NAME_BYTES - 1 ? name.size() : JOYSTICK_NAME_BYTES - 1;
    std::memcpy(state.joystickNames[slot], name.data(), n);
    state.joystickNames[slot][n] = '\0';
}

// Only the count and names are filled here; no device is opened, so reads for these indices go
// through readFallbackJoystick in readJoystickState.
void discoverFallback(InputState& state) {
    state.joystickCount = fallbackJoystickCount(MAX_JOYSTICKS);
    for (int i = 0; i < state.joystickCount; ++i)
        storeName(state, i, namePart(fallbackJoystickName(i)));
}

// If the joystick service cannot start, this returns early and the count stays at the 0 set by
// discoverJoysticks.
void discoverDevices(InputState& state) {
    if (!initJoystickService()) return;
    const int devices = joystickDeviceCount();
    int count = 0;
    for (int i = 0; i < devices && count < MAX_JOYSTICKS; ++i) {
        JoystickHandle handle = openJoystick(i);
        // A device that fails to open takes no slot, so the opened controllers are packed into
        // slots 0..count-1.
        if (handle == nullptr) continue;
        auto* device = new JoystickDevice{};
        device->handle = handle;
        // The haptic handle may be null; playJoystickForce then does nothing for this controller.
        device->haptic = openJoystickHaptic(handle);
        state.joysticks[count] = device;
        // SDL gives one name; it stands for both the instance and the product name.
        const std::string part = namePart(joystickName(handle));
        // For a pad named "Pad é" this stores "Pad é, Pad é", which is 12 bytes in the single-byte
        // form the tests read back.
        storeName(state, count, part + ", " + part);
        ++count;
    }
    state.joystickCount = count;
}

// Double to float without the undefined conversion of out-of-range values: those become
// infinities, NaN stays NaN.
float narrowToFloat(double v) {
    // Converting an out-of-range double to float is undefined, so values beyond the float range
    // become the infinities. NaN fails both tests and is converted as NaN.
    if (v > FLT_MAX) return INFINITY;
    if (v < -FLT_MAX) return -INFINITY;
    return static_cast<float>(v);
}

// Clamp to -1..1 that keeps NaN.
float clampUnit(float v) {
    // Written with two comparisons instead of min/max so that NaN, failing both, comes back
    // unchanged.
    if (v > 1.0f) return 1.0f;
    if (v < -1.0f) return -1.0f;
    return v;
}

// The quotient passes through float, so 16384 yields float(16384/32767.0); -32768 gives about
// -1.00003, and the outer bound brings it to -1.0.
double axisValue(int32_t raw) {
    return maxDouble(minDoubleFloat(1.0, narrowToFloat(static_cast<double>(raw) / AXIS_SCALE)),
                     -1.0);
}

// The return value of readJoystickState is ignored: an invalid index, a missing inputState or an
// unfocused window all yield the neutral state, whose axes read as 0.
JoystickState readFor(int32_t joystick) {
    JoystickState s;
    setNeutral(s);
    if (inputState != nullptr) readJoystickState(*inputState, &s, joystick);
    return s;
}

// The axis pair turned as the screen-to-window turn; first or second component.
double turnedAxis(int32_t a, int32_t b, bool first) {
    // Both components are turned together because a quarter turn moves one onto the other: in
    // orientation 1 a full X push reads as Y = 1 and X = 0, and in orientation 2 it reads as X =
    // -1.
    const PointI v = screenToDeviceVector(orientationNow(), a, b);
    return axisValue(first ? v.x : v.y);
}

// Hat direction turned as mouse movement values, without offsets: kept in orientation 0,
// negated in 2, moved to the other axis (so 0 here) in 1 and 3.
int32_t turnedHat(int32_t h) {
    // Orientations 1 and 3 return 0, so a hat never contributes to either direction there.
    switch (orientationNow()) {
    case 0:
        return h;
    case 2:
        return -h;
    default:
        return 0;
    }
}

} // namespace

void discoverJoysticks(InputState& state) {
    // Reset first so that a failed service start leaves 0 controllers rather than a stale count.
    state.joystickCount = 0;
    if (state.directInput)
        discoverDevices(state);
    else
        discoverFallback(state);
}

void releaseJoysticks(InputState& state) {
    // Walks the whole table rather than joystickCount, and nulls each slot, so a later call or
    // read finds the slots empty.
    for (JoystickDevice*& device : state.joysticks) {
        if (device == nullptr) continue;
        if (device->haptic != nullptr) {
            stopAllHapticEffects(device->haptic);
            destroyHapticEffect(device->haptic, device->lastEffect);
            closeHaptic(device->haptic);
        }
        closeJoystick(device->handle);
        delete device;
        device = nullptr;
    }
    state.joystickCount = 0;
}

// destination must hold JOYSTICK_NAME_BYTES bytes; an index past joystickCount, such as 1 with one
// pad, gives an empty string.
void getJoystickName(const InputState& state, char* destination, int32_t index) {
    if (index >= 0 && index < state.joystickCount && index < MAX_JOYSTICKS)
        std::strcpy(destination, state.joystickNames[index]);
    else
        destination[0] = '\0';
}

int32_t getJoystickCount(const InputState& state) {
    return state.joystickCount;
}

// Returns 1 whenever a device or fallback file was asked, even when the result is neutral (no
// focus, detached, failed read). It returns 0 only for an index outside the table, or an empty
// slot the fallback does not serve.
int32_t readJoystickState(const InputState& state, JoystickState* out, int32_t index) {
    setNeutral(*out);
    if (!validIndex(index)) return 0;
    const JoystickDevice* device = state.joysticks[index];
    if (device != nullptr) {
        if (!windowFocused(state)) return 1;
        JoystickReading r;
        // A detached device fails this read, so it reads as neutral while its slot and the count
        // stay unchanged.
        if (!readJoystick(device->handle, r)) return 1;
        out->lX = r.axes[0];
        out->lY = r.axes[1];
        out->lZ = r.axes[2];
        out->lRx = r.axes[3];
        out->lRy = r.axes[4];
        out->lRz = r.axes[5];
        out->rglSlider[0] = r.axes[6];
        out->rglSlider[1] = r.axes[7];
        for (int i = 0; i < 4; ++i)
            out->rgdwPOV[i] = r.hats[i];
        // The device's button bytes are copied as they are, so a held button reads 128 in the
        // commands.
        std::memcpy(out->rgbButtons, r.buttons, sizeof out->rgbButtons);
        return 1;
    }
    // The device files serve the first two controllers of the fallback path; their axes are
    // already on the -32767..32767 scale of the commands.
    if (state.directInput || index >= FALLBACK_READ_SLOTS || index >= state.joystickCount) return 0;
    FallbackJoystickState f;
    // A failed file read still returns 1 with the neutral state already written.
    if (!readFallbackJoystick(index, f)) return 1;
    out->lX = f.axes[0];
    out->lY = f.axes[1];
    out->lZ = f.axes[2];
    out->lRx = f.axes[3];
    out->lRy = f.axes[4];
    out->lRz = f.axes[5];
    out->rglSlider[0] = f.axes[6];
    out->rglSlider[1] = f.axes[7];
    for (int i = 0; i < 4; ++i)
        out->rgdwPOV[i] = f.hats[i];
    for (int i = 0; i < 8; ++i)
        out->rgbButtons[i] = static_cast<uint8_t>(f.buttons & (1u << i));
    return 1;
}

void playJoystickForce(InputState& state, int32_t index, int32_t iterations, float duration,
                       float x, float y) {
    if (!validIndex(index)) return;
    JoystickDevice* device = state.joysticks[index];
    if (device == nullptr || device->haptic == nullptr) return;
    // Without focus this returns before the reset, so the effect already playing stays alive.
    if (!windowFocused(state) || !joystickAttached(device->handle)) return;
    // The reset: stop everything and drop the previous effect, so the device never fills up.
    stopAllHapticEffects(device->haptic);
    destroyHapticEffect(device->haptic, device->lastEffect);
    device->lastEffect = -1;
    // Microseconds as the 32-bit field held them; a duration that is not positive, or shorter
    // than a microsecond, plays nothing.
    if (!(duration > 0.0f)) return;
    // As the tests show, a huge duration saturates to 2147483647 µs, and 0.0001 ms truncates to 0
    // µs, which plays nothing.
    const uint32_t micros =
        static_cast<uint32_t>(truncToInt32(static_cast<double>(duration) * 1000.0));
    if (micros == 0) return;
    x = clampUnit(x);
    y = clampUnit(y);
    // Magnitude is (x²+y²)·5000: (1,0) gives 5000, hence level 16383; the corner (1,1) gives
    // 10000, level 32767; (0,-0.5) gives 1250, level 4095.
    int32_t magnitude = truncToInt32((static_cast<double>(x) * x + static_cast<double>(y) * y) *
                                     FORCE_MAGNITUDE_FULL * 0.5);
    // After clampUnit the sum is at most 10000. Per the tests, the clamp matters for a NaN x,
    // which comes out here as -10000 and gives level -32767.
    magnitude = minInt(maxInt(magnitude, -10000), 10000);
    ConstantForce force;
    force.level = static_cast<int16_t>(magnitude * FORCE_LEVEL_FULL / 10000);
    force.directionX = truncToInt32(static_cast<double>(x) * 32767.0);
    force.directionY = truncToInt32(static_cast<double>(y) * 32767.0);
    // Rounds the microseconds up to whole milliseconds: 500 µs becomes 1 ms, 250000 µs becomes 250
    // ms, and 2147483647 µs becomes 2147484 ms.
    force.lengthMs = micros / 1000u + (micros % 1000u != 0 ? 1u : 0u);
    const int effect = createConstantForce(device->haptic, force);
    // A refused effect leaves lastEffect at -1 and nothing runs.
    if (effect < 0) return;
    device->lastEffect = effect;
    // Zero or negative iteration counts play the effect once.
    runHapticEffect(device->haptic, effect,
                    iterations > 0 ? static_cast<uint32_t>(iterations) : 1u);
}

// Angles are in hundredths of a degree, clockwise from up. Only the eight exact directions count,
// so 4501 and the centred value both give 0.
int32_t hatDirectionX(uint32_t angle) {
    switch (angle) {
    case 4500:
    case 9000:
    case 13500:
        return 1;
    case 22500:
    case 27000:
    case 31500:
        return -1;
    default:
        return 0;
    }
}

// Y grows downward: up (0) and its two diagonals give -1.
int32_t hatDirectionY(uint32_t angle) {
    switch (angle) {
    case 0:
    case 4500:
    case 31500:
        return -1;
    case 13500:
    case 18000:
    case 22500:
        return 1;
    default:
        return 0;
    }
}

// Each controller gets a full read, so without focus nothing shows activity. The loop returns at
// the first active controller.
bool joysticksShowActivity(const InputState& state) {
    for (int32_t i = state.joystickCount - 1; i >= 0; --i) {
        JoystickState s;
        readJoystickState(state, &s, i);
        for (uint8_t b : s.rgbButtons)
            if (b != 0) return true;
        // The X/Y pair is turned as the commands turn it, and Rx/Ry are not tested. 3276 gives
        // 0.09998, inside the zone, while 3300 gives 0.1007, outside it.
        const PointI v = screenToDeviceVector(orientationNow(), s.lX, s.lY);
        if (std::fabs(axisValue(v.x)) > ACTIVITY_ZONE ||
            std::fabs(axisValue(v.y)) > ACTIVITY_ZONE || std::fabs(axisValue(s.lZ)) > ACTIVITY_ZONE)
            return true;
        // Through turnedHat, a pressed hat shows no activity in orientations 1 and 3.
        if (turnedHat(hatDirectionX(s.rgdwPOV[0])) != 0 ||
            turnedHat(hatDirectionY(s.rgdwPOV[0])) != 0)
            return true;
    }
    return false;
}

// ---- Game commands ------------------------------------------------------------------------

int32_t isJoystickButtonDown(int32_t joystick, uint32_t button) {
    // Guards the 32-entry button array: 32 and 0xFFFFFFFF both give 0.
    if (button > 31) return 0;
    return readFor(joystick).rgbButtons[button];
}

void readJoystickDigital(int32_t* x, int32_t* y, int32_t* button1, int32_t* button2) {
    // Always controller 0, with the axes unturned, unlike getJoystickX and getJoystickY.
    const JoystickState s = readFor(0);
    *x = s.lX / DIGITAL_STEP;
    *y = s.lY / DIGITAL_STEP;
    *button1 = s.rgbButtons[0];
    *button2 = s.rgbButtons[1];
}

void readJoystickDigitalFloat(double* x, double* y, double* button1, double* button2) {
    int32_t ix = 0, iy = 0, b1 = 0, b2 = 0;
    // The float form reuses the integer read, so it has the same -1, 0, +1 steps and button
    // values.
    readJoystickDigital(&ix, &iy, &b1, &b2);
    *x = ix;
    *y = iy;
    *button1 = b1;
    *button2 = b2;
}

double getJoystickX(int32_t joystick) {
    const JoystickState s = readFor(joystick);
    return turnedAxis(s.lX, s.lY, true);
}
double getJoystickY(int32_t joystick) {
    const JoystickState s = readFor(joystick);
    return turnedAxis(s.lX, s.lY, false);
}
double getJoystickZ(int32_t joystick) {
    return axisValue(readFor(joystick).lZ);
}
double getJoystickRX(int32_t joystick) {
    const JoystickState s = readFor(joystick);
    return turnedAxis(s.lRx, s.lRy, true);
}
double getJoystickRY(int32_t joystick) {
    const JoystickState s = readFor(joystick);
    return turnedAxis(s.lRx, s.lRy, false);
}
double getJoystickRZ(int32_t joystick) {
    return axisValue(readFor(joystick).lRz);
}

int32_t getJoystickHatX(int32_t joystick) {
    return turnedHat(hatDirectionX(readFor(joystick).rgdwPOV[0]));
}
int32_t getJoystickHatY(int32_t joystick) {
    return turnedHat(hatDirectionY(readFor(joystick).rgdwPOV[0]));
}

StringValue getJoystickNameCommand(int32_t joystick) {
    StringValue result;
    // The buffer is sized for the longest stored name plus its terminator; the length is then
    // recounted from the terminator, so an invalid index gives length 0.
    char* buffer = stringReserveBuffer(result, JOYSTICK_NAME_BYTES);
    if (inputState != nullptr)
        getJoystickName(*inputState, buffer, joystick);
    else
        buffer[0] = '\0';
    stringRecomputeLength(result);
    return result;
}

int32_t getJoystickCountCommand() {
    return inputState != nullptr ? getJoystickCount(*inputState) : 0;
}

void playJoystickForceCommand(int32_t joystick, double duration, double x, double y) {
    if (inputState == nullptr) return;
    // One iteration always. The doubles are narrowed first, so 1e300 ms becomes an infinite
    // duration, which then saturates in the microsecond conversion.
    playJoystickForce(*inputState, joystick, 1, narrowToFloat(duration), narrowToFloat(x),
                      narrowToFloat(y));
}

} // namespace tdl
