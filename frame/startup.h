// Program start-up: creates the engine objects in their fixed order.
#pragma once
#include "frame/frame_globals.h"
#include "platform/window.h"
#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// Installs the hooks through which the layers below frame reach it: the end of the run and
// the shutdown sequence (runtime/end_of_run_hooks.h), the window procedure for the message
// pump (graphics/present.h) and the 3D shadow-pass step of the screen commands. The first
// step of startEngine.
void installFrameHooks();

// The start-up sequence, after installFrameHooks; returns false when the display could not be
// created (only the graphics object exists then).
bool startEngine(ModuleInstance instance, int32_t showFlag, const StringValue& title);

} // namespace tdl
