// Start-up, frame and shutdown steps of other subsystems, each doing what exists of its step
// (see the header).
#include "frame/subsystem_steps.h"

#include "audio/sound_device.h"
#include "engine3d/lumora3d.h"
#include "frame/window_proc.h"
#include "graphics/font_commands.h"
#include "graphics/screen_commands.h"
#include "graphics/fonts.h"
#include "input/mice.h"
#include "net/socket_layer.h"
#include "platform/window.h"
#include "runtime/dll_binding.h"
#include "runtime/runtime_errors.h"
#include "runtime/error_log.h"
#include "storage/packed_archive.h"

#include <new>

namespace tdl {

bool createEngine3D(OpenGLLumora& g) {
    Lumora3D* e = new (std::nothrow) Lumora3D();
    if (e == nullptr) return false;
    if (!constructLumora3D(*e, g)) {
        deleteLumora3D(e);
        return false;
    }
    engine3D = e;
    return true;
}

void applyStartupWindowMode(OpenGLLumora& g, bool) { showWindow(g.window); }

void createArchiveSlots() {
    movieArchiveSlot = newArchiveSlot();
    mediaArchiveSlot = newArchiveSlot();
}
void aimArchiveSlotsAtProgramFile(const char* programPath) {
    resetArchiveSlots(programPath, programPath);
}

void installStartupFont(OpenGLLumora& g) { installBuiltInFont(g, 0); }

void loadDefaultFont(OpenGLLumora&, const char* const* names, int count) {
    for (int i = 0; i < count; ++i) {
        StringValue name(names[i]);
        if (resolveCommandFileName(name)) {
            loadFontCommand(name, 0);
            break;
        }
    }
    setCurrentFont(0, 1.0);
}
void hideStartupWindow(OpenGLLumora&) {}
// The window procedure's module registers the two pointer functions before the entry; once
// bound, mouse input is asked to arrive as pointer messages too.
void bindPointerFunctions() {
    resolveAllDeclares();
    if (enableMouseInPointerBound != nullptr) {
        appendErrorLog("Win8+ mouse as pointer\n");
        enableMouseInPointerBound(1);
    } else {
        printToStderr(StringValue(
            "!!! EnableMouseInPointer() not found in user32.dll. If this is >=Win8, you get no mouse messages.\n"));
    }
}
void createSoundObjects(WindowHandle window) {
    soundDevice = new SoundDevice;
    constructSoundDevice(*soundDevice);
    soundSlots = new SoundSlot[SOUND_SLOT_COUNT];
    for (int32_t i = 0; i < SOUND_SLOT_COUNT; ++i) constructSoundSlot(soundSlots[i]);
    openSoundDevice(*soundDevice, window);
    setSoundWindow(*soundDevice, graphicsEngine != nullptr ? graphicsEngine->window : nullptr);
}

void endShadowPass() {
    if (engine3D != nullptr) closeShadowPass(*engine3D);
}
void checkMusicLoopStep() {}

void resetMouseReferences(InputState& state) {
    MouseReading reading;
    for (uint32_t i = 0; i < state.mice.count; ++i) readMouseState(state, &reading, true);
}

void readMouseSnapshot(int32_t values[4]) {
    getMouseStateCommand(&values[0], &values[1], &values[2], &values[3]);
}

bool controllerActive() { return false; }

// Only the viewport: the engine has no 3D texture mode or shaders to reset.
void resetViewportAndShaders(OpenGLLumora&) {
    if (graphicsEngine != nullptr) setViewportCommand(0, 0, 0, 0);
}

void stopMusicForShutdown() {}
// Sixteen releases beyond any taken: the last ones repeat the final clean-up, so no socket
// stays open.
void releaseSocketLayerForShutdown() {
    for (int i = 0; i < 16; ++i) netShutdown();
}
void destroySoundObjects() {
    if (soundSlots != nullptr) {
        for (int32_t i = SOUND_SLOT_COUNT - 1; i >= 0; --i) destroySoundSlot(soundSlots[i]);
        delete[] soundSlots;
        soundSlots = nullptr;
    }
    if (soundDevice != nullptr) {
        releaseSoundDevice(*soundDevice);
        delete soundDevice;
        soundDevice = nullptr;
    }
}
void destroyEngine3D() {
    deleteLumora3D(engine3D);
    engine3D = nullptr;
}
void destroyArchiveSlots() {
    deleteArchiveSlot(movieArchiveSlot);
    movieArchiveSlot = nullptr;
    deleteArchiveSlot(mediaArchiveSlot);
    mediaArchiveSlot = nullptr;
}

} // namespace tdl
