// IniFile: parsing an INI text line by line into sections, lookups and changes, and the
// write-back as "[name]" and "key=value" lines ended by CR LF.
#include "storage/ini_document.h"

#include "platform/files.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"
#include "storage/packed_archive.h"

#include <cstring>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tdl {

// An open-addressing table (linear probing, at most half full) of each name's hash and the
// position of its first element; names are compared through the array itself, so the
// table holds no copies of them. The later positions of a repeated name (which only a
// loaded file gives) are kept in a set of their own.
struct IniNameIndex {
    static constexpr uint32_t NONE = UINT32_MAX;
    struct Slot {
        uint32_t hash = 0;
        uint32_t first = NONE; // NONE: the slot is empty
        uint32_t later = NONE; // the name's entry in laterSets, NONE for one element
    };
    std::vector<Slot> slots; // empty, or a power of two of them
    uint32_t used = 0;
    std::vector<std::set<uint32_t>> laterSets;
    std::vector<uint32_t> freeSets; // entries of laterSets not in use
    uint32_t covered = 0;           // elements 0 .. covered - 1 are indexed
};

void IniNameIndexDeleter::operator()(IniNameIndex* index) const {
    delete index;
}

namespace {

// Hands from's storage and growth parameters to to (whose storage is freed first).
void takePairs(GrowArray<IniPair>& to, GrowArray<IniPair>& from) {
    to.release();
    to.data = from.data;
    to.count = from.count;
    to.capacity = from.capacity;
    to.growthStep = from.growthStep;
    to.minimumCapacity = from.minimumCapacity;
    from.data = nullptr;
    from.count = 0;
    from.capacity = 0;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// The hash of a name with A-Z read as a-z, up to its first zero byte (as iniNamesEqual
// compares): FNV-1a, then mixed so that linear probing finds few neighbours.
uint32_t foldedHash(const char* name) {
    uint32_t h = 2166136261u;
    for (const char* p = name != nullptr ? name : ""; *p != 0; ++p)
        h = (h ^ static_cast<unsigned char>(lowerAscii(*p))) * 16777619u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    return h ^ (h >> 16);
}

// The separators the parser skips between parts of a line.
bool isLineBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where a name or key ends.
bool isNameStop(char c) {
    return c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '=';
}

const char* skipBlanks(const char* p) {
    while (isLineBlank(*p))
        ++p;
    return p;
}

const char* nameEnd(const char* p) {
    while (!isNameStop(*p))
        ++p;
    return p;
}

StringValue textOf(const char* begin, const char* end) {
    StringValue text;
    const auto n = static_cast<int32_t>(end - begin);
    if (n > 0) {
        char* buffer = stringReserveBuffer(text, n);
        std::memcpy(buffer, begin, static_cast<size_t>(n));
        buffer[n] = 0;
        text.length = n;
    }
    return text;
}

// The parser's state: the current section name and the pairs read since the last header.
struct IniParser {
    IniFile& document;
    StringValue currentName;
    IniSection pending;

    explicit IniParser(IniFile& target) : document(target) {
        pending.pairs.growthStep = INI_PENDING_PAIRS_STEP;
        pending.pairs.minimumCapacity = INI_PENDING_PAIRS_MINIMUM;
    }

    // Appends a section of the current name holding the pending pairs, if there are any.
    // The section reserves exactly its own pairs (a long section early in the file makes no
    // later one reserve its size) and keeps the pending pairs' growth parameters; the pairs
    // are moved, and the pending storage stays for the next section. Both arrays grow by
    // doubling, so loading takes time in step with the file. A section that cannot be
    // stored (memory running out) is dropped.
    void flushPending() {
        GrowArray<IniPair>& pairs = pending.pairs;
        if (pairs.count == 0) return;
        GrowArray<IniSection>& sections = document.sections;
        if (sections.reserveDoubling(sections.count + 1)) {
            IniSection& added = sections[sections.count];
            added.pairs.growthStep = pairs.growthStep;
            added.pairs.minimumCapacity = pairs.minimumCapacity;
            if (added.pairs.reserveExactly(pairs.count)) {
                added.name = currentName;
                for (uint32_t i = 0; i < pairs.count; ++i)
                    added.pairs[i] = std::move(pairs[i]);
                added.pairs.count = pairs.count;
                ++sections.count;
            }
        }
        clearStringPairArray(pairs, false);
    }

    void parseHeader(const char* p) {
        flushPending();
        const char* start = skipBlanks(p + 1);
        const char* end = nameEnd(start);
        if (end > start && end[-1] == ']') --end;
        if (end > start) currentName = textOf(start, end);
    }

    void parseKeyLine(const char* p) {
        const char* keyEnd = nameEnd(p);
        if (*keyEnd == 0) return;
        const char* q = keyEnd;
        if (*q != '=') {
            q = skipBlanks(q);
            if (*q != '=') return;
        }
        q = skipBlanks(q + 1);
        if (*q == 0) return;
        const char* valueEnd = q + std::strlen(q);
        while (valueEnd > q && static_cast<unsigned char>(valueEnd[-1]) < 32)
            --valueEnd;
        GrowArray<IniPair>& pairs = pending.pairs;
        if (!pairs.reserveDoubling(pairs.count + 1)) return;
        IniPair& pair = pairs[pairs.count++];
        pair.key = textOf(p, keyEnd);
        pair.value = textOf(q, valueEnd);
    }

    void parseLine(const char* line) {
        const char* p = skipBlanks(line);
        if (*p == ';') return;
        if (*p == '[')
            parseHeader(p);
        else
            parseKeyLine(p);
    }
};

// Reads one whole line into line: the reader hands out at most FILE_READER_LINE_SIZE - 1
// bytes per call, so a piece that filled the buffer without reaching the line's end is
// followed by the rest. Text after a zero byte is not kept. False at the end of the data.
bool readWholeLine(FileReader& reader, std::string& line) {
    constexpr int32_t pieceRoom = FILE_READER_LINE_SIZE - 1;
    char piece[FILE_READER_LINE_SIZE];
    line.clear();
    bool any = false;
    bool zeroSeen = false;
    for (;;) {
        const int64_t before = reader.position;
        if (!fileReaderReadLine(reader, piece, FILE_READER_LINE_SIZE)) return any;
        any = true;
        const size_t n = std::strlen(piece);
        if (!zeroSeen) line.append(piece, n);
        // A cut piece moved the position by exactly the bytes it stored, all of them; a
        // line ended by an LF moved it one further.
        const bool cut = reader.position - before == pieceRoom && piece[pieceRoom - 1] != 0;
        if (!cut) return true;
        if (n < static_cast<size_t>(pieceRoom)) zeroSeen = true;
    }
}

void appendText(std::string& out, const StringValue& text) {
    out.append(text.buf, std::strlen(text.buf));
}

// Arrays of fewer elements than this are searched in order; longer ones through an index.
constexpr uint32_t INDEXED_FROM = 17;

const char* nameOf(const IniSection& section) {
    return section.name.buf;
}
const char* nameOf(const IniPair& pair) {
    return pair.key.buf;
}

using Slot = IniNameIndex::Slot;
constexpr uint32_t NOT_FOUND = IniNameIndex::NONE;

// The slot of name, or NOT_FOUND.
template <typename T>
uint32_t slotOf(const IniNameIndex& index, const GrowArray<T>& items, const char* name,
                uint32_t hash) {
    if (index.slots.empty()) return NOT_FOUND;
    const auto mask = static_cast<uint32_t>(index.slots.size() - 1);
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = index.slots[i];
        if (slot.first == NOT_FOUND) return NOT_FOUND;
        if (slot.hash == hash && iniNamesEqual(nameOf(items[slot.first]), name)) return i;
    }
}

void placeSlot(std::vector<Slot>& slots, const Slot& slot) {
    const auto mask = static_cast<uint32_t>(slots.size() - 1);
    uint32_t i = slot.hash & mask;
    while (slots[i].first != NOT_FOUND)
        i = (i + 1) & mask;
    slots[i] = slot;
}

// Notes that the element at position is named name (the array may hold an earlier one).
template <typename T>
void addName(IniNameIndex& index, const GrowArray<T>& items, const char* name, uint32_t position) {
    const uint32_t hash = foldedHash(name);
    const uint32_t at = slotOf(index, items, name, hash);
    if (at != NOT_FOUND) {
        Slot& slot = index.slots[at];
        if (slot.later == NOT_FOUND) {
            if (index.freeSets.empty()) {
                index.laterSets.emplace_back();
                slot.later = static_cast<uint32_t>(index.laterSets.size() - 1);
            } else {
                slot.later = index.freeSets.back();
                index.freeSets.pop_back();
            }
        }
        if (position < slot.first) std::swap(position, slot.first);
        index.laterSets[slot.later].insert(position);
        return;
    }
    if ((static_cast<size_t>(index.used) + 1) * 2 > index.slots.size()) {
        std::vector<Slot> grown(index.slots.empty() ? 64 : index.slots.size() * 2);
        for (const Slot& slot : index.slots)
            if (slot.first != NOT_FOUND) placeSlot(grown, slot);
        index.slots.swap(grown);
    }
    placeSlot(index.slots, Slot{hash, position, NOT_FOUND});
    ++index.used;
}

// Empties a slot, moving the slots after it in its run back so that none is left beyond an
// empty slot from its home.
void removeSlot(IniNameIndex& index, uint32_t at) {
    std::vector<Slot>& slots = index.slots;
    const auto mask = static_cast<uint32_t>(slots.size() - 1);
    for (uint32_t next = (at + 1) & mask; slots[next].first != NOT_FOUND;
         next = (next + 1) & mask) {
        const uint32_t home = slots[next].hash & mask;
        // The slot may move back to at unless its home lies after at, up to next.
        const bool stays = at < next ? (home > at && home <= next) : (home > at || home <= next);
        if (stays) continue;
        slots[at] = slots[next];
        at = next;
    }
    slots[at] = Slot{};
    --index.used;
}

void releaseLater(IniNameIndex& index, Slot& slot) {
    if (slot.later == NOT_FOUND || !index.laterSets[slot.later].empty()) return;
    index.freeSets.push_back(slot.later);
    slot.later = NOT_FOUND;
}

// Notes that the element named name at position goes.
template <typename T>
void eraseName(IniNameIndex& index, const GrowArray<T>& items, const char* name,
               uint32_t position) {
    const uint32_t at = slotOf(index, items, name, foldedHash(name));
    if (at == NOT_FOUND) return;
    Slot& slot = index.slots[at];
    if (slot.first == position) {
        if (slot.later == NOT_FOUND) {
            removeSlot(index, at);
            return;
        }
        std::set<uint32_t>& later = index.laterSets[slot.later];
        slot.first = *later.begin();
        later.erase(later.begin());
    } else if (slot.later != NOT_FOUND) {
        index.laterSets[slot.later].erase(position);
    }
    releaseLater(index, slot);
}

// Brings the index up to the array: built when there is none, rebuilt when the array has
// fewer elements than it covers, and the appended elements taken in. False (and no index)
// when memory ran out.
template <typename T> bool syncIndex(IniNameIndexPointer& index, const GrowArray<T>& items) {
    try {
        if (!index) index.reset(new IniNameIndex);
        if (index->covered > items.count) *index = IniNameIndex();
        for (; index->covered < items.count; ++index->covered)
            addName(*index, items, nameOf(items[index->covered]), index->covered);
        return true;
    } catch (const std::bad_alloc&) {
        index.reset();
        return false;
    }
}

// The position of the first element named name (ASCII case ignored), or NOT_FOUND. Short
// arrays, and any without the memory for an index, are searched in order.
template <typename T>
uint32_t firstNamed(IniNameIndexPointer& index, const GrowArray<T>& items, const char* name) {
    if (items.count >= INDEXED_FROM && syncIndex(index, items)) {
        const uint32_t at = slotOf(*index, items, name, foldedHash(name));
        return at == NOT_FOUND ? NOT_FOUND : index->slots[at].first;
    }
    for (uint32_t i = 0; i < items.count; ++i)
        if (iniNamesEqual(nameOf(items[i]), name)) return i;
    return NOT_FOUND;
}

// Keeps the index right for the removal the puts make: the element at position goes and
// the last element takes its place. Called before the array changes.
template <typename T>
void noteRemoval(IniNameIndexPointer& index, const GrowArray<T>& items, uint32_t position) {
    if (!index) return;
    if (index->covered != items.count) {
        index.reset(); // built again by the next lookup that needs it
        return;
    }
    try {
        const uint32_t last = items.count - 1;
        eraseName(*index, items, nameOf(items[position]), position);
        if (last != position) {
            const char* moved = nameOf(items[last]);
            eraseName(*index, items, moved, last);
            addName(*index, items, moved, position);
        }
        index->covered = last;
    } catch (const std::bad_alloc&) {
        index.reset();
    }
}

} // namespace

