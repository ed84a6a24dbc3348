// Steps of start-up, the frame step and shutdown whose engine objects belong to other
// subsystems (3D engine, archive, fonts, display modes, delay-loaded functions, sound,
// music, mice and controllers). Each keeps its place in the fixed order.
#pragma once
#include "graphics/graphics_object.h"
#include "input/input_state.h"

#include <cstdint>

namespace tdl {

// Start-up: the 3D object bound to the graphics object (constructLumora3D, engine3D). False,
// with engine3D left null, when it cannot be allocated: start-up then stops.
bool createEngine3D(OpenGLLumora& g);
// Start-up: the window is shown as created, which also raises it and gives it input focus;
// the fullscreen flag is not applied here.
void applyStartupWindowMode(OpenGLLumora& g, bool fullscreen);
// Start-up: the movie slot, then the media slot; then both aimed at the program file
// (resetArchiveSlots).
void createArchiveSlots();
void aimArchiveSlotsAtProgramFile(const char* programPath);
// Start-up: installBuiltInFont(slot 0).
void installStartupFont(OpenGLLumora& g);
// Start-up: the first default font name that resolves (resolvePackedPath) is loaded into
// slot 0 (loadFontCommand); then setCurrentFont(0, 1.0).
void loadDefaultFont(OpenGLLumora& g, const char* const* names, int count);
// Start-up: hideWindowForDialog before the window is hidden.
void hideStartupWindow(OpenGLLumora& g);
// Start-up: resolveAllDeclares; then, when "EnableMouseInPointer" was bound, the log line
// "Win8+ mouse as pointer" and the call with TRUE, else the line about it on standard error.
void bindPointerFunctions();
// Start-up: sound device, 4096 sound slots, opened on the window.
void createSoundObjects(WindowHandle window);

// Frame step: end an open 3D shadow pass (setShadowPass on engine3D with off).
void endShadowPass();
// Frame step and waits: restart looping music whose restart time has passed.
void checkMusicLoopStep();
// Frame step: read the mouse state with reset once per mouse record (on the active
// record), so every reference point moves to the current position.
void resetMouseReferences(InputState& state);
// Idle wait: the four values of the mouse-state command (x, y, buttons 1 and 2).
void readMouseSnapshot(int32_t values[4]);
// Idle wait: true when a game controller shows activity.
bool controllerActive();
// 2D reset: viewport to the whole (virtual) screen, 3D texture mode 0, shaders off.
void resetViewportAndShaders(OpenGLLumora& g);

// Shutdown counterparts, in shutdown order.
void stopMusicForShutdown();
void releaseSocketLayerForShutdown();
void destroySoundObjects();
void destroyEngine3D();
void destroyArchiveSlots();

} // namespace tdl
