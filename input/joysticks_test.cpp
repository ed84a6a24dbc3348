// Tests of the game controllers on SDL's virtual joystick: axes and their turns, digital
// thresholds, hats, buttons, names, out-of-range numbers and detached devices, the idle
// wait's activity test, and constant forces through the stand-in force-feedback service;
// the fallback path over joystick device files, with a file and a pipe of joystick events
// standing in for the devices.
#include "graphics/graphics_object.h"
#include "input/fake_haptic_testlib.h"
#include "input/fake_keyboard_testlib.h"
#include "input/fake_pointer_testlib.h"
#include "input/input_state.h"
#include "input/input_test_window_testlib.h"
#include "input/joysticks.h"
#include "platform/virtual_joystick_testlib.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tdl {
namespace {

// Hat bits combine into the mask that setHat takes; UP|RIGHT reads back as the diagonal, with hat
// X 1 and hat Y -1.
constexpr uint8_t HAT_UP = 1, HAT_RIGHT = 2, HAT_DOWN = 4, HAT_LEFT = 8;

class JoystickTest : public ::testing::Test {
  protected:
    // The order matters: the fakes are reset and the window opened first, and the pad must exist
    // before initInput so that discovery opens it. The globals must be set before any command
    // runs, and focus is given so reads are not neutral.
    void SetUp() override {
        fakeKeyboard = FakeKeyboard{};
        fakePointer = FakePointer{};
        fakeHaptic = FakeHaptic{};
        ASSERT_TRUE(env.open("joysticks"));
        // "Pad é": the name arrives in UTF-8 and is kept in Windows-1252.
        pad = std::make_unique<VirtualJoystick>("Pad \xc3\xa9");
        ASSERT_TRUE(pad->attached());
        gfx = std::make_unique<OpenGLLumora>();
        graphicsEngine = gfx.get();
        inputState = &state;
        constructInput(state);
        focus(true);
        initInput(state, env.window, nullptr, false);
        ASSERT_EQ(state.joystickCount, 1);
    }
    // Teardown runs in reverse, closing the input's devices before the virtual pad is removed and
    // clearing the globals the commands use.
    void TearDown() override {
        destroyInput(state);
        inputState = nullptr;
        graphicsEngine = nullptr;
        pad.reset();
        env.close();
    }
    // The reads check keyboard focus by window id, and 0 matches no window.
    void focus(bool on) { fakeKeyboard.focusWindowId = on ? windowIdOf(env.window) : 0; }
    // Only axes 0..5 are reset; the two sliders are left as they are.
    void rest() {
        for (int a = 0; a < 6; ++a)
            pad->setAxis(a, 0);
        for (int b = 0; b < 32; ++b)
            pad->setButton(b, false);
        pad->setHat(0);
    }

