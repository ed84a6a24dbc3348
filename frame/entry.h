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

} // namespace tdl
