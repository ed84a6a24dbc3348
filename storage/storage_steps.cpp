// The archive's steps of start-up and shutdown (see storage_steps.h).
#include "storage/storage_steps.h"

#include "storage/packed_archive.h"

namespace tdl {

void createArchiveSlots() {
    movieArchiveSlot = newArchiveSlot();
    mediaArchiveSlot = newArchiveSlot();
}

void aimArchiveSlotsAtProgramFile(const char* programPath) {
    resetArchiveSlots(programPath, programPath);
}

void destroyArchiveSlots() {
    deleteArchiveSlot(movieArchiveSlot);
    movieArchiveSlot = nullptr;
    deleteArchiveSlot(mediaArchiveSlot);
    mediaArchiveSlot = nullptr;
}

} // namespace tdl
