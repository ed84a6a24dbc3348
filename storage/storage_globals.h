// The storage folder's engine-wide variables, in one place: each with its meaning, its unit
// and the thread that owns it. The headers of the archive and the INI commands include this
// one; each variable is defined beside the code that owns it.
#pragma once

namespace tdl {

struct ArchiveSlot;
struct IniFile;

// Archive slot of memory-file names for the loaders; null outside the run; main thread.
extern ArchiveSlot* mediaArchiveSlot;
// Archive slot of temporary files for the movie player; null outside the run; main thread.
extern ArchiveSlot* movieArchiveSlot;

// The INI commands' document; null until the first command and after the exit; main thread.
extern IniFile* sharedIni;

} // namespace tdl