IniSection::IniSection(IniSection&& other) noexcept
    : name(std::move(other.name)), keyIndex(std::move(other.keyIndex)) {
    takePairs(pairs, other.pairs);
}

IniSection& IniSection::operator=(IniSection&& other) noexcept {
    if (this != &other) {
        name = std::move(other.name);
        takePairs(pairs, other.pairs);
        keyIndex = std::move(other.keyIndex);
    }
    return *this;
}

bool iniNamesEqual(const char* a, const char* b) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
    return *a == *b;
}

int32_t reserveStringPairArray(GrowArray<IniPair>& pairs, uint32_t count) {
    return pairs.reserve(count) ? 1 : 0;
}

void clearStringPairArray(GrowArray<IniPair>& pairs, bool freeStorage) {
    for (uint32_t i = 0; i < pairs.count; ++i)
        pairs[i] = IniPair{};
    pairs.count = 0;
    if (freeStorage) pairs.release();
}

bool iniSectionAssign(IniSection& destination, const IniSection& source) {
    if (&destination == &source) return true;
    destination.name = source.name;
    destination.keyIndex.reset();
    clearStringPairArray(destination.pairs, true);
    destination.pairs.growthStep = source.pairs.growthStep;
    destination.pairs.minimumCapacity = source.pairs.minimumCapacity;
    if (!reserveStringPairArray(destination.pairs, source.pairs.capacity)) return false;
    for (uint32_t i = 0; i < source.pairs.count; ++i)
        destination.pairs[i] = source.pairs[i];
    destination.pairs.count = source.pairs.count;
    return true;
}

