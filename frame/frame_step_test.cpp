// Tests of the frame step on a started engine (offscreen window): frame times, the key
// tests that end the run, re-activation, the pause loop's log lines, the message hook
// lookup and the per-frame 2D reset with the alpha mode.
#include "engine3d/commands3d.h"
#include "engine3d/engine3d_steps.h"
#include "engine3d/lumora3d.h"
#include "engine3d/shaders.h"
#include "frame/end_of_run.h"
#include "frame/frame_step.h"
#include "frame/startup.h"
#include "frame/window_proc.h"
#include "graphics/draw_commands.h"
#include "graphics/graphics_object.h"
#include "graphics/render_state.h"
#include "graphics/screen_commands.h"
#include "input/input_state.h"
#include "input/mice.h"
#include "runtime/sub_calls.h"
#include "runtime/error_log.h"
#include "testing/file_contents.h"
#include "testing/scratch_folder.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace tdl {
namespace {

using testing::readErrorLog;

float currentAlpha() {
    float c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    return c[3];
}

// One started engine for the suite, shut down after it, and the working folder that start-up
// changes put back; its temporary folder is shared with the death tests' children, which
// start the engine again.
class FrameStepTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        workingFolder = new testing::ScopedCurrentFolder();
        scratch = new testing::ScratchFolder(testing::ScratchFolder::SharedWithChildren{});
        scratch->useAsTemporaryFolder();
        StringValue title("frame test");
        ASSERT_TRUE(startEngine(nullptr, 1, title));
    }
    static void TearDownTestSuite() {
        shutdownEngine();
        delete scratch;
        scratch = nullptr;
        delete workingFolder;
        workingFolder = nullptr;
    }
    void SetUp() override {
        for (auto& b : inputState->keyState)
            b = 0;
        allowEscape = 1;
        isPaused = 0;
        activateRequest = 0;
    }
    static inline testing::ScratchFolder* scratch = nullptr;
    static inline testing::ScopedCurrentFolder* workingFolder = nullptr;
};

TEST_F(FrameStepTest, FrameTimesAdvanceAndTheHookIsLookedUpOnce) {
    double before = frameTime;
    showScreen();
    EXPECT_EQ(previousFrameTime, before);
    EXPECT_GE(frameTime, before);
    EXPECT_EQ(win32MessageHookState, 0); // the test program has no TDL_WIN32_MSG
    EXPECT_EQ(win32MessageHook, nullptr);
    double t = frameTime;
    showScreen();
    EXPECT_EQ(previousFrameTime, t);
    EXPECT_EQ(win32MessageHookState, 0);
}

TEST_F(FrameStepTest, KeyTestsThatEndTheRun) {
    struct Case {
        std::vector<int> keys;
        int allow;
        bool ends;
    } cases[] = {
        {{1}, 1, true},        {{1}, 0, false},  {{129}, 1, true}, {{56, 62}, 0, true},
        {{184, 62}, 1, false}, {{56}, 1, false}, {{62}, 1, false}, {{57}, 1, false},
    };
    for (const Case& c : cases) {
        // The child exits with 0 through endApplication, or with 3 when the frame goes on.
        EXPECT_EXIT(
            {
                allowEscape = c.allow;
                // Without keyboard focus the poll keeps the engine's copy, set here.
                for (int k : c.keys)
                    inputState->keyState[k] = 0x80;
                presentFrameAndPoll();
                std::exit(3);
            },
            ::testing::ExitedWithCode(c.ends ? 0 : 3), "")
            << "keys " << c.keys[0] << " allowEscape " << c.allow;
    }
}

