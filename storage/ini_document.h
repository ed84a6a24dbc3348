// IniFile: one INI document in memory (sections of key/value pairs in file order), its
// loading from a file, an archive entry or a memory-file name, lookups, changes, and the
// write-back in the engine's file format.
#pragma once

#include "runtime/grow_array.h"
#include "runtime/string_value.h"

#include <cstdint>
#include <memory>

namespace tdl {

// Growth parameters of the document's arrays.
constexpr uint32_t INI_SHARED_SECTIONS_STEP = 128; // sections of the shared document when built
constexpr uint32_t INI_SHARED_SECTIONS_MINIMUM = 512;
constexpr uint32_t INI_LOADED_SECTIONS_STEP = 16; // sections from the first load on
constexpr uint32_t INI_LOADED_SECTIONS_MINIMUM = 8;
constexpr uint32_t INI_PENDING_PAIRS_STEP = 32; // the parser's pending pairs (kept by its sections)
constexpr uint32_t INI_PENDING_PAIRS_MINIMUM = 32;
constexpr uint32_t INI_PUT_PAIRS_STEP = 128; // pairs of a section created by a put
constexpr uint32_t INI_PUT_PAIRS_MINIMUM = 512;

// Where each name (A-Z read as a-z) first occurs in an array of sections or pairs, so that a
// lookup or put in a long array takes constant time. Built by the first lookup in an array
// of more than a few elements and kept by the changes the functions below make; elements
// appended directly are taken in by the next lookup.
struct IniNameIndex;
struct IniNameIndexDeleter {
    void operator()(IniNameIndex* index) const;
};
using IniNameIndexPointer = std::unique_ptr<IniNameIndex, IniNameIndexDeleter>;

struct IniPair {
    StringValue key;
    StringValue value;
};

// Movable (the section array moves its elements when it grows), not copyable: copies go
// through iniSectionAssign.
struct IniSection {
    StringValue name;
    GrowArray<IniPair> pairs{INI_PUT_PAIRS_STEP, INI_PUT_PAIRS_MINIMUM};
    mutable IniNameIndexPointer keyIndex; // of pairs; none until a lookup needs it

    IniSection() = default;
    IniSection(IniSection&& other) noexcept;
    IniSection& operator=(IniSection&& other) noexcept; // other is left empty
};

struct IniFile {
    GrowArray<IniSection> sections{INI_SHARED_SECTIONS_STEP, INI_SHARED_SECTIONS_MINIMUM};
    StringValue fileName; // the name loaded from, after the archive lookup; "" for none
    uint8_t dirty = 0;    // 1 after a put changed the document
    // 1 when fileName names a file that exists but could not be read whole at the load (a
    // writer held it, or a read failed): the document lacks its pairs, so it is never saved
    // over that file.
    uint8_t unread = 0;
    mutable IniNameIndexPointer sectionIndex; // of sections; none until a lookup needs it
};

// Replaces the document by the file's sections. The name goes through resolvePackedPath
// (storage/packed_archive.h) and is used unchanged when that finds nothing; fileName
// becomes the result, so a document read from the archive carries a memory-file name. A
// file that cannot be opened leaves the document empty (no error is recorded); when the file
// exists all the same, or a read fails before its end, unread is set. Lines of any length
// are read whole; the text of a line after a zero byte is ignored.
void iniLoad(IniFile& document, const StringValue& name);

// Writes the document to fileName, replacing the file, when dirty is 1 and fileName is not
// empty: "[" name "]" and key "=" value lines, each ended by CR LF. dirty stays as it is.
// A memory-file name is never written (documents from the archive are read-only) and that
// counts as nothing to write. False when a write was due and the file could not be created
// or written, or the document is unread (its file was never read whole, so writing it would
// cost the pairs the file holds); the old file then stays as it was.
bool iniSave(IniFile& document);

// A copy of the value of key in the first section named section (both compared ignoring
// ASCII case); a copy of defaultValue when that section or key is missing. Later sections
// of the same name are never searched.
StringValue iniGetValue(const IniFile& document, const StringValue& section, const StringValue& key,
                        const StringValue& defaultValue);
StringValue iniGetValue(const IniFile& document, const char* section, const char* key,
                        const StringValue& defaultValue);

// The first section named section (compared ignoring ASCII case), the one iniGetValue
// searches; null when there is none.
const IniSection* iniFindSection(const IniFile& document, const char* section);

// Sets, adds or removes in the document. With a non-empty key: the first section named
// section is found or appended (also for an empty value); then the first pair of key has
// its value replaced, or is removed for an empty value (the section's last pair takes its
// place), or a new pair is appended; every change sets dirty. With an empty key: the first
// section named section is removed (the document's last section takes its place) and dirty
// is set; nothing when there is none. False only when memory ran out (nothing changed).
bool iniPutValue(IniFile& document, const char* section, const StringValue& key,
                 const StringValue& value);

// Destroys every section, frees the section storage, empties fileName and clears dirty and
// unread. The growth parameters stay.
void iniClear(IniFile& document);

// Copies source's name and pairs into destination, whose pair storage takes source's
// growth parameters and is reserved to source's capacity. False when memory ran out
// (destination then holds the name and no pairs).
bool iniSectionAssign(IniSection& destination, const IniSection& source);

// Makes room for count pairs by the GrowArray rule: 1, or 0 when memory runs out.
int32_t reserveStringPairArray(GrowArray<IniPair>& pairs, uint32_t count);

// Destroys the pairs (count 0) and, with freeStorage, frees the storage too.
void clearStringPairArray(GrowArray<IniPair>& pairs, bool freeStorage);

// True when the C strings are equal ignoring ASCII case; null is the empty text.
bool iniNamesEqual(const char* a, const char* b);

} // namespace tdl
