// Blocking waits and the on-screen text entry (see the header).
#include "frame/blocking_waits.h"

#include "frame/frame_step.h"
#include "graphics/backgrounds.h"
#include "graphics/font_commands.h"
#include "graphics/graphics_object.h"
#include "graphics/present.h"
#include "input/char_queue.h"
#include "input/input_state.h"
#include "input/keyboard.h"
#include "input/mice.h"
#include "runtime/number_text.h"

namespace tdl {

namespace {

void drainCharacters() {
    if (inputState == nullptr) return;
    while (popInputCharFlag(*inputState) != 0) {
    }
}

bool mouseButtonDown() {
    return inputState != nullptr && isAnyMouseButtonDown(*inputState);
}

// Waits for the button state to become `down`, pumping messages (the pointer slots change
// only through them) and sleeping between reads so the processor stays idle. With
// idleSteps the wait also runs the idle wait step, as the wait for a press does.
void waitForButtonState(bool down, bool idleSteps) {
    while (mouseButtonDown() != down) {
        pumpWhileWaiting(graphicsEngine);
        if (idleSteps) idleWaitStep();
    }
}

void drawEntry(const StringValue& text, bool cursorOn, double x, double y, int32_t proportional) {
    if (graphicsEngine == nullptr) return;
    drawBackground(*graphicsEngine, TEXT_ENTRY_BACKGROUND_SLOT);
    if (cursorOn) {
        StringValue shown(text);
        stringAppendChar(shown, '_');
        printTextCommand(shown, x, y, proportional);
    } else {
        printTextCommand(text, x, y, proportional);
    }
}

} // namespace

void waitForKey() {
    drainCharacters();
    // Each pass: the wait-pass checks, the pump with the game's hook and a short sleep, then
    // the idle wait step; the sleep keeps a held key (which ends the idle step at once) from
    // spinning the processor.
    for (;;) {
        pumpWhileWaiting(graphicsEngine);
        idleWaitStep();
        if (inputState == nullptr || popInputCharFlag(*inputState) != 0) break;
    }
    drainCharacters();
}

void waitForMouseButton() {
    waitForButtonState(false, false);
    waitForButtonState(true, true);
    waitForButtonState(false, false);
}

void inputText(StringValue& text, double x, double y, int32_t proportional) {
    if (graphicsEngine == nullptr || inputState == nullptr) return;
    OpenGLLumora& g = *graphicsEngine;
    grabScreenToBackground(g, TEXT_ENTRY_BACKGROUND_SLOT);
    drawBackground(g, TEXT_ENTRY_BACKGROUND_SLOT);
    printTextCommand(text, x, y, proportional);
    presentFrameAndPoll();
    bool cursorOn = false;
    int32_t idleFrames = 0;
    for (;;) {
        resetFrameRenderState();
        pollKeyboard(*inputState);
        // Characters are bytes 0..255: compare them unsigned.
        const auto c = static_cast<uint8_t>(popInputChar(*inputState));
        if (c == 13 || c == 10) break;
        if (c == 8) {
            if (text.length > 0) {
                --text.length;
                text.buf[text.length] = '\0';
            }
        } else if (c != 0) {
            stringAppendChar(text, static_cast<char>(c));
        } else if (++idleFrames > TEXT_ENTRY_BLINK_FRAMES) {
            cursorOn = !cursorOn;
            idleFrames = 0;
        }
        drawEntry(text, cursorOn, x, y, proportional);
        presentFrameAndPoll();
    }
    deleteBackground(g, TEXT_ENTRY_BACKGROUND_SLOT);
}

void inputTextInt(int32_t* value, double x, double y, int32_t proportional) {
    StringValue text;
    inputText(text, x, y, proportional);
    *value = cStringToInt(text.buf);
}

void inputTextFloat(double* value, double x, double y, int32_t proportional) {
    StringValue text;
    inputText(text, x, y, proportional);
    *value = cStringToDouble(text.buf);
}

} // namespace tdl
