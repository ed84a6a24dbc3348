// The frame step, the per-frame 2D reset, the idle wait step and the pause loop.
#include "frame/frame_step.h"

#include "audio/audio_steps.h"
#include "engine3d/engine3d_steps.h"
#include "frame/end_of_run.h"
#include "graphics/graphics_object.h"
#include "graphics/graphics_steps.h"
#include "graphics/present.h"
#include "graphics/render_state.h"
#include "graphics/screen_commands.h"
#include "input/input_state.h"
#include "input/input_steps.h"
#include "input/keyboard.h"
#include "platform/window.h"
#include "frame/startup.h"
#include "runtime/timer.h"
#include "runtime/error_log.h"

#include <GL/gl.h>

#include <cstdio>

namespace tdl {

int32_t activateRequest = 0;
SubFunction win32MessageHook = nullptr;
int32_t win32MessageHookState = -1;

namespace {

constexpr int IDLE_PASSES = 15;
constexpr int IDLE_PASS_SLEEP_MS = 5;
constexpr int PAUSE_SLEEP_MS = 500;

void pumpWithHook() {
    if (graphicsEngine != nullptr) pumpMessages(*graphicsEngine, lookUpMessageHook());
}

// Brings the window back to the front after a debugger break.
void handleActivateRequest() {
    std::fputs("activate\n", stdout);
    std::fflush(stdout);
    showWindow(mainWindow);
    std::fputs("ok\n", stdout);
    std::fflush(stdout);
    activateRequest = 0;
}

bool escapeDown() {
    return readKeyState(*inputState, KEY_ESCAPE_ALT) != 0 ||
           readKeyState(*inputState, KEY_ESCAPE) != 0;
}

void pauseLoop() {
    appendErrorLog("pause loop in showscreen/hibernate\n");
    while (isPaused != 0 && activateRequest == 0) {
        checkMusicLoopStep();
        pumpWithHook();
        sleepMs(PAUSE_SLEEP_MS);
    }
    appendErrorLog("pause loop ended\n");
}

} // namespace

void waitPassChecks() {
    checkMusicLoopStep();
    if (inputState == nullptr || allowEscape == 0) return;
    pollKeyboardStep();
    if (escapeDown()) endApplication();
}

SubFunction lookUpMessageHook() {
    if (win32MessageHookState == -1) {
        win32MessageHook = findSubByName(StringValue(SUB_WIN32_MSG));
        win32MessageHookState = win32MessageHook != nullptr ? 1 : 0;
    }
    return win32MessageHook;
}

void showScreen() {
    presentFrameAndPoll();
    resetFrameRenderState();
}

void presentFrameAndPoll() {
    if (activateRequest != 0) handleActivateRequest();
    previousFrameTime = frameTime;
    frameTime = getTimerMs();
    // A re-activation asked for while paused is carried out here, so the pause loop does
    // not end and restart (with its two log lines) on every pass until focus returns.
    while (isPaused != 0) {
        idleWaitStep();
        if (activateRequest != 0) handleActivateRequest();
    }
    pollKeyboardAndMice();
    if (inputState != nullptr) {
        if (allowEscape != 0 && escapeDown()) endApplication();
        if (readKeyState(*inputState, KEY_LEFT_ALT) != 0 && readKeyState(*inputState, KEY_F4) != 0)
            endApplication();
    }
    endShadowPass();
    checkMusicLoopStep();
    SubFunction hook = lookUpMessageHook();
    if (graphicsEngine == nullptr) return;
    pumpMessages(*graphicsEngine, hook);
    presentFrame(*graphicsEngine, hook);
}

void resetFrameRenderState() {
    if (graphicsEngine == nullptr) return;
    OpenGLLumora& g = *graphicsEngine;
    clearFrame(g);
    setAlphaTest(g, 1.0f);
    enableCapability(CAP_BLEND);
    // Sent every frame, so that a game's own glBlendFunc lasts no longer than its frame.
    sendRasterState({.blendSource = GL_SRC_ALPHA, .blendDestination = GL_ONE_MINUS_SRC_ALPHA});
    g.drawAlpha = 1.0f;
    // Through the one shared colour cache, so the alpha mode and the 2D core see the white.
    setColour2D(1.0f, 1.0f, 1.0f, 1.0f);
    resetFrameViewport();
    reset3DTextureModeAndShaders();
}

void idleWaitStep() {
    int32_t before[4];
    readMouseSnapshot(before);
    for (int pass = 0; pass < IDLE_PASSES; ++pass) {
        checkMusicLoopStep();
        pumpWithHook();
        if (isPaused != 0) {
            pauseLoop();
            return;
        }
        pollKeyboardAndMice();
        if (inputState != nullptr && allowEscape != 0 && escapeDown()) endApplication();
        for (uint32_t code = 0; code <= 254; ++code)
            if (isKeyDown(code) != 0) return;
        int32_t after[4];
        readMouseSnapshot(after);
        for (int i = 0; i < 4; ++i)
            if (after[i] != before[i]) return;
        if (controllerActive()) return;
        sleepMs(IDLE_PASS_SLEEP_MS);
    }
}

} // namespace tdl