    InputTestWindow env;
    InputState state;
    std::unique_ptr<VirtualJoystick> pad;
    std::unique_ptr<OpenGLLumora> gfx;
};

// Orientation 2 with X full reads X = -1, and orientation 1 moves X onto Y. An RY of -32768 in
// orientation 2 is negated to 32768/32767 and clamped to 1, while RZ is never turned.
TEST_F(JoystickTest, AxesTurnWithOrientationAndDigitalReadsCutAt30000) {
    struct Case {
        int32_t orientation;
        int axis;
        int16_t value;
        double (*command)(int32_t);
        double expected;
    } cases[] = {
        {0, 0, 32767, getJoystickX, 1.0},
        {0, 0, -32768, getJoystickX, -1.0},
        {2, 0, 32767, getJoystickX, -1.0},
        {1, 0, 32767, getJoystickY, 1.0},
        {1, 0, 32767, getJoystickX, 0.0},
        {3, 0, 32767, getJoystickY, -1.0},
        {0, 1, -16384, getJoystickY, static_cast<float>(-16384 / 32767.0)},
        {2, 1, 32767, getJoystickY, -1.0},
        {0, 2, 16384, getJoystickZ, static_cast<float>(16384 / 32767.0)},
        {2, 2, 32767, getJoystickZ, 1.0},
        {0, 3, 32767, getJoystickRX, 1.0},
        {1, 3, 32767, getJoystickRY, 1.0},
        {3, 4, 32767, getJoystickRX, 1.0},
        {2, 4, -32768, getJoystickRY, 1.0},
        {1, 5, -32767, getJoystickRZ, -1.0},
    };
    for (const Case& c : cases) {
        rest();
        gfx->orientation = c.orientation;
        pad->setAxis(c.axis, c.value);
        // Expectations with a fraction are cast through float, because axisValue narrows the
        // quotient to float.
        EXPECT_DOUBLE_EQ(c.command(0), c.expected)
            << "orientation " << c.orientation << " axis " << c.axis << " value " << c.value;
    }
    gfx->orientation = 0;
    struct Digital {
        int16_t x, y;
        int32_t dx, dy;
    } digital[] = {
        {29999, -29999, 0, 0}, {30000, -30000, 1, -1}, {32767, 0, 1, 0}, {-32768, 100, -1, 0}};
    for (const Digital& d : digital) {
        pad->setAxis(0, d.x);
        pad->setAxis(1, d.y);
        // Starting at 7 proves that every output is written.
        int32_t x = 7, y = 7, b1 = 7, b2 = 7;
        readJoystickDigital(&x, &y, &b1, &b2);
        EXPECT_EQ(x, d.dx) << d.x;
        EXPECT_EQ(y, d.dy) << d.y;
        double fx = 7, fy = 7, fb1 = 7, fb2 = 7;
        readJoystickDigitalFloat(&fx, &fy, &fb1, &fb2);
        EXPECT_EQ(fx, d.dx);
        EXPECT_EQ(fy, d.dy);
    }
}

TEST_F(JoystickTest, HatsButtonsAndNames) {
    struct Case {
        int32_t orientation;
        uint8_t mask;
        int32_t hx, hy;
    } cases[] = {
        {0, HAT_UP | HAT_RIGHT, 1, -1},
        {0, 0, 0, 0},
        {0, HAT_DOWN, 0, 1},
        {0, HAT_LEFT | HAT_DOWN, -1, 1},
        {0, HAT_LEFT | HAT_UP, -1, -1},
        {2, HAT_RIGHT, -1, 0},
        {2, HAT_UP, 0, 1},
        {1, HAT_RIGHT, 0, 0},
        {1, HAT_UP, 0, 0},
        {3, HAT_DOWN | HAT_RIGHT, 0, 0},
    };
    for (const Case& c : cases) {
        gfx->orientation = c.orientation;
        pad->setHat(c.mask);
        EXPECT_EQ(getJoystickHatX(0), c.hx)
            << "orientation " << c.orientation << " hat " << int(c.mask);
        EXPECT_EQ(getJoystickHatY(0), c.hy)
            << "orientation " << c.orientation << " hat " << int(c.mask);
    }
    // Angles between the eight directions count as centred.
    EXPECT_EQ(hatDirectionX(4501), 0);
    EXPECT_EQ(hatDirectionY(4501), 0);
    EXPECT_EQ(hatDirectionY(JOYSTICK_HAT_CENTRED), 0);

    pad->setButton(0, true);
    pad->setButton(31, true);
    // A held button reads as the raw 128, not as 1.
    EXPECT_EQ(isJoystickButtonDown(0, 0), 128);
    EXPECT_EQ(isJoystickButtonDown(0, 1), 0);
    EXPECT_EQ(isJoystickButtonDown(0, 31), 128);
    // Indices past 31, up to 0xFFFFFFFF, read 0 instead of reaching past the button array.
    EXPECT_EQ(isJoystickButtonDown(0, 32), 0);
    EXPECT_EQ(isJoystickButtonDown(0, 0xFFFFFFFFu), 0);
    int32_t x, y, b1, b2;
    readJoystickDigital(&x, &y, &b1, &b2);
    EXPECT_EQ(b1, 128);
    EXPECT_EQ(b2, 0);

    EXPECT_EQ(getJoystickCountCommand(), 1);
    StringValue name = getJoystickNameCommand(0);
    // The stored name holds é as the single byte \xe9, and the one SDL name appears twice.
    EXPECT_EQ(std::string(name.buf, name.length), "Pad \xe9, Pad \xe9");
    EXPECT_GE(name.capacity, static_cast<uint32_t>(JOYSTICK_NAME_BYTES));
    // Index 1 is past the one discovered pad, and -1 is below the table; both give an empty name.
    EXPECT_EQ(getJoystickNameCommand(1).length, 0);
    EXPECT_EQ(getJoystickNameCommand(-1).length, 0);
}

// Numbers outside the device table, a detached device and a read without focus all give
// the neutral state, and no force.
TEST_F(JoystickTest, InvalidNumbersDetachedDeviceAndNoFocusReadNeutral) {
    // Every kind of input is pushed, so any value leaking into a neutral read would show.
    pad->setAxis(0, 32767);
    pad->setAxis(2, 32767);
    pad->setAxis(5, 32767);
    pad->setButton(0, true);
    pad->setHat(HAT_UP);
    ASSERT_EQ(getJoystickX(0), 1.0);
    auto expectNeutral = [](int32_t j, const char* what) {
        SCOPED_TRACE(std::string(what) + " " + std::to_string(j));
        EXPECT_EQ(getJoystickX(j), 0.0);
        EXPECT_EQ(getJoystickY(j), 0.0);
        EXPECT_EQ(getJoystickZ(j), 0.0);
        EXPECT_EQ(getJoystickRX(j), 0.0);
        EXPECT_EQ(getJoystickRY(j), 0.0);
        EXPECT_EQ(getJoystickRZ(j), 0.0);
        EXPECT_EQ(getJoystickHatX(j), 0);
        EXPECT_EQ(getJoystickHatY(j), 0);
        EXPECT_EQ(isJoystickButtonDown(j, 0), 0);
        // The name survives loss of focus and detaching because it was stored at discovery: "Pad
        // é, Pad é" is 12 single-byte characters.
        EXPECT_EQ(getJoystickNameCommand(j).length, j == 0 ? 12 : 0);
        // fakeHaptic.created is never cleared here, so it has to stay empty across every call.
        playJoystickForceCommand(j, 100, 1, 0);
        EXPECT_TRUE(fakeHaptic.created.empty());
    };
    // Indices 1 and 9 lie inside the table but in empty slots; the others fall outside it, down to
    // INT32_MIN.
    for (int32_t j : {-1, 10, 1000, 1, 9, std::numeric_limits<int32_t>::min()})
        expectNeutral(j, "number");
    JoystickState s;
    // 0 comes both from outside the table (10) and from an empty slot with the SDL service up (1),
    // and both leave the output neutral.
    EXPECT_EQ(readJoystickState(state, &s, 10), 0);
    EXPECT_EQ(readJoystickState(state, &s, 1), 0);
    EXPECT_EQ(s.rgdwPOV[0], JOYSTICK_HAT_CENTRED);
    EXPECT_TRUE(joysticksShowActivity(state)); // the pad itself is pushed

    focus(false);
    expectNeutral(0, "no focus");
    // An unfocused window makes every read neutral, so the pushed pad no longer counts as active.
    EXPECT_FALSE(joysticksShowActivity(state));
    focus(true);
    ASSERT_EQ(getJoystickX(0), 1.0);

    pad->detach();
    expectNeutral(0, "detached");
    // The detached device is still asked, so the read returns 1 but with neutral values.
    EXPECT_EQ(readJoystickState(state, &s, 0), 1);
    EXPECT_EQ(s.lX, 0);
    EXPECT_EQ(s.rgdwPOV[0], JOYSTICK_HAT_CENTRED);
    EXPECT_FALSE(joysticksShowActivity(state));
    EXPECT_EQ(getJoystickCountCommand(), 1); // found once, at set-up
}

TEST_F(JoystickTest, ActivityNeedsButtonStickBeyondRestZoneOrHat) {
    struct Case {
        int32_t orientation;
        int axis; // -1 none
        int16_t value;
        int button; // -1 none
        uint8_t hat;
        bool active;
    } cases[] = {
        {0, -1, 0, -1, 0, false},      {0, 0, 3276, -1, 0, false},
        {0, 1, -3276, -1, 0, false},   {0, 0, 3300, -1, 0, true},
        {0, 1, -3300, -1, 0, true},    {0, 2, 3300, -1, 0, true},
        {0, 3, 32767, -1, 0, false},   {0, -1, 0, 17, 0, true},
        {0, -1, 0, -1, HAT_UP, true},  {2, -1, 0, -1, HAT_LEFT, true},
        {1, -1, 0, -1, HAT_UP, false}, {3, -1, 0, -1, HAT_RIGHT, false},
        {1, 0, 32767, -1, 0, true},
    };
    for (const Case& c : cases) {
        rest();
        gfx->orientation = c.orientation;
        if (c.axis >= 0) pad->setAxis(c.axis, c.value);
        if (c.button >= 0) pad->setButton(c.button, true);
        pad->setHat(c.hat);
        EXPECT_EQ(joysticksShowActivity(state), c.active)
            << "orientation " << c.orientation << " axis " << c.axis << "=" << c.value << " button "
            << c.button << " hat " << int(c.hat);
    }
}

// For (0,-0.5): 0.25·5000 = 1250, giving level 4095, and -0.5·32767 truncates to -16383. For 1e300
// ms the microseconds saturate at 2147483647, which rounds up to 2147484 ms.
TEST_F(JoystickTest, ForceLevelDirectionAndLength) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double duration, x, y;
        bool plays;
        int16_t level;
        int32_t dx, dy;
        uint32_t ms;
    } cases[] = {
        {250, 1, 0, true, 16383, 32767, 0, 250},
        {250, 2, 0, true, 16383, 32767, 0, 250},     // beyond full deflection counts as full
        {100, 1, 1, true, 32767, 32767, 32767, 100}, // a corner
        {100, 0, -0.5, true, 4095, 0, -16383, 100},
        {0.5, -1, 0, true, 16383, -32767, 0, 1},       // under a millisecond still plays
        {1e300, 0, 1, true, 16383, 0, 32767, 2147484}, // the 32-bit microsecond field
        {100, nan, 0, true, -32767, std::numeric_limits<int32_t>::min(), 0, 100},
        {0, 1, 0, false, 0, 0, 0, 0},
        {-5, 1, 0, false, 0, 0, 0, 0},
        {nan, 1, 0, false, 0, 0, 0, 0},
        {0.0001, 1, 0, false, 0, 0, 0, 0}, // under a microsecond
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("duration " + std::to_string(c.duration) + " x " + std::to_string(c.x) +
                     " y " + std::to_string(c.y));
        // The fake's records are cleared per case, so index 0 is always this case's effect.
        fakeHaptic.created.clear();
        fakeHaptic.runs.clear();
        fakeHaptic.runIterations.clear();
        playJoystickForceCommand(0, c.duration, c.x, c.y);
        ASSERT_EQ(fakeHaptic.created.size(), c.plays ? 1u : 0u);
        EXPECT_EQ(fakeHaptic.runs.size(), c.plays ? 1u : 0u);
        if (!c.plays) continue;
        const ConstantForce& f = fakeHaptic.created[0];
        EXPECT_EQ(f.level, c.level);
        EXPECT_EQ(f.directionX, c.dx);
        EXPECT_EQ(f.directionY, c.dy);
        EXPECT_EQ(f.lengthMs, c.ms);
        EXPECT_EQ(fakeHaptic.runIterations[0], 1u);
    }
}

