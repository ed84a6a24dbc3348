// Whether the current OpenGL context offers an entry point of a given name. The loader
// answers every name with some address, so the answer comes from a table of entry points
// (built from the installed OpenGL headers) with the version or extension that provides
// each, checked against the context's version and extension string.
#pragma once

namespace tdl {

// True when a context is current and it provides the named entry point (letter case
// matters). The swap-interval entry point "wglSwapIntervalEXT" is provided when the display
// found a working swap interval. No context, or an unknown name, is false.
bool glEntryPointAvailable(const char* name);

// The rule for given facts of a context: version major.minor and its extension string.
bool glEntryPointProvided(const char* name, const char* extensions, int major, int minor);

} // namespace tdl
