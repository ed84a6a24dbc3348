// The sound and music steps of start-up, the frame step and shutdown. frame/ calls them in
// its fixed order; each does its subsystem's part of that step. Main thread only.
#pragma once

#include "platform/window.h"

namespace tdl {

// Start-up: the sound device, then the SOUND_SLOT_COUNT empty sound slots in index order; the
// device is opened on the window and given the graphics object's window.
void createSoundObjects(WindowHandle window);

// Frame step, idle wait and pause loop: restarts looping music whose restart time has
// passed. No music plays in this engine yet, so there is nothing to restart: does nothing.
void checkMusicLoopStep();

// Shutdown, first of the objects: music stopped and its window closed. No music plays in
// this engine yet: does nothing.
void stopMusicForShutdown();

// Shutdown: the sound slots from last to first, then the sound device; both pointers null.
// Does nothing for objects that were never made.
void destroySoundObjects();

} // namespace tdl
