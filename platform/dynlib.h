// Dynamic libraries: loading a library by file name, looking functions up by name, and the
// built-in libraries that stand in for system libraries this platform does not have (the
// functions the engine binds by name from user32.dll are provided by the platform layer).
#pragma once

namespace tdl {

// A loaded library; null means none.
using LibraryHandle = void*;

// Loads a library by file name ('\' is taken as '/'). A name of a built-in library
// ("user32.dll", in any letter case) gives that library. Otherwise a name without a folder
// is tried first in the program's folder, then by the system's library search; a name with
// a folder is used as it stands. Libraries are loaded with every symbol bound at once and
// stay in memory until the process exits, even after closeLibrary, so addresses taken from
// them stay valid while exit handlers run. Null when the library cannot be loaded.
LibraryHandle openLibrary(const char* name);

// Address of an exported function or variable, or null when the library has none of that
// name (looked up with its letter case unchanged).
void* findLibrarySymbol(LibraryHandle library, const char* name);

// Releases the engine's reference to a library; built-in libraries ignore it.
void closeLibrary(LibraryHandle library);

// Adds a function to a built-in library's table under an exported name, so that binding that
// name from that library gives `address`. The table starts with the platform's own
// functions (the pointer functions of platform/events.h in user32.dll). A second
// registration of a name replaces the first. False for a library that is not built in.
bool registerBuiltInFunction(const char* library, const char* name, void* address);

} // namespace tdl
