// The archive's steps of start-up and shutdown. frame/ calls them in its fixed order. Main
// thread only.
#pragma once

namespace tdl {

// Start-up: the movie slot, then the media slot, each new (on, empty, no block, no list).
void createArchiveSlots();
// Start-up: both slots aimed at the program file's full path, so the archive is looked for
// at its end (resetArchiveSlots).
void aimArchiveSlotsAtProgramFile(const char* programPath);

// Shutdown: the movie slot, then the media slot, each releasing what it handed out and
// deleted; both pointers null. Null slots are skipped.
void destroyArchiveSlots();

} // namespace tdl