TEST_F(JoystickTest, EachForceReplacesTheLastEffectAndRefusedEffectsNeverRun) {
    for (int i = 0; i < 20; ++i)
        playJoystickForceCommand(0, 100, 0.5, 0.5);
    // Twenty effects are created, but each play destroys the previous one, so only one stays live.
    EXPECT_EQ(fakeHaptic.created.size(), 20u);
    EXPECT_EQ(fakeHaptic.liveEffects, 1);
    EXPECT_EQ(fakeHaptic.stopAlls, 20);
    // A zero duration is the reset alone.
    playJoystickForceCommand(0, 0, 1, 0);
    EXPECT_EQ(fakeHaptic.liveEffects, 0);

    // A refused effect must not run and leaves no effect live.
    fakeHaptic.refuseEffects = true;
    const size_t runs = fakeHaptic.runs.size();
    playJoystickForceCommand(0, 100, 1, 0);
    playJoystickForceCommand(0, 100, 1, 0);
    EXPECT_EQ(fakeHaptic.runs.size(), runs);
    EXPECT_EQ(fakeHaptic.liveEffects, 0);

    fakeHaptic.refuseEffects = false;
    // The direct call carries its iteration count through to the run, unlike the command, which
    // always passes 1.
    playJoystickForce(state, 0, 3, 50.0f, 1.0f, 0.0f);
    ASSERT_FALSE(fakeHaptic.runIterations.empty());
    EXPECT_EQ(fakeHaptic.runIterations.back(), 3u);
    EXPECT_EQ(fakeHaptic.liveEffects, 1);

    // Without focus nothing plays and the effect stays.
    focus(false);
    // Losing focus returns before the reset, so the effect from the previous play stays live.
    playJoystickForceCommand(0, 100, 1, 0);
    EXPECT_EQ(fakeHaptic.liveEffects, 1);
    focus(true);

    // Release must destroy the live effect and close every haptic device that was opened.
    // constructInput then gives TearDown a fresh state to destroy.
    destroyInput(state);
    EXPECT_EQ(fakeHaptic.liveEffects, 0);
    EXPECT_EQ(fakeHaptic.closed, fakeHaptic.opened);
    EXPECT_EQ(state.joysticks[0], nullptr);
    constructInput(state);
}

