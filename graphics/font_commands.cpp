// The font, text and picture commands: argument conversion, the fallbacks of the loads and
// the picture shown for a time.
#include "graphics/font_commands.h"

#include "graphics/backgrounds.h"
#include "graphics/draw_commands.h"
#include "graphics/fonts.h"
#include "graphics/graphics_object.h"
#include "graphics/present.h"
#include "graphics/render_state.h"
#include "graphics/text_drawing.h"
#include "runtime/numeric_helpers.h"
#include "runtime/runtime_errors.h"
#include "runtime/timer.h"
#include "storage/packed_archive.h"

namespace tdl {
namespace {

// This is the default frame step: present the frame, then reset the render state, so the next pass
// starts from the defaults.
void presentAndReset() {
    if (graphicsEngine == nullptr) return;
    presentFrame(*graphicsEngine, nullptr);
    resetRenderState(*graphicsEngine);
}

bool validFontSlot(int32_t slot) {
    // The unsigned cast turns a negative slot into a huge value, so one comparison rejects both
    // slots below 0 and slots at FONT_COUNT or above.
    return static_cast<uint32_t>(slot) < FONT_COUNT;
}

// Error 3, slot 0 deleted, clear colour black: a picture that cannot be shown.
void failPicture(OpenGLLumora& g) {
    // The order is: error raised, background slot 0 deleted, clear colour black. Nothing is drawn.
    raiseRuntimeError(ERR_NO_SUCH_FILE);
    deleteBackground(g, 0);
    setClearColour(g, 0);
}

} // namespace

// A replaceable hook that runs once per pass of the timed picture and once at its end.
PictureFrameStep pictureFrameStep = presentAndReset;
int32_t currentFont = 0;

void printTextCommand(const StringValue& text, double x, double y, int32_t proportional) {
    if (graphicsEngine == nullptr) return;
    drawText(*graphicsEngine, currentFont, text.buf, static_cast<float>(x), static_cast<float>(y),
             0.0f, proportional != 0, true);
}

int32_t getTextWidthCommand(const StringValue& text, int32_t proportional) {
    if (graphicsEngine == nullptr) return 0;
    return getTextWidth(*graphicsEngine, currentFont, text.buf, proportional != 0);
}

int32_t getTextWidthAliasCommand(const StringValue& text, int32_t proportional) {
    return getTextWidthCommand(text, proportional);
}

void setCurrentFont(int32_t slot, double scale) {
    if (!validFontSlot(slot)) {
        // An out-of-range slot leaves the current font and every scale unchanged.
        raiseRuntimeError(ERR_OUT_OF_MEMORY);
        return;
    }
    currentFont = slot;
    if (graphicsEngine != nullptr) graphicsEngine->fontScale[slot] = static_cast<float>(scale);
}

int32_t getCurrentFontCommand() {
    return currentFont;
}

void loadFontCommand(const StringValue& name, int32_t slot) {
    clearLastError();
    if (!validFontSlot(slot)) {
        raiseRuntimeError(ERR_OUT_OF_MEMORY);
        return;
    }
    // The range is checked before the graphics object, so the error is raised even when there is
    // none.
    if (graphicsEngine == nullptr) return;
    OpenGLLumora& g = *graphicsEngine;
    if (name.length == 0) {
        // An empty name only frees the slot. The current font and its scale stay as they were, and
        // no error is raised.
        loadFontFile(g, slot, ""); // fails and frees the slot
        return;
    }
    // The slot becomes current at scale 1.0 before loading, so a fallback installs the built-in
    // font into the current slot, which then sets scale 4.0.
    currentFont = slot;
    g.fontScale[slot] = 1.0f;
    StringValue path = name;
    // resolveCommandFileName takes a non-const reference, so it is given a copy of the name.
    if (resolveCommandFileName(path) && loadFontFile(g, slot, path.buf)) return;
    raiseRuntimeError(ERR_NO_SUCH_FILE);
    installBuiltInFont(g, slot);
}

void getFontSizeCommand(double& w, double& h) {
    w = h = 0.0;
    // Both outputs are zeroed first, so an early return yields 0 and 0.
    if (graphicsEngine == nullptr || !validFontSlot(currentFont)) return;
    const FontCellSize cell = getFontCellSize(*graphicsEngine, currentFont);
    const float scale = graphicsEngine->fontScale[currentFont];
    // The built-in font's cell of 8 at scale 4.0 gives 32 by 32.
    w = static_cast<float>(cell.w) * scale;
    h = static_cast<float>(cell.h) * scale;
}

void getFontSizeIntCommand(int32_t& w, int32_t& h) {
    double rw = 0.0, rh = 0.0;
    getFontSizeCommand(rw, rh);
    w = truncToInt32(rw);
    h = truncToInt32(rh);
}

int32_t findFreeFontCommand() {
    return graphicsEngine ? findFreeFont(*graphicsEngine) : -1;
}

void setClearColourCommand(int32_t colour) {
    if (graphicsEngine == nullptr) return;
    // Slot 0 is deleted first so that the new clear colour is not hidden behind a picture.
    deleteBackground(*graphicsEngine, 0);
    setClearColour(*graphicsEngine, colour);
}

void loadBackgroundPictureCommand(const StringValue& name) {
    clearLastError();
    if (graphicsEngine == nullptr) return;
    OpenGLLumora& g = *graphicsEngine;
    StringValue path = name;
    if (resolveCommandFileName(path) && loadBackgroundImage(g, 0, path.buf)) {
        drawBackground(g, 0);
        return;
    }
    failPicture(g);
}

void grabScreenToBackgroundCommand() {
    if (graphicsEngine != nullptr) grabScreenToBackground(*graphicsEngine, 0);
}

void showPictureFading(const StringValue& name, int32_t time) {
    clearLastError();
    if (graphicsEngine == nullptr) return;
    StringValue path = name;
    // Only a name that fails to resolve stops here. A resolved file that will not load still runs
    // the timed loop, with slot 1 empty.
    if (!resolveCommandFileName(path)) {
        failPicture(*graphicsEngine);
        return;
    }
    // Slot 2 holds the old screen and slot 1 the new picture. Deleting slot 0 and clearing to
    // black leaves only these two visible.
    grabScreenToBackground(*graphicsEngine, 2);
    loadBackgroundImage(*graphicsEngine, 1, path.buf); // a failed load leaves slot 1 empty
    deleteBackground(*graphicsEngine, 0);
    setClearColour(*graphicsEngine, 0);

    // The end time is held as a double: a float loses whole milliseconds after a few hours
    // of run time and the loop would end early or late.
    const float span = static_cast<float>(time);
    const double end = getTimerMsSinceStart() + span;
    OpenGLLumora& g = *graphicsEngine;
    // The first pass draws the old screen additively at 0.9 and the new picture at 0.1. Each later
    // pass uses the remaining fraction of the time, so the old screen fades out as the new one
    // grows.
    float a = 0.9f;
    for (;;) {
        setAlphaMode(a);
        drawBackground(g, 2);
        setAlphaMode(1.0f - a);
        drawBackground(g, 1);
        pictureFrameStep();
        // With time 0 there is exactly one pass. A negative time also ends after one pass: with
        // time -5, the end is the start minus 5, so r = (-5 - elapsed) / -5 is above 1.
        if (span == 0.0f) break;
        const float r = static_cast<float>((end - getTimerMsSinceStart()) / span);
        // Written as a negation so that a NaN ratio also ends the loop.
        if (!(r > 0.0f && r < 1.0f)) break;
        a = r;
    }
    // Blending goes off, the picture is drawn opaque and grabbed into slot 0 so it stays as the
    // background, the working slots are freed, and one last frame is presented.
    setAlphaMode(0.0);
    drawBackground(g, 1);
    grabScreenToBackground(g, 0);
    deleteBackground(g, 1);
    deleteBackground(g, 2);
    pictureFrameStep();
}

} // namespace tdl
