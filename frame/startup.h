// Program start-up: creates the engine objects in their fixed order.
#pragma once
#include "frame/frame_globals.h"
#include "frame/settings.h"
#include "platform/window.h"
#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// The start-up sequence; returns false when the display could not be created (only the
// graphics object exists then).
bool startEngine(ModuleInstance instance, int32_t showFlag, const StringValue& title);

} // namespace tdl