TEST(JoystickSetUpTest, WithoutForceFeedbackNothingPlaysAndTenDevicesAtMost) {
    fakeKeyboard = FakeKeyboard{};
    fakePointer = FakePointer{};
    fakeHaptic = FakeHaptic{};
    // With no force-feedback service each device opens with a null haptic handle, so forces return
    // early.
    fakeHaptic.available = false;
    InputTestWindow env;
    ASSERT_TRUE(env.open("joysticks"));
    std::unique_ptr<VirtualJoystick> pads[12];
    for (auto& p : pads)
        p = std::make_unique<VirtualJoystick>("Pad");
    InputState state;
    inputState = &state;
    constructInput(state);
    fakeKeyboard.focusWindowId = windowIdOf(env.window);
    initInput(state, env.window, nullptr, false);
    // Twelve pads exist, but discovery stops at MAX_JOYSTICKS.
    EXPECT_EQ(state.joystickCount, MAX_JOYSTICKS);
    for (int i = 0; i < MAX_JOYSTICKS; ++i)
        EXPECT_NE(state.joysticks[i], nullptr);
    pads[9]->setButton(4, true);
    // The test expects the tenth virtual pad in slot 9.
    EXPECT_EQ(isJoystickButtonDown(9, 4), 128);
    playJoystickForceCommand(0, 100, 1, 0);
    EXPECT_TRUE(fakeHaptic.created.empty());
    destroyInput(state);
    inputState = nullptr;
    for (auto& p : pads)
        p.reset();
    env.close();
}

