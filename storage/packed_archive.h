// The packed archive appended to a carrier file (normally the program file) and the two
// archive slots that look names up in it: an existing file or memory-file name is used as it
// is, otherwise the entry of the same base name is unpacked into a memory-file block (media
// slot) or a temporary file (movie slot). The engine only reads archives. Main thread only.
#pragma once

#include "storage/storage_globals.h"
#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// The three bytes at carrier size - 7 that mark an archive.
constexpr char ARCHIVE_MAGIC[] = "hmP";
// Size of the path buffers of a slot and of the lookup's destination.
constexpr int ARCHIVE_PATH_SIZE = 1024;
// Size of the buffer an entry name is read into (255 bytes and a terminator).
constexpr int ARCHIVE_ENTRY_NAME_SIZE = 256;
// Prefix of the temporary files the movie slot extracts, before the two letters.
constexpr char ARCHIVE_TEMP_PREFIX[] = "hmp";

// A node of the slot's list; nothing in the engine fills the list, reset and teardown free it.
struct ArchiveListNode {
    ArchiveListNode* next;
};

// The directory a slot read from its carrier (packed_archive.cpp).
struct ArchiveDirectory;

struct ArchiveSlot {
    uint8_t enabled;                      // 1: lookups may search the archive; 0: off until reset
    char archivePath[ARCHIVE_PATH_SIZE];  // path or memory-file name of the carrier
    char lastTempFile[ARCHIVE_PATH_SIZE]; // file extracted by the last lookup; "" when none
    uint8_t* lastMemBlock; // block unpacked by the last lookup (owned); null when none
    ArchiveListNode* list; // list head, null
    // The carrier's directory, read in one go by the first lookup that needed it and kept
    // (owned) while the carrier stays the same file (device, number, size and times) or the
    // same block of the same size, with the same trailer; freed by reset and teardown. Null
    // when none was read. A carrier rewritten in place within one tick of the file times and
    // to the same size and trailer is not noticed; carriers are replaced, not rewritten.
    ArchiveDirectory* directory;
};

// Looks name up through slot into destination (ARCHIVE_PATH_SIZE bytes). First releases
// what the slot's previous lookup handed out (its block is unregistered and freed, its
// temporary file deleted). 1 when destination holds a usable name: name itself for a
// memory-file name or an existing file (not a folder); else the entry of the archive whose
// name equals name's base name (after the last '/' or '\'), ignoring ASCII case, unpacked
// into a registered block named by a memory-file name (wantMemory) or into a temporary file
// "hmp" + two letters + entry name in the temporary folder (created exclusively, mode 0600).
// A damaged entry unpacks to 0 bytes and still gives 1. On 0 destination holds "" after a
// failed read of the magic or directory offset and when no entry matches (slot stays on),
// and name when the slot is off, the carrier cannot be opened, is shorter than 7 bytes or
// lacks the magic (these three switch the slot off, except a carrier that cannot be opened
// only because a writer holds it at that moment: readers share it, and a writer's hold
// passes), or the temporary file cannot be made.
// A null or empty name, or one longer than 1023 characters, gives 0 with "" (nothing else
// done after the release). A null slot behaves as a slot switched off.
int32_t resolveThroughArchive(ArchiveSlot* slot, const char* name, char* destination,
                              bool wantMemory);

// Looks name up through mediaArchiveSlot with memory results. On 1 name becomes the result
// (its buffer may grow to 1024 bytes); on 0 it keeps its text. Empty text: 0 at once.
int32_t resolvePackedPath(StringValue& name);

// The file-name resolution of the load commands (pictures, fonts, sprites, sounds), in
// place: resolvePackedPath, so an existing file or memory-file name stays as it is and an
// archive entry becomes the memory-file name of its unpacked block. True when resolved.
bool resolveCommandFileName(StringValue& name);

// Gives mediaArchiveSlot mediaPath and movieArchiveSlot moviePath as carriers and switches
// both on, after releasing what each handed out and freeing its list. Null slots are skipped.
void resetArchiveSlots(const char* mediaPath, const char* moviePath);

// A new slot: on, empty texts, no block, no list (start-up creates the movie slot first).
ArchiveSlot* newArchiveSlot();
// Releases what the slot handed out, frees its list and deletes it (shutdown: movie slot
// first). Null is ignored.
void deleteArchiveSlot(ArchiveSlot* slot);

} // namespace tdl
