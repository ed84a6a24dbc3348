// Build texts for the runtime tests, in place of those a compiled game supplies.
#include "system/platform_info.h"

namespace tdl {

StringValue getCompiledStamp() {
    return StringValue("Jan  2 2026-03:04:05");
}
StringValue getHostIdText() {
    return StringValue("0badf00d");
}
StringValue getVersionText() {
    return StringValue("009.042");
}

} // namespace tdl