// The events a device file starts with: every axis and button's current value.
std::vector<js_event> initialEvents(const std::vector<std::pair<uint8_t, int16_t>>& axes,
                                    const std::vector<std::pair<uint8_t, int16_t>>& buttons) {
    std::vector<js_event> events;
    for (const auto& [number, value] : axes)
        events.push_back({0, value, JS_EVENT_AXIS | JS_EVENT_INIT, number});
    for (const auto& [number, value] : buttons)
        events.push_back({0, value, JS_EVENT_BUTTON | JS_EVENT_INIT, number});
    return events;
}

// A short write counts as failure, so a test never reads half an event.
bool writeEvents(int fd, const std::vector<js_event>& events) {
    const auto bytes = static_cast<ssize_t>(events.size() * sizeof(js_event));
    return ::write(fd, events.data(), static_cast<size_t>(bytes)) == bytes;
}

// The fallback's device files, read through the controller commands. A file that is not a
// driver's device has no axis map: its axis numbers are the event codes (0 X .. 5 Rz, 6 and
// 7 the sliders, 16 and 17 hat 0), so hat axes come out as the point-of-view value.
TEST(JoystickFallbackTest, DeviceFilesGiveEveryAxisTheHatAndTheButtons) {
    fakeKeyboard = FakeKeyboard{};
    fakeKeyboard.available = false; // no keyboard service: the fallback path
    fakePointer = FakePointer{};
    InputTestWindow env;
    ASSERT_TRUE(env.open("joystick files"));
    testing::ScratchFolder devices;
    // Points the fallback at the private folder; the end of the test puts the system folder back.
    setFallbackJoystickFolder(devices.path());
    struct Case {
        int16_t hatX, hatY;
        uint32_t pov;
        int32_t hx, hy;
    };
    // Hat axis pairs map to angles: (32767,-32767) is 4500 and (20000,32767) is 13500, while a
    // small push of (5000,-5000) stays centred.
    const Case cases[] = {
        {0, -32767, 0, 0, -1},
        {32767, -32767, 4500, 1, -1},
        {32767, 0, 9000, 1, 0},
        {20000, 32767, 13500, 1, 1},
        {-32767, 32767, 22500, -1, 1},
        {-32767, 0, 27000, -1, 0},
        {0, 0, JOYSTICK_HAT_CENTRED, 0, 0},
        {5000, -5000, JOYSTICK_HAT_CENTRED, 0, 0},
    };
    // js1: a pipe whose writer stays open, as a device that has nothing more to say.
    const std::string pipePath = devices.at("js1");
    // Opening the pipe read-write and non-blocking gives it a writer at once, so the open never
    // waits, and reads find it empty once its events are consumed.
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    const int pipeFd = ::open(pipePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pipeFd, 0);
    // js0 starts empty; each case rewrites it with a fresh event list.
    devices.write("js0", "");

    InputState state;
    inputState = &state;
    constructInput(state);
    initInput(state, env.window, nullptr, false);
    // Two files, js0 and js1, are counted, and both are readable since they fall within
    // FALLBACK_READ_SLOTS.
    EXPECT_EQ(state.joystickCount, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hatX << "," << c.hatY);
        std::vector<js_event> events = initialEvents({{0, 100},
                                                      {1, -200},
                                                      {2, 300},
                                                      {3, -400},
                                                      {4, 500},
                                                      {5, -600},
                                                      {6, 700},
                                                      {7, -800},
                                                      {16, c.hatX},
                                                      {17, c.hatY}},
                                                     {{0, 1}, {2, 0}, {3, 1}});
        // Later events override the initial values: button 2 ends pressed, which reads 4, its bit
        // value, and button 3 ends released.
        events.push_back({5, 1, JS_EVENT_BUTTON, 2}); // pressed after the open's events
        events.push_back({6, 0, JS_EVENT_BUTTON, 3}); // released
        {
            // O_TRUNC makes each case's file hold only that case's events.
            const int fd = ::open(devices.at("js0").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_TRUE(writeEvents(fd, events));
            ::close(fd);
        }
        ASSERT_TRUE(writeEvents(pipeFd, events));
        for (int32_t joystick = 0; joystick < 2; ++joystick) {
            SCOPED_TRACE(joystick == 0 ? "file" : "pipe");
            JoystickState s;
            ASSERT_EQ(readJoystickState(state, &s, joystick), 1);
            const int32_t axes[8] = {s.lX,  s.lY,  s.lZ,           s.lRx,
                                     s.lRy, s.lRz, s.rglSlider[0], s.rglSlider[1]};
            for (int a = 0; a < 8; ++a)
                EXPECT_EQ(axes[a], (a % 2 == 0 ? 1 : -1) * 100 * (a + 1)) << "axis " << a;
            EXPECT_EQ(s.rgdwPOV[0], c.pov);
            EXPECT_EQ(s.rgdwPOV[1], JOYSTICK_HAT_CENTRED);
            // Button 0's bit value is 1, the same value the event carried.
            EXPECT_EQ(s.rgbButtons[0], 1);
            EXPECT_EQ(s.rgbButtons[1], 0);
            EXPECT_EQ(s.rgbButtons[2], 4); // the button's bit value
            EXPECT_EQ(s.rgbButtons[3], 0);
        }
        // The commands on the file (the pipe has been read empty).
        EXPECT_EQ(getJoystickHatX(0), c.hx);
        EXPECT_EQ(getJoystickHatY(0), c.hy);
        EXPECT_DOUBLE_EQ(getJoystickRZ(0), static_cast<float>(-600 / 32767.0));
    }
    ::close(pipeFd);
    destroyInput(state);
    inputState = nullptr;
    // Restores the system device folder so that later tests use the usual path.
    setFallbackJoystickFolder("/dev/input/");
    env.close();
}

} // namespace
} // namespace tdl
