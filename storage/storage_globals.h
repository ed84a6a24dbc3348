// The storage folder's engine-wide variables, in one place: each with its meaning, its unit
// and the thread that owns it. The headers of the archive, the INI commands and the text-line
// file include this one; each variable is defined beside the code that owns it.
#pragma once

namespace tdl {

struct ArchiveSlot;
struct IniFile;
struct TextLineFile;

// Archive slot of memory-file names for the loaders; null outside the run; main thread.
extern ArchiveSlot* mediaArchiveSlot;
// Archive slot of temporary files for the movie player; null outside the run; main thread.
extern ArchiveSlot* movieArchiveSlot;

// The INI commands' document; null until the first command and after the exit; main thread.
extern IniFile* sharedIni;
// The numbered text-line file the text-line commands hold, zero (no name) at start; main thread.
extern TextLineFile textLineFile;

} // namespace tdl