TEST_F(FrameStepTest, FrameStepMovesTheMouseReferenceToTheCurrentPosition) {
    // The mouse arrives as pointer messages here, so record 0 follows touch slot 0.
    const TouchSlot saved = touchSlots[0];
    touchSlots[0] = TouchSlot{33, 44, 1, 1};
    MouseRecord& m = inputState->mice.data[inputState->activeMouse];
    m.wheel = 5;
    presentFrameAndPoll();
    EXPECT_EQ(m.refX, 33);
    EXPECT_EQ(m.refY, 44);
    EXPECT_EQ(m.wheel, 0);
    int32_t x = 0, y = 0, b1 = 0, b2 = 0;
    getMouseStateCommand(&x, &y, &b1, &b2);
    EXPECT_EQ(b1, 1);
    touchSlots[0] = saved;
}

TEST_F(FrameStepTest, ActivateRequestPrintsActivateAndOk) {
    activateRequest = 1;
    ::testing::internal::CaptureStdout();
    presentFrameAndPoll();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "activate\nok\n");
    EXPECT_EQ(activateRequest, 0);
}

TEST_F(FrameStepTest, PauseLoopWritesItsTwoLinesOncePerPause) {
    getMouseCount(); // the mouse's once-per-run version line comes before the measured part
    std::string before = readErrorLog();
    isPaused = 1;
    activateRequest = 1; // ends the pause loop at once
    idleWaitStep();
    std::string added = readErrorLog().substr(before.size());
    EXPECT_EQ(added, "pause loop in showscreen/hibernate\npause loop ended\n");
    isPaused = 0;
    activateRequest = 0;
}

TEST_F(FrameStepTest, IdleWaitWithoutInputTakesFifteenPasses) {
    auto start = std::chrono::steady_clock::now();
    idleWaitStep();
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(ms.count(), 15 * 5.0);
}

TEST_F(FrameStepTest, ResetRestoresThe2DDefaults) {
    graphicsEngine->drawAlpha = 0.25f;
    glDisable(GL_BLEND);
    glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
    resetFrameRenderState();
    EXPECT_EQ(graphicsEngine->drawAlpha, 1.0f);
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    GLint alphaTest = 1;
    glGetIntegerv(GL_ALPHA_TEST, &alphaTest);
    EXPECT_EQ(alphaTest, 0);
}

// A game's own glBlendFunc, which the render-state cache cannot see, holds only until the
// next frame's reset; the cache stays true, so a change through it reaches GL after that.
TEST_F(FrameStepTest, AGamesOwnBlendFunctionEndsWithItsFrame) {
    const auto expectBlend = [](GLint source, GLint destination, const char* when) {
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(src, source) << when;
        EXPECT_EQ(dst, destination) << when;
    };
    showScreen();
    glBlendFunc(GL_ONE, GL_ONE);
    showScreen();
    expectBlend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, "after the game's own call");
    setBlendFunction(GL_ONE, GL_ONE);
    expectBlend(GL_ONE, GL_ONE, "through the cache");
    showScreen();
    expectBlend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, "after a change through the cache");
}

// The reset also turns the 3D texture mode back to 0 and leaves no GLSL program current.
TEST_F(FrameStepTest, ResetSwitchesTheShaderAndTheTextureModeOff) {
    ASSERT_NE(engine3D, nullptr);
    const testing::MemoryFile fragment("#version 110\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_TRUE(loadShader(*engine3D, 3, nullptr, fragment.name.c_str(), nullptr));
    useShader(*engine3D, 3);
    set3DTextureMode(1);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    ASSERT_NE(program, 0);
    resetFrameRenderState();
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(engine3D->currentShader, -1);
    EXPECT_EQ(texture3DMode, 0);
    deleteShaderSlot(*engine3D, 3);
}

// The alpha mode and the frame reset share one colour cache: after the reset turned the
// colour back to white, the same alpha mode in the next frame must reach GL again.
TEST_F(FrameStepTest, AlphaModeHoldsAcrossTheFrameReset) {
    for (int frame = 0; frame < 3; ++frame) {
        setAlphaMode(-0.5);
        EXPECT_EQ(currentAlpha(), 0.5f) << "frame " << frame;
        resetFrameRenderState();
        EXPECT_EQ(currentAlpha(), 1.0f) << "frame " << frame;
    }
}

} // namespace
} // namespace tdl
