// The program entry: command line, project settings, start-up, the game, its loop
// function, and the end of the run.
#pragma once
#include "platform/window.h"

#include <cstdint>

namespace tdl {

// Called once by the program's main; never returns in practice (the run ends inside
// endApplication). Only the instance and the show flag are used.
int runApplication(ModuleInstance instance, ModuleInstance previousInstance,
                   const char* commandLine, int32_t showFlag);

// A second entry that nothing calls: settings and start-up without running the game.
int initFrameOnlyEntry(ModuleInstance instance, void* unused1, void* unused2);

// A host entry that nothing calls: the texture backup of the graphics object (flag 0 saves
// every sprite's pixels to the temporary backup file, non-zero makes the sprites again from
// it). 1 when that call succeeded, 0 when it failed or there is no graphics object.
int32_t swapTextures(int32_t flag);

} // namespace tdl