void iniClear(IniFile& document) {
    document.dirty = 0;
    document.unread = 0;
    document.fileName = StringValue();
    document.sectionIndex.reset();
    document.sections.release();
}

void iniLoad(IniFile& document, const StringValue& name) {
    iniClear(document);
    StringValue resolved(name);
    resolvePackedPath(resolved); // on 0 the name keeps its text
    document.sections.growthStep = INI_LOADED_SECTIONS_STEP;
    document.sections.minimumCapacity = INI_LOADED_SECTIONS_MINIMUM;
    document.fileName = resolved;

    FileReader reader{};
    if (!fileReaderOpen(reader, resolved.buf)) {
        if (isExistingFile(resolved.buf)) document.unread = 1;
        return;
    }
    IniParser parser(document);
    std::string line;
    while (readWholeLine(reader, line))
        parser.parseLine(line.c_str());
    parser.flushPending();
    // The lines end at the file's end (the position then stands at or past the size seen at
    // the open); a file whose lines stopped short of it was not read whole.
    if (reader.file && reader.position < reader.size) document.unread = 1;
    fileReaderClose(reader);
}

bool iniSave(IniFile& document) {
    if (document.dirty == 0 || document.fileName.buf[0] == 0) return true;
    if (isMemoryFileName(document.fileName.buf)) return true;
    if (document.unread != 0) return false;

    std::string out;
    for (uint32_t s = 0; s < document.sections.count; ++s) {
        const IniSection& section = document.sections[s];
        out += '[';
        appendText(out, section.name);
        out += "]\r\n";
        for (uint32_t i = 0; i < section.pairs.count; ++i) {
            appendText(out, section.pairs[i].key);
            out += '=';
            appendText(out, section.pairs[i].value);
            out += "\r\n";
        }
    }

    // The old file stays until the whole new text is on the disk.
    FileReader record{};
    if (!openForReplacement(record, document.fileName.buf)) return false;
    if (!writeToFile(record.file, out.data(), static_cast<int64_t>(out.size()))) {
        fileReaderClose(record);
        return false;
    }
    return commitReplacement(record);
}

