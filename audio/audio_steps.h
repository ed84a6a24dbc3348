// The sound and music steps of start-up, the frame step and shutdown. frame/ calls them in
// its fixed order; each does its subsystem's part of that step. Main thread only.
#pragma once

#include "platform/window.h"

namespace tdl {

// Start-up: the sound device, then the SOUND_SLOT_COUNT empty sound slots in index order; the
// device is opened on the window and given the graphics object's window.
void createSoundObjects(WindowHandle window);

// Frame step, idle wait, pause loop and blocking waits: restarts looping music whose
// restart time has passed (checkMusicLoop).
void checkMusicLoopStep();

// Shutdown, first of the objects: a movie under way stopped (its stream off the mixer before
// it is freed), then the music stopped and closed.
void stopMusicForShutdown();

// Shutdown: the sound slots from last to first, then the sound device; both pointers null.
// Does nothing for objects that were never made.
void destroySoundObjects();

} // namespace tdl