const IniSection* iniFindSection(const IniFile& document, const char* name) {
    const uint32_t s = firstNamed(document.sectionIndex, document.sections, name);
    return s == NOT_FOUND ? nullptr : &document.sections[s];
}

StringValue iniGetValue(const IniFile& document, const char* section, const char* key,
                        const StringValue& defaultValue) {
    const IniSection* found = iniFindSection(document, section);
    if (found != nullptr) {
        const uint32_t i = firstNamed(found->keyIndex, found->pairs, key);
        if (i != NOT_FOUND) return found->pairs[i].value;
    }
    return defaultValue;
}

StringValue iniGetValue(const IniFile& document, const StringValue& section, const StringValue& key,
                        const StringValue& defaultValue) {
    return iniGetValue(document, section.buf, key.buf, defaultValue);
}

bool iniPutValue(IniFile& document, const char* section, const StringValue& key,
                 const StringValue& value) {
    GrowArray<IniSection>& sections = document.sections;
    uint32_t s = firstNamed(document.sectionIndex, sections, section);

    if (key.buf[0] == 0) {
        if (s == NOT_FOUND) return true;
        noteRemoval(document.sectionIndex, sections, s);
        IniSection& last = sections[sections.count - 1];
        if (&sections[s] != &last) sections[s] = std::move(last);
        last = IniSection();
        --sections.count;
        document.dirty = 1;
        return true;
    }

    if (s == NOT_FOUND) {
        if (!sections.reserveDoubling(sections.count + 1)) return false;
        s = sections.count++;
        sections[s] = IniSection();
        sections[s].name = section;
    }

    IniSection& found = sections[s];
    GrowArray<IniPair>& pairs = found.pairs;
    const bool removing = value.buf[0] == 0;
    const uint32_t i = firstNamed(found.keyIndex, pairs, key.buf);
    if (i != NOT_FOUND) {
        if (removing) {
            noteRemoval(found.keyIndex, pairs, i);
            IniPair& last = pairs[pairs.count - 1];
            if (&pairs[i] != &last) pairs[i] = std::move(last);
            last = IniPair{};
            --pairs.count;
        } else {
            pairs[i].value = value;
        }
        document.dirty = 1;
        return true;
    }
    if (removing) return true;
    if (!pairs.reserveDoubling(pairs.count + 1)) return false;
    IniPair& pair = pairs[pairs.count++];
    pair.key = key;
    pair.value = value;
    document.dirty = 1;
    return true;
}

} // namespace tdl
